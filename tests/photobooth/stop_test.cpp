/*
 * Runs the photobooth stop routine and its helpers against a fake system that answers commands
 * from a script and records them, so no real program is ended. The fixture holds the state the
 * routine works on: settings, the tracked child, and services whose callbacks count their calls. A
 * test sets the path and the scripted answers first, then calls stop() and compares the printed
 * text, the recorded commands and what is still tracked. Waits run in real time, so the timings
 * are part of the setup.
 */
#include "photobooth/stop.h"

#include "fakes/fake_system.h"
#include "photobooth/locations.h"
#include "photobooth/process_watch.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using fakes::ScriptedRun;

const std::string kRow = "\"PhotoboothApp.exe\",\"4242\",\"Console\",\"1\",\"182.004 K\"\r\n";
const std::string kNoTasks = "INFO: No tasks are running which match the specified criteria.\r\n";
// Compared as a whole vector. If the routine's flags or their order change, this must change too,
// or the checks for zero taskkill runs would pass without proving anything.
const std::vector<std::string> kTaskkill{"taskkill", "/f", "/im", "PhotoboothApp.exe"};

class StopTest : public ::testing::Test {
protected:
  // Sets the common case: Windows, an accepted shutdown request and no kiosk found. A test changes
  // the kiosk answer by scripting the same command again.
  void SetUp() override {
    system.claim_windows();
    system.set_env("LOCALAPPDATA", "C:\\Users\\Booth\\AppData\\Local");
    services.cancel_auto_lower = [this] { ++cancels; };
    // Reads graceful_answer when called, so a test can still switch it to a refusal after SetUp.
    services.request_graceful_shutdown = [this] {
      ++requests;
      return graceful_answer;
    };
    // Kept to milliseconds because tests sit these out, yet the wait must outlast the 50 ms after
    // which the tracked child ends in one test.
    services.timings = {300ms, 10ms, 20ms, 200ms};
    kiosk_answers("0\r\n");
  }
  void configure(const std::string& path) { settings.replace({{"photobooth_path", path}}); }
  void kiosk_answers(std::string output) {
    system.script(photobooth::powershell_argv(photobooth::kKioskCommand), ScriptedRun::output(std::move(output)));
  }
  /// Runs the stop and returns what it printed.
  std::string stop() {
    testing::internal::CaptureStdout();
    photobooth::_stop_photobooth_software(settings, system, tracked, services);
    return testing::internal::GetCapturedStdout();
  }
  std::vector<std::vector<std::string>> commands() const {
    std::vector<std::vector<std::string>> argvs;
    for (const auto& run : system.runs()) argvs.push_back(run.argv);
    return argvs;
  }
  int count_of(const std::vector<std::string>& argv) const {
    // Kept in a local because commands() returns a new vector on each call, and begin and end must
    // come from the same one.
    auto all = commands();
    return static_cast<int>(std::count(all.begin(), all.end(), argv));
  }
  // Returns a shared handle, so a test can finish or inspect the child even after the stop has let
  // go of it.
  std::shared_ptr<fakes::FakeProcess> track_a_child() {
    tracked.track_started(system.start({"C:\\Velisto\\PhotoboothApp.exe"}, {}), "C:\\Velisto\\PhotoboothApp.exe");
    return system.started_processes().back();
  }

  fakes::FakeSystem system;
  base::SettingsSection settings;
  photobooth::TrackedPhotobooth tracked;
  photobooth::StopServices services;
  bool graceful_answer = true;
  int cancels = 0;
  int requests = 0;
};

// A path of blanks counts as not configured, and the routine leaves before it cancels, requests or
// runs anything.
TEST_F(StopTest, WithoutAConfiguredPathNothingHappens) {
  configure("   ");
  EXPECT_EQ(stop(), "Photobooth path not configured, cannot stop software.\n");
  EXPECT_EQ(cancels, 0);
  EXPECT_EQ(requests, 0);
  EXPECT_TRUE(system.runs().empty());
}

