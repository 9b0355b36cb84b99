// The surroundings of the scripted photobooth (fakes/scripted_photobooth.cpp) for a test that starts it
// through the agent's real system layer: its state folder, a temporary folder of the test's own, the
// scenario file it reads and the environment that names them. The real system is left to the end of the
// process, as the agent that uses it is.
#pragma once

#include "fakes/temp_folder.h"
#include "platform/system.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fakes {

class ScriptedBooth {
  std::filesystem::path dir_;

public:
  /// Sets the booth up below `dir`, which also becomes LOCALAPPDATA, and writes a scenario without wishes.
  explicit ScriptedBooth(const std::filesystem::path& dir) : dir_(dir), state(dir / "state") {
    std::filesystem::create_directories(state);
    std::filesystem::create_directories(dir / "tmp");
    ::setenv("LOCALAPPDATA", dir.c_str(), 1);
    ::setenv("TMPDIR", (dir / "tmp").c_str(), 1);
    ::setenv("QUORVEL_SCRIPTED_PHOTOBOOTH", (dir / "scenario.json").c_str(), 1);
    scenario(nlohmann::json::object());
  }

  /// The folder the booth writes its port, arguments, requests and messages into.
  const std::filesystem::path state;
  /// The real system layer; never destroyed.
  platform::System* const system = platform::make_system().release();

  /// Writes the scenario the next start reads; its state folder is filled in.
  void scenario(nlohmann::json json) const {
    json["state_dir"] = state.string();
    std::ofstream(dir_ / "scenario.json") << json.dump();
  }
  /// Copies the scripted photobooth in as an executable installation and returns its path.
  std::filesystem::path install_executable(const std::filesystem::path& program_file) const {
    const std::filesystem::path program = dir_ / "Velisto" / "PhotoboothApp";
    std::filesystem::create_directories(program.parent_path());
    std::filesystem::copy_file(program_file, program);
    return program;
  }
  /// A file of the state folder, "" while the booth has not written it.
  std::string state_file(const std::string& name) const {
    return std::filesystem::exists(state / name) ? file_bytes(state / name) : "";
  }
};

} // namespace fakes
