#include "photobooth/program_starter.h"

#include "fakes/fake_system.h"
#include "fakes/temp_folder.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using photobooth::ProgramNotFound;
using photobooth::ProgramStartFailed;
using photobooth::StartedProgram;

class ProgramStarterTest : public ::testing::Test {
protected:
  // Keeps home, temporary folder and PATH inside the test's own folder, so a program or
  // interpreter is found there only if the test has written it.
  void SetUp() override {
    system.exe_path = folder.path() / "agent" / "quorvel";
    system.home = folder.path() / "home";
    system.temp = folder.path() / "tmp";
    system.set_env("PATH", (folder.path() / "bin").string());
  }
  // The clock value is fixed because it ends up in the log name; its fraction is cut, not rounded,
  // giving 1718000000.
  photobooth::ProgramStart start(const std::string& path, std::vector<std::string> extra = {}) {
    return photobooth::start_external_program(path, extra, settings, system, 1718000000.7);
  }

  fakes::TempFolder folder;
  fakes::FakeSystem system;
  base::SettingsSection settings;
};

TEST_F(ProgramStarterTest, AnExecutableStartsDetachedInItsFolder) {
  fs::path program = folder.write("home/Velisto/PhotoboothApp.exe", "");
  auto outcome = start("~/Velisto/PhotoboothApp.exe", {"--online-mode"});
  ASSERT_TRUE(std::holds_alternative<StartedProgram>(outcome));
  EXPECT_FALSE(std::get<StartedProgram>(outcome).log_path);
  ASSERT_EQ(system.starts().size(), 1u);
  const auto started = system.starts().front();
  // The tilde has been replaced by the fake home folder, so the first argument is the full path.
  EXPECT_EQ(started.argv, (std::vector<std::string>{program.string(), "--online-mode"}));
  EXPECT_TRUE(started.options.detached);
  EXPECT_TRUE(started.options.new_process_group);
  EXPECT_TRUE(started.options.hide_window);
  EXPECT_EQ(started.options.working_dir, program.parent_path());
  EXPECT_FALSE(started.options.log_file);
}

TEST_F(ProgramStarterTest, AScriptRunsUnderItsInterpreterWithAStartLog) {
  fs::path script = folder.write("booth/main.pyw", "");
  fs::path python = folder.write("bin/python", "");
  fs::permissions(python, fs::perms::owner_all);
  auto outcome = start(script.string(), {"--offline-mode"});
  ASSERT_TRUE(std::holds_alternative<StartedProgram>(outcome));
  fs::path log = folder.path() / "tmp" / "photobooth_main_1718000000.log";
  EXPECT_EQ(std::get<StartedProgram>(outcome).log_path, log);
  const auto started = system.starts().front();
  // The interpreter comes first and the script second, so the extra arguments reach the script and
  // not the interpreter.
  EXPECT_EQ(started.argv, (std::vector<std::string>{python.string(), script.string(), "--offline-mode"}));
  EXPECT_FALSE(started.options.detached);
  EXPECT_TRUE(started.options.new_process_group);
  EXPECT_EQ(started.options.log_file, log);
  EXPECT_EQ(started.options.working_dir, script.parent_path());
}

TEST_F(ProgramStarterTest, FailuresComeBackAsValues) {
  // Blanks are a path of their own: nothing exists there.
  auto blank = start("   ");
  ASSERT_TRUE(std::holds_alternative<ProgramNotFound>(blank));
  EXPECT_EQ(std::get<ProgramNotFound>(blank).path, "   ");

  auto missing = start("~/nowhere.exe");
  ASSERT_TRUE(std::holds_alternative<ProgramNotFound>(missing));
  EXPECT_EQ(std::get<ProgramNotFound>(missing).path, (folder.path() / "home" / "nowhere.exe").string());

  fs::path script = folder.write("booth/main.py", "");
  // No test step has written bin/python here, so the PATH leads to no interpreter although the
  // script exists.
  auto no_interpreter = start(script.string());
  ASSERT_TRUE(std::holds_alternative<ProgramStartFailed>(no_interpreter));
  EXPECT_EQ(std::get<ProgramStartFailed>(no_interpreter).error, "Kein Python-Interpreter fuer die Fotobox gefunden.");

  fs::path program = folder.write("booth/app.exe", "");
  system.fail_starts_of(program.string(), platform::ProcessError::Kind::StartFailed, "access denied");
  auto refused = start(program.string());
  ASSERT_TRUE(std::holds_alternative<ProgramStartFailed>(refused));
  EXPECT_EQ(std::get<ProgramStartFailed>(refused).error, "access denied");
  // A refused start may be recorded or not; if one is recorded, the last must be this program and
  // not the script from above.
  EXPECT_TRUE(system.starts().empty() || system.starts().back().argv.front() == program.string());
}

TEST(StartLog, NameAndExcerpt) {
  EXPECT_EQ(photobooth::start_log_path("/tmp", "D:/booth/main.pyw", 1718000000.7),
            fs::path("/tmp/photobooth_main_1718000000.log"));

  fakes::TempFolder folder;
  std::string thirty;
  for (int i = 1; i <= 30; ++i) thirty += "line " + std::to_string(i) + (i % 2 ? "\r\n" : "\n");
  std::string expected;
  for (int i = 11; i <= 30; ++i) expected += (i > 11 ? "\n" : "") + ("line " + std::to_string(i));
  EXPECT_EQ(photobooth::start_log_excerpt(folder.write("a.log", thirty + "\n\n")), expected);
  EXPECT_EQ(photobooth::start_log_excerpt(folder.write("b.log", " \n\t\n")), "");
  EXPECT_EQ(photobooth::start_log_excerpt(folder.path() / "missing.log"), "");
  // Bytes that are no UTF-8 are replaced, not a failure.
  EXPECT_EQ(photobooth::start_log_excerpt(folder.write("c.log", "Fehler \xff\xfe!\n")), "Fehler \uFFFD\uFFFD!");
  // A log that cannot be read names the reason the read met.
  fs::create_directory(folder.path() / "d.log");
  EXPECT_EQ(photobooth::start_log_excerpt(folder.path() / "d.log"),
            "(Log konnte nicht gelesen werden: Is a directory)");
}

} // namespace
