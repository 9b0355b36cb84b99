// The reboot and shut-down command lines and the checked run, against the scripted system.
#include "platform/power_command.h"

#include "fakes/fake_system.h"

#include <gtest/gtest.h>

namespace {

using Argv = std::vector<std::string>;

// The same calls run before and after claim_windows(), so the two forms of a command differ by the
// claimed system alone. Elsewhere there is no system folder to look in, so system_tool_path
// answers with an empty path.
TEST(PowerCommand, WindowsStartsShutdownByItsFullPathElsewhereSudo) {
  fakes::FakeSystem system;
  EXPECT_EQ(platform::power_command(system, platform::PowerAction::Reboot), (Argv{"sudo", "reboot", "now"}));
  EXPECT_EQ(platform::power_command(system, platform::PowerAction::Shutdown), (Argv{"sudo", "shutdown", "now"}));
  EXPECT_EQ(platform::system_tool_path(system, "shutdown.exe"), "");

  system.claim_windows();
  EXPECT_EQ(platform::power_command(system, platform::PowerAction::Reboot),
            (Argv{"C:\\Windows\\System32\\shutdown.exe", "/r", "/t", "0"}));
  EXPECT_EQ(platform::power_command(system, platform::PowerAction::Shutdown),
            (Argv{"C:\\Windows\\System32\\shutdown.exe", "/s", "/t", "0"}));
  // The folder comes from the system, not from a constant, and one that already ends in a
  // backslash gets no second one.
  system.system_dir = "D:\\Win\\System32\\";
  EXPECT_EQ(platform::system_tool_path(system, "wmic.exe"), "D:\\Win\\System32\\wmic.exe");
}

TEST(PowerCommand, RunCheckedFailsOnANonZeroExitAndNamesTheCommandLine) {
  fakes::FakeSystem system;
  system.script({"sudo", "reboot", "now"}, fakes::ScriptedRun::output("", 0));
  system.script({"sudo", "shutdown", "now"}, fakes::ScriptedRun::output("", 1));
  EXPECT_NO_THROW(platform::run_checked(system, {"sudo", "reboot", "now"}));
  // A catch block instead of EXPECT_THROW, because the exit code and the text are checked too.
  try {
    platform::run_checked(system, {"sudo", "shutdown", "now"});
    ADD_FAILURE() << "no error";
  } catch (const platform::SystemCommandError& e) {
    EXPECT_EQ(e.exit_code(), 1);
    EXPECT_STREQ(e.what(), "Command '['sudo', 'shutdown', 'now']' returned non-zero exit status 1");
  }
  // Nothing is scripted for this program, so the run itself throws; it is still recorded, which
  // makes three runs below.
  EXPECT_THROW(platform::run_checked(system, {"missing"}), platform::ProcessError);
  ASSERT_EQ(system.runs().size(), 3u);
  EXPECT_TRUE(system.runs()[0].options.hide_window);
}

} // namespace
