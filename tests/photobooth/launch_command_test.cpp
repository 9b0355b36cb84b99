/*
 * Checks how the command line for a Python booth script is put together: which interpreter
 * locations are considered, which one is picked, and how a start mode becomes a switch. The
 * fixture points a fake system's program path and PATH into a temporary folder, so the
 * interpreters found are the files a test has written there. The settings carry just the script's
 * path, from which the virtual environment folders are derived.
 */
#include "photobooth/launch_command.h"

#include "fakes/fake_system.h"
#include "fakes/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

class LaunchCommandTest : public ::testing::Test {
protected:
  void SetUp() override {
    system.exe_path = folder.path() / "agent" / "quorvel.exe";
    fs::create_directories(system.exe_path.parent_path());
    // PATH is replaced by a single folder that holds nothing until program() writes to it, so a
    // Python installed on the machine cannot be picked up.
    system.set_env("PATH", (folder.path() / "bin").string());
  }
  /// An executable file at `relative` (PATH entries count only programs).
  fs::path program(const std::string& relative) {
    fs::path file = folder.write(relative, "#!/bin/sh\n");
    fs::permissions(file, fs::perms::owner_all);
    return file;
  }
  base::SettingsSection settings(const fs::path& script) {
    return base::SettingsSection(base::SettingsSection::Entries{{"photobooth_path", script.string()}});
  }

  fakes::TempFolder folder;
  fakes::FakeSystem system;
};

TEST_F(LaunchCommandTest, CandidatesComeInTheirOrderEachLocationOnce) {
  fs::path script = folder.write("booth/backend/main.pyw", "");
  program("bin/pythonw");
  program("bin/python");
  const fs::path own = system.exe_path.parent_path();
  // For booth/backend/main.pyw the environments are expected in booth, one level above the
  // script's folder, and in canonical form. The program folder and PATH entries are expected as
  // given.
  const fs::path venvs = fs::canonical(folder.path() / "booth");
  // Files exist only for the two bin entries; the others are listed without being there, so
  // choosing an existing one is left to a later step.
  std::vector<fs::path> expected{own / "pythonw.exe",
                                 own / "python.exe",
                                 folder.path() / "bin" / "pythonw",
                                 folder.path() / "bin" / "python",
                                 venvs / ".venv" / "Scripts" / "pythonw.exe",
                                 venvs / ".venv" / "Scripts" / "python.exe",
                                 venvs / "venv" / "Scripts" / "pythonw.exe",
                                 venvs / "venv" / "Scripts" / "python.exe"};
  EXPECT_EQ(photobooth::python_runtime_candidates(true, settings(script), system), expected);

  std::vector<fs::path> without{own / "python.exe", folder.path() / "bin" / "python",
                                venvs / ".venv" / "Scripts" / "python.exe", venvs / "venv" / "Scripts" / "python.exe"};
  EXPECT_EQ(photobooth::python_runtime_candidates(false, settings(script), system), without);
}

TEST_F(LaunchCommandTest, LaunchCommandPrefersTheFirstInterpreterThatExists) {
  fs::path script = folder.write("booth/backend/main.pyw", "");
  // Only "python" on the search path: a windowless script gets it, as no windowless candidate exists.
  fs::path python = program("bin/python");
  EXPECT_EQ(photobooth::_build_python_launch_command(script, {"--offline-mode"}, settings(script), system),
            (std::vector<std::string>{python.string(), script.string(), "--offline-mode"}));

  // A ".venv" beside the script's folder wins over "venv" once the search path offers nothing.
  system.set_env("PATH", "");
  // Both environments exist from here on, so the result shows the order of preference and not just
  // the only match.
  folder.write("booth/venv/Scripts/python.exe", "");
  fs::path dot_venv = folder.write("booth/.venv/Scripts/python.exe", "");
  EXPECT_EQ(photobooth::_get_python_runtime(false, settings(script), system), fs::canonical(dot_venv));

  // A ".py" script never looks for a windowless interpreter, even where one exists.
  fs::path plain = folder.write("booth/backend/main.py", "");
  // The program's own folder heads the candidate list, so a windowless script would take this file
  // before the environment's.
  folder.write("agent/pythonw.exe", "");
  EXPECT_EQ(photobooth::_build_python_launch_command(plain, {}, settings(plain), system).front(),
            fs::canonical(dot_venv).string());
}

TEST_F(LaunchCommandTest, NoInterpreterIsAFailureWithItsText) {
  fs::path script = folder.write("booth/main.py", "");
  try {
    photobooth::_build_python_launch_command(script, {}, settings(script), system);
    // Without this line a call that returned normally would pass the test unnoticed.
    FAIL() << "expected InterpreterNotFound";
  } catch (const photobooth::InterpreterNotFound& e) {
    EXPECT_STREQ(e.what(), "Kein Python-Interpreter fuer die Fotobox gefunden.");
  }
}

TEST(StartMode, NamesAreTrimmedAndLowerCasedAndOnlyTwoAreModes) {
  EXPECT_EQ(photobooth::normalize_photobooth_mode("  Online "), "online");
  EXPECT_EQ(photobooth::normalize_photobooth_mode("OFFLINE"), "offline");
  EXPECT_EQ(photobooth::normalize_photobooth_mode("standby"), std::nullopt);
  EXPECT_EQ(photobooth::normalize_photobooth_mode(""), std::nullopt);
  EXPECT_EQ(photobooth::start_switches("online"), std::vector<std::string>{"--online-mode"});
  EXPECT_EQ(photobooth::start_switches("offline"), std::vector<std::string>{"--offline-mode"});
  EXPECT_TRUE(photobooth::start_switches("standby").empty());
}

} // namespace
