/*
 * Checks how the watch decides whether the photobooth program runs: a tracked child process
 * answers by itself, and without one the Windows task list is queried for the image name. Each
 * test builds its own FakeSystem, which answers from scripted runs and records them, so the tests
 * can also show that no query was made. The fake has to be told claim_windows before a task list
 * query can happen.
 */
#include "photobooth/process_watch.h"

#include "fakes/fake_system.h"

#include <gtest/gtest.h>

namespace {

using fakes::ScriptedRun;

// What "tasklist /FI ... /FO CSV /NH" prints: one quoted row per process, no header.
const std::string kListing = "\"PhotoboothApp.exe\",\"4242\",\"Console\",\"1\",\"182.004 K\"\r\n";

base::SettingsSection settings_with_path(const std::string& path) {
  return base::SettingsSection(base::SettingsSection::Entries{{"photobooth_path", path}});
}

TEST(ProcessWatch, TrackedChildAnswersWithoutAQuery) {
  fakes::FakeSystem system;
  auto tracked = std::shared_ptr<platform::Process>(system.start({"booth"}, {}));
  // The path is blank and the fake is not claimed as Windows, so a true answer can come from the
  // tracked child alone.
  EXPECT_TRUE(photobooth::_is_photobooth_running(tracked, settings_with_path("   "), system));
  system.started_processes().front()->finish(0);
  EXPECT_FALSE(photobooth::_is_photobooth_running(tracked, settings_with_path("   "), system));
  EXPECT_TRUE(system.runs().empty());
}

TEST(ProcessWatch, TaskListQueryAndItsMatchingRules) {
  struct Case {
    std::string path;
    ScriptedRun answer;
    bool running; // a row names the image
    bool process; // a row names the image and the exit status is 0
  };
  const std::vector<Case> cases = {
      {"C:\\Velisto\\photoboothapp.EXE", ScriptedRun::output(kListing), true, true},
      {"C:\\Velisto\\PhotoboothApp.exe", ScriptedRun::output("INFO: No tasks are running.\r\n"), false, false},
      {"C:\\Velisto\\PhotoboothApp.exe", ScriptedRun::output(kListing, 1), true, false},
      {"C:\\Velisto\\PhotoboothApp.exe", ScriptedRun::fails(platform::ProcessError::Kind::NotFound), false, false},
      {"D:\\booth\\backend\\main.py", ScriptedRun::output(kListing), false, false},
  };
  for (const auto& c : cases) {
    fakes::FakeSystem system;
    system.claim_windows();
    // Adding one to the position of the last backslash starts the name right after it: the last
    // case gives main.py.
    std::string name = c.path.substr(c.path.find_last_of('\\') + 1);
    // The answer is registered for the filter of exactly this name. In the first case the name is
    // photoboothapp.EXE while the row says PhotoboothApp.exe, so letter case must not matter.
    system.script(photobooth::tasklist_filter(name), c.answer);
    // This call goes by the rows alone: with exit status 1 it still says true, while
    // _is_process_running below says false.
    EXPECT_EQ(photobooth::_is_photobooth_running(nullptr, settings_with_path(c.path), system), c.running) << c.path;
    testing::internal::CaptureStdout();
    bool process = photobooth::_is_process_running(system, name);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(process, c.process) << c.path;
    EXPECT_EQ(!printed.empty(), c.answer.failure.has_value()) << printed;
    // Stops the test here if nothing was recorded, because back() on an empty list is undefined.
    ASSERT_FALSE(system.runs().empty());
    EXPECT_EQ(system.runs().back().options.timeout, std::chrono::milliseconds(3000));
  }
}

TEST(ProcessWatch, OtherSystemsAndEmptyNamesRunNothing) {
  fakes::FakeSystem system;
  EXPECT_FALSE(photobooth::_is_photobooth_running(nullptr, settings_with_path("/opt/booth/app"), system));
  EXPECT_FALSE(photobooth::_is_process_running(system, "PhotoboothApp.exe"));
  // The fake is Windows from here on, so the empty path and name are what keeps the calls from
  // querying.
  system.claim_windows();
  EXPECT_FALSE(photobooth::_is_photobooth_running(nullptr, settings_with_path(""), system));
  EXPECT_FALSE(photobooth::_is_process_running(system, ""));
  EXPECT_TRUE(system.runs().empty());
}

TEST(ProcessWatch, TaskListRowsAreReadAsCsv) {
  // The table form cuts image names after 25 characters; the CSV form keeps them whole.
  const std::string long_name = "VelistoPhotoboothApp-release.exe";
  EXPECT_TRUE(photobooth::tasklist_lists("\"" + long_name + "\",\"17\",\"Console\",\"1\",\"9.000 K\"\r\n", long_name));
  // Only the image field counts: a name that is part of another field or of a longer name is no match.
  EXPECT_FALSE(photobooth::tasklist_lists("\"PhotoboothApp.exe.bak\",\"17\"\r\n", "PhotoboothApp.exe"));
  EXPECT_FALSE(
      photobooth::tasklist_lists("INFO: No tasks are running which match PhotoboothApp.exe\r\n", "PhotoboothApp.exe"));
  // A doubled quote inside a quoted field stands for one quote, so the field reads A "quoted"
  // name.exe and matches without regard to case.
  EXPECT_TRUE(photobooth::tasklist_lists("\"A \"\"quoted\"\" name.exe\",\"1\"\r\n", "a \"quoted\" NAME.exe"));
}

TEST(ProcessWatch, WildcardNamesAreNeverQueried) {
  fakes::FakeSystem system;
  system.claim_windows();
  EXPECT_FALSE(photobooth::_is_photobooth_running(nullptr, settings_with_path("C:\\Velisto\\*.exe"), system));
  testing::internal::CaptureStdout();
  EXPECT_FALSE(photobooth::_is_process_running(system, "Photo?.exe"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Unable to query task list for Photo?.exe: the image name holds a wildcard character\n");
  EXPECT_TRUE(system.runs().empty());
}

} // namespace