TEST_F(StopTest, AcceptedShutdownOfATrackedChildThatEnds) {
  configure("C:\\Velisto\\PhotoboothApp.exe");
  auto child = track_a_child();
  kiosk_answers("1\r\n");
  // Ends the child while stop() is waiting on this thread. The lambda holds its own copy of the
  // pointer.
  std::thread ends([child] {
    std::this_thread::sleep_for(50ms);
    child->finish(0);
  });
  std::string printed = stop();
  // A std::thread destroyed while still joinable ends the whole program, so the join comes before
  // the checks.
  ends.join();
  EXPECT_EQ(printed, "Chrome kiosk closed via graceful shutdown.\nPhotobooth backend shut down gracefully.\n");
  EXPECT_EQ(cancels, 1);
  EXPECT_FALSE(tracked.photobooth_process());
  EXPECT_FALSE(tracked.photobooth_process_path());
  EXPECT_EQ(count_of(kTaskkill), 0);
  EXPECT_FALSE(child->terminated());
}

// With no tracked child the task list decides. One answer without a match is enough, hence exactly
// one query and no taskkill.
TEST_F(StopTest, AcceptedShutdownSeenByTheTaskList) {
  configure("C:\\Velisto\\PhotoboothApp.exe");
  system.script(photobooth::tasklist_filter("PhotoboothApp.exe"), ScriptedRun::output(kNoTasks));
  EXPECT_EQ(stop(), "Photobooth backend shut down gracefully.\n");
  EXPECT_EQ(count_of(photobooth::tasklist_filter("PhotoboothApp.exe")), 1);
  EXPECT_EQ(count_of(kTaskkill), 0);
}

// A query that times out says nothing about the program, so the wait goes on asking until its time
// is up and then forces the end.
TEST_F(StopTest, AFailingTaskListNeverCountsAsStopped) {
  configure("C:\\Velisto\\PhotoboothApp.exe");
  system.script(photobooth::tasklist_filter("PhotoboothApp.exe"),
                ScriptedRun::fails(platform::ProcessError::Kind::TimedOut));
  system.script(kTaskkill, ScriptedRun::output(""));
  std::string printed = stop();
  EXPECT_NE(printed.find("Unable to query task list for PhotoboothApp.exe: "), std::string::npos);
  EXPECT_NE(printed.find("Graceful shutdown timed out; forcing termination.\nPhotoboothApp.exe terminated.\n"),
            std::string::npos)
      << printed;
  EXPECT_GT(count_of(photobooth::tasklist_filter("PhotoboothApp.exe")), 1);
}

// A refusal goes to taskkill without the time-out message. Status 128 from taskkill is only
// reported: the tracked child is still terminated and forgotten, and the kiosk is still closed.
TEST_F(StopTest, RefusedShutdownOfAnExecutableThatDoesNotRun) {
  configure("C:\\Velisto\\PhotoboothApp.exe");
  graceful_answer = false;
  system.script(kTaskkill, ScriptedRun::output("", 128));
  kiosk_answers("2\r\n");
  auto child = track_a_child();
  EXPECT_EQ(stop(),
            "PhotoboothApp.exe not running or error terminating: Command '['taskkill', '/f', '/im', "
            "'PhotoboothApp.exe']' returned non-zero exit status 128.\nChrome kiosk process terminated.\n");
  EXPECT_TRUE(child->terminated());
  EXPECT_FALSE(tracked.photobooth_process());
  const auto runs = system.runs();
  auto taskkill = std::find_if(runs.begin(), runs.end(), [](const auto& r) { return r.argv == kTaskkill; });
  // Must stop the test here, since the lines below dereference the iterator.
  ASSERT_NE(taskkill, runs.end());
  EXPECT_EQ(taskkill->options.timeout, 15s);
  EXPECT_FALSE(taskkill->options.capture_stdout);
}

// Status 1 from the script command is what yields the "No matching python" line. The kiosk count
// of 1 shows that the forced path does not repeat the kiosk step.
TEST_F(StopTest, AcceptedShutdownOfAScriptEndsTheKioskOnceAfterTheWait) {
  configure("D:\\booth\\backend\\main.py");
  system.script(photobooth::powershell_argv(photobooth::kScriptCommand), ScriptedRun::output("", 1));
  // Nothing can watch a script end, so the short wait runs out and the forced path follows.
  EXPECT_EQ(stop(),
            "Graceful shutdown timed out; forcing termination.\n"
            "No matching python photobooth process found or already stopped.\n");
  EXPECT_EQ(count_of(photobooth::powershell_argv(photobooth::kKioskCommand)), 1);
}

