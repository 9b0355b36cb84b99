// The real application object for tests, built the way start-up builds it, on a root window that a test
// made: the configuration file and the folder for the user's logo are a test's own, the installation data
// is the source tree's data/ folder. Tests leave the object (and its interpreter) to the end of the
// process, as the agent does: its background workers may still hold it.
#pragma once

#include "app/status_agent_app.h"
#include "platform/system.h"
#include "theme/palette.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace fakes {

inline app::LoadTimeConstants test_agent_constants(const std::filesystem::path& config_file,
                                                   const std::filesystem::path& appdata_dir) {
  app::LoadTimeConstants constants;
  constants.CONFIG_FILE = config_file;
  constants.QUORVEL_APPDATA_DIR = appdata_dir;
  constants.program_dir = QUORVEL_DATA_DIR;
  constants.DEFAULT_LOGO_PATH = std::filesystem::path(QUORVEL_DATA_DIR) / "Logo.png";
  return constants;
}

/// Builds the application with the default palette; the caller keeps it alive to the end of the process.
inline app::StatusAgentApp* make_test_agent(tk::Interp& interp, platform::System& system,
                                            const std::filesystem::path& config_file,
                                            const std::filesystem::path& appdata_dir) {
  auto* agent = new app::StatusAgentApp(interp, system, test_agent_constants(config_file, appdata_dir),
                                        theme::build_palette_from_properties({}));
#ifdef QUORVEL_LOGO_CONVERTER
  // The data folder holds no converter: the build's own does the image work, as a real child process
  // also where the test scripts the rest of the system.
  static const std::unique_ptr<platform::System> image_system = platform::make_system();
  agent->logo_converter.system = image_system.get();
  agent->logo_converter.program = QUORVEL_LOGO_CONVERTER;
#endif
  return agent;
}

/// Writes a picture of the whole display to `dir`/`file` for a look by eye, once what is pending is drawn;
/// does nothing where ImageMagick's import is missing.
inline void save_screenshot(tk::Interp& interp, const std::filesystem::path& dir, const std::string& file) {
  if (std::system("command -v import >/dev/null 2>&1") != 0) return;
  std::filesystem::create_directories(dir);
  interp.run_until([] { return false; }, std::chrono::milliseconds(300));
  std::string command = "import -window root " + (dir / file).string();
  EXPECT_EQ(std::system(command.c_str()), 0);
}

} // namespace fakes
