#include "photobooth/process_watch.h"

#include "fakes/fake_system.h"

#include <gtest/gtest.h>

namespace {

using fakes::ScriptedRun;

const std::string kListing =
    "\r\nImage Name                     PID Session Name        Session#    Mem Usage\r\n"
    "========================= ======== ================ =========== ============\r\n"
    "PhotoboothApp.exe             4242 Console                    1    182.004 K\r\n";

base::SettingsSection settings_with_path(const std::string& path) {
  return base::SettingsSection(base::SettingsSection::Entries{{"photobooth_path", path}});
}

TEST(ProcessWatch, TrackedChildAnswersWithoutAQuery) {
  fakes::FakeSystem system;
  auto tracked = std::shared_ptr<platform::Process>(system.start({"booth"}, {}));
  EXPECT_TRUE(photobooth::_is_photobooth_running(tracked, settings_with_path("   "), system));
  system.started_processes().front()->finish(0);
  EXPECT_FALSE(photobooth::_is_photobooth_running(tracked, settings_with_path("   "), system));
  EXPECT_TRUE(system.runs().empty());
}

TEST(ProcessWatch, TaskListQueryAndItsMatchingRules) {
  struct Case {
    std::string path;
    ScriptedRun answer;
    bool running;  // whole-output containment
    bool process;  // line containment and exit status 0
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
    std::string name = c.path.substr(c.path.find_last_of('\\') + 1);
    system.script(photobooth::tasklist_filter(name), c.answer);
    EXPECT_EQ(photobooth::_is_photobooth_running(nullptr, settings_with_path(c.path), system), c.running) << c.path;
    testing::internal::CaptureStdout();
    bool process = photobooth::_is_process_running(system, name);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(process, c.process) << c.path;
    EXPECT_EQ(!printed.empty(), c.answer.failure.has_value()) << printed;
    ASSERT_FALSE(system.runs().empty());
    EXPECT_EQ(system.runs().back().options.timeout, std::chrono::milliseconds(3000));
  }
}

TEST(ProcessWatch, OtherSystemsAndEmptyNamesRunNothing) {
  fakes::FakeSystem system;
  EXPECT_FALSE(photobooth::_is_photobooth_running(nullptr, settings_with_path("/opt/booth/app"), system));
  EXPECT_FALSE(photobooth::_is_process_running(system, "PhotoboothApp.exe"));
  system.claim_windows();
  EXPECT_FALSE(photobooth::_is_photobooth_running(nullptr, settings_with_path(""), system));
  EXPECT_FALSE(photobooth::_is_process_running(system, ""));
  EXPECT_TRUE(system.runs().empty());
}

} // namespace