TEST_F(StopTest, RefusedShutdownOfAScriptLeavesTheKioskAlone) {
  configure("D:\\booth\\backend\\main.py");
  graceful_answer = false;
  system.script(photobooth::powershell_argv(photobooth::kScriptCommand), ScriptedRun::output(""));
  EXPECT_EQ(stop(), "");
  EXPECT_EQ(count_of(photobooth::powershell_argv(photobooth::kKioskCommand)), 0);
  EXPECT_EQ(count_of(photobooth::powershell_argv(photobooth::kScriptCommand)), 1);
}

// The /im option of taskkill accepts wildcards, so Photo*.exe could end unrelated programs. The
// loop looks at the program name alone and so catches a call with any flags.
TEST_F(StopTest, WildcardImageNamesAreNeverHandedToTaskkill) {
  configure("C:\\Velisto\\Photo*.exe");
  graceful_answer = false;
  EXPECT_EQ(stop(), "Photo*.exe not running or error terminating: the image name holds a wildcard character\n");
  for (const auto& argv : commands()) EXPECT_NE(argv.front(), "taskkill");
}

TEST_F(StopTest, OtherSystemsStillTryTheGracefulRequest) {
  system.claim_windows(false);
  configure("/opt/velisto/PhotoboothApp");
  graceful_answer = false;
  EXPECT_EQ(stop(), "Stopping Photobooth is not supported on this OS.\n");
  EXPECT_EQ(requests, 1);
  EXPECT_TRUE(system.runs().empty());
}

// With no time to wait, the answer comes before the first task list query, as the empty run list
// shows.
TEST_F(StopTest, WaitWithoutTimeIsFalseAtOnce) {
  auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(photobooth::_wait_for_photobooth_shutdown(std::filesystem::path("C:\\Velisto\\PhotoboothApp.exe"), 0ms,
                                                         system, tracked, services));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 50ms);
  EXPECT_TRUE(system.runs().empty());
}

// A last line above zero means stopped. "Warnung\r\n3" gives 3 and true, while "1\r\nkeine Zahl"
// gives false because the 1 is not on the last line.
TEST_F(StopTest, KioskCountIsTheLastLineOfTheOutput) {
  struct Case {
    std::string output;
    bool stopped;
  };
  for (const Case& c : std::vector<Case>{
           {"2\r\n", true}, {"Warnung\r\n3", true}, {"0", false}, {"", false}, {"1\r\nkeine Zahl", false}}) {
    kiosk_answers(c.output);
    EXPECT_EQ(photobooth::_terminate_chrome_kiosk_processes(system), c.stopped) << c.output;
  }
  system.set_env("LOCALAPPDATA", std::nullopt);
  EXPECT_FALSE(photobooth::_terminate_chrome_kiosk_processes(system)) << "no profile folder on a fake home";
}

TEST(StopPattern, PathsReachPowerShellOnlyThroughTheEnvironment) {
  // Backtick is PowerShell's wildcard escape, so [ ] * ? and the backtick itself each get one in
  // front, as in [v2] becoming `[v2`]. Quote, semicolon and blank stay as they are, since the
  // pattern is never parsed as command text. The outer stars let it match anywhere in a command
  // line.
  EXPECT_EQ(photobooth::command_line_pattern("C:\\Booth Data\\it's; [v2]*?`x"),
            "*C:\\Booth Data\\it's; `[v2`]`*`?``x*");

  fakes::FakeSystem system;
  system.claim_windows();
  system.set_env("VELISTO_DATA_DIR", "C:\\Booth Data\\it's; [v2]");
  system.script(photobooth::powershell_argv(photobooth::kKioskCommand), ScriptedRun::output("0"));
  photobooth::_terminate_chrome_kiosk_processes(system);
  ASSERT_EQ(system.runs().size(), 1u);
  const auto run = system.runs().front();
  // The command text equals the constant, so nothing of the folder name can have been pasted into
  // it.
  EXPECT_EQ(run.argv, (std::vector<std::string>{"powershell", "-NoProfile", "-NonInteractive", "-Command",
                                                photobooth::kKioskCommand}));
  ASSERT_EQ(run.options.environment.size(), 1u);
  EXPECT_EQ(run.options.environment.front().first, "QUORVEL_MATCH_PATTERN");
  auto profile = photobooth::_get_chrome_kiosk_profile_dir(system);
  ASSERT_TRUE(profile);
  EXPECT_EQ(run.options.environment.front().second, photobooth::command_line_pattern(profile->string()));
  EXPECT_EQ(run.options.timeout, std::chrono::milliseconds(5000));
}

} // namespace
