// Running and starting programs: the child's environment and handles, output capture and decoding,
// the time-out that ends a whole tree, started processes, and the task tools the agent runs.
#include "windows_test.h"

#include <thread>

namespace windows_test {
namespace {

// The variable is set in our own process and must reach the child without being named in the
// options. Its value mixes German and Japanese letters, which no single-byte code page holds
// together, so a conversion through one would show.
TEST_F(WindowsSystemTest, ChildSeesTheEnvironmentAndWorkingFolder) {
  ScopedEnv set(L"QUORVEL_CHILD_VALUE", std::wstring(L"gr\u00fc\u00df \u65e5\u672c"));
  auto env = run_helper({"env", "quorvel_child_value"});
  EXPECT_EQ(env.out, "gr\u00fc\u00df \u65e5\u672c");

  RunOptions options;
  options.working_dir = folder_;
  auto cwd = run_helper({"cwd"}, options);
  // The helper ends the folder with a newline, hence the trim. Letter case is ignored because
  // Windows paths do not depend on it.
  EXPECT_TRUE(base::iequals_ascii(base::trim(cwd.out), platform::narrow(folder_.wstring()))) << cwd.out;
}

TEST_F(WindowsSystemTest, ChildGetsItsOwnVariablesOnTopOfOurs) {
  ScopedEnv kept(L"QUORVEL_KEPT", std::wstring(L"kept"));
  ScopedEnv replaced(L"QUORVEL_REPLACED", std::wstring(L"old"));
  RunOptions options;
  // A name in other letter case is the same variable on Windows; the value is plain text, never parsed.
  options.environment = {{"quorvel_replaced", "*C:\\Booth Data\\it's; `[v2`]*"}, {"QUORVEL_ADDED", "gr\u00fc\u00df"}};
  EXPECT_EQ(run_helper({"env", "QUORVEL_REPLACED"}, options).out, "*C:\\Booth Data\\it's; `[v2`]*");
  EXPECT_EQ(run_helper({"env", "QUORVEL_ADDED"}, options).out, "gr\u00fc\u00df");
  EXPECT_EQ(run_helper({"env", "QUORVEL_KEPT"}, options).out, "kept");
  EXPECT_EQ(run_helper({"env", "QUORVEL_REPLACED"}).out, "old") << "our own environment is unchanged";
}

// ---------------------------------------------------------------------------------------------------
// Output capture

TEST_F(WindowsSystemTest, CapturesBothOutputsAndTheExitCode) {
  // The helper takes its commands in order, so one run fills both outputs before it ends with 42.
  auto result = run_helper({"out", to_hex("to stdout"), "err", to_hex("to stderr"), "exit", "42"});
  EXPECT_EQ(result.exit_code, 42);
  EXPECT_EQ(result.out, "to stdout");
  EXPECT_EQ(result.err, "to stderr");

  RunOptions discard;
  discard.capture_stderr = false;
  auto without = run_helper({"out", to_hex("o"), "err", to_hex("e")}, discard);
  EXPECT_EQ(without.out, "o");
  EXPECT_EQ(without.err, "");

  RunOptions quiet;
  quiet.capture_stdout = false;
  quiet.capture_stderr = false;
  auto discarded = run_helper({"out", to_hex("o"), "err", to_hex("e"), "exit", "7"}, quiet);
  EXPECT_EQ(discarded.exit_code, 7);
  EXPECT_EQ(discarded.out, "");
  EXPECT_EQ(discarded.err, "");

  // Windows keeps exit codes as unsigned 32-bit numbers, so -1 is held as 4294967295 and has to
  // come back as the signed value.
  auto negative = run_helper({"exit", "-1"});
  EXPECT_EQ(negative.exit_code, -1);
}

TEST_F(WindowsSystemTest, DecodesOutputByTheRequestedCodePage) {
  struct Case {
    Decoding decoding;
    std::string bytes;
    std::string text;
    UINT needs_code_page; // 0: any
  };
  // Code pages 850 and 437 agree on the bytes 81, 84 and 94, so both Oem rows expect the same
  // text; at most one of them runs on a given machine.
  const std::vector<Case> table = {
      {Decoding::Utf8, "h\xC3\xA9\xFF!", "h\u00e9!", 0}, // the invalid byte is dropped
      {Decoding::CodePage850, "\x81\x84\x94\xE1 \x9B", "\u00fc\u00e4\u00f6\u00df \u00f8", 0},
      {Decoding::Oem, "\x81\x84\x94", "\u00fc\u00e4\u00f6", 850},
      {Decoding::Oem, "\x81\x84\x94", "\u00fc\u00e4\u00f6", 437},
      {Decoding::Ansi, "\xE9\x80", "\u00e9\u20ac", 1252},
  };
  for (const auto& c : table) {
    UINT code_page = c.decoding == Decoding::Oem ? GetOEMCP() : c.decoding == Decoding::Ansi ? GetACP() : 0;
    // Rows that depend on the system's code page are passed over where it differs. Utf8 and
    // CodePage850 rows have 0 in `needs_code_page` and run everywhere.
    if (c.needs_code_page != 0 && code_page != c.needs_code_page) continue;
    RunOptions options;
    options.decoding = c.decoding;
    auto result = run_helper({"out", to_hex(c.bytes), "err", to_hex(c.bytes)}, options);
    EXPECT_EQ(result.out, c.text) << "decoding " << static_cast<int>(c.decoding);
    EXPECT_EQ(result.err, c.text) << "decoding " << static_cast<int>(c.decoding);
  }
}

// The helper writes all of standard error before it touches standard output. A parent that read
// standard output to its end first would wait forever while the child blocks on the full error
// pipe, so both must be drained together. The time-out turns such a stall into a failure.
TEST_F(WindowsSystemTest, FullPipesOnBothOutputsDoNotStall) {
  RunOptions options;
  options.timeout = 60s;
  auto result = run_helper({"flood", "3000000"}, options);
  EXPECT_EQ(result.out.size(), 3000000u);
  EXPECT_EQ(result.err.size(), 3000000u);
}

// ---------------------------------------------------------------------------------------------------
// Time-out

class TimeoutTest : public WindowsSystemTest {
protected:
  // Runs the helper so that it starts a grandchild that would write its marker after 4 seconds, then
  // does `then`; the run has a time-out of 1.5 seconds. Checks that both are gone and stay silent.
  void expect_tree_ended(std::vector<std::string> then) {
    std::string pid_file = in_folder(L"grandchild.pid");
    fs::path marker = folder_ / L"grandchild.marker";
    // `spawn` comes first, so the grandchild exists and its id is on disk before `then` decides
    // how the child itself goes on.
    std::vector<std::string> commands = {"spawn", pid_file, platform::narrow(marker.wstring()), "4000"};
    commands.insert(commands.end(), then.begin(), then.end());
    RunOptions options;
    options.timeout = 1500ms;

    auto started = std::chrono::steady_clock::now();
    try {
      run_helper(commands, options);
      FAIL() << "expected TimedOut";
    } catch (const ProcessError& e) {
      EXPECT_EQ(e.kind(), ProcessError::Kind::TimedOut) << e.what();
    }
    auto took = std::chrono::steady_clock::now() - started;
    // Being back before the grandchild's 4 seconds are over keeps the marker check below
    // meaningful: the grandchild cannot have finished by itself.
    EXPECT_LT(took, 4s);

    std::string pid_text = fakes::file_bytes(pid_file);
    // Stops here on an empty file, since std::stoul would throw on it.
    ASSERT_FALSE(pid_text.empty()) << "the grandchild was never started";
    DWORD pid = static_cast<DWORD>(std::stoul(pid_text));
    EXPECT_FALSE(process_alive(pid)) << "the grandchild outlived the time-out";
    // Sleeps until about 5 seconds after the start, one second past the moment the marker was due.
    // With `took` at 1.6 seconds that is another 3.4.
    std::this_thread::sleep_for(4s - took + 1s);
    EXPECT_FALSE(fs::exists(marker)) << "the grandchild went on to write its marker";
  }
};

TEST_F(TimeoutTest, EndsTheChildAndTheGrandchildItStarted) { expect_tree_ended({"sleep", "60000"}); }

// Ending the child alone would achieve nothing in this case, as it is already gone when the
// time-out strikes. The run has to keep waiting on the open pipe and still be able to reach the
// grandchild.
TEST_F(TimeoutTest, CountsAGrandchildThatHoldsTheOutputOpen) {
  // The child ends at once; the grandchild inherited its standard output and keeps the pipe open.
  expect_tree_ended({"exit", "0"});
}

// ---------------------------------------------------------------------------------------------------
// Handle inheritance

TEST_F(WindowsSystemTest, ChildInheritsOnlyItsOwnStandardHandles) {
  // An inheritable handle of ours that a plain CreateProcess with inheritance would pass on.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  // The file's name carries this word because a handle number alone proves little: in the child
  // the same number could belong to some other object.
  std::wstring needle = L"quorvel-private-handle";
  HANDLE file = CreateFileW((folder_ / (needle + L".txt")).wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // An inherited handle keeps its number in the child, so the helper can be told what to look for
  // as decimal text.
  std::string value = std::to_string(reinterpret_cast<uintptr_t>(file));

  // Check first that the helper would see it if it were inherited.
  std::wstring line = L"\"" + platform::widen(helper()) + L"\" handle " + platform::widen(value) + L" " + needle;
  SECURITY_ATTRIBUTES pipe_attributes{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, &pipe_attributes, 0));
  // Only the write end is meant for the child; the read end stays with us.
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = write_end;
  startup.hStdError = write_end;
  PROCESS_INFORMATION info{};
  // TRUE passes on every inheritable handle, the file's among them. The line is handed over as a
  // writable buffer because CreateProcessW may change it.
  ASSERT_TRUE(CreateProcessW(platform::widen(helper()).c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                             nullptr, nullptr, &startup, &info));
  // Our copy of the write end must go before the read loop, or the pipe would never report its end
  // and ReadFile would block after the child has exited.
  CloseHandle(write_end);
  std::string control;
  char buffer[256];
  DWORD count = 0;
  while (ReadFile(read_end, buffer, sizeof buffer, &count, nullptr) && count > 0) control.append(buffer, count);
  WaitForSingleObject(info.hProcess, 10000);
  CloseHandle(info.hProcess);
  CloseHandle(info.hThread);
  CloseHandle(read_end);
  EXPECT_EQ(base::trim(control), "handle=visible");

  // The same question through the code under test. The file is still open here, so "absent" can
  // only come from the handle not being passed on.
  auto result = run_helper({"handle", value, platform::narrow(needle)});
  EXPECT_EQ(base::trim(result.out), "handle=absent");
  CloseHandle(file);
}

// ---------------------------------------------------------------------------------------------------
// Started processes

TEST_F(WindowsSystemTest, DetachedStartWritesBothOutputsToItsLogFile) {
  fs::path log = folder_ / L"photobooth_main_1718000000.log";
  std::ofstream(log) << "old content that the start must replace\n";
  StartOptions options;
  options.log_file = log;
  options.working_dir = folder_;
  auto process = system_.start(
      {helper(), "out", to_hex("stdout line\n"), "err", to_hex("stderr line\n"), "cwd", "console", "exit", "3"},
      options);
  ASSERT_TRUE(process);
  EXPECT_GT(process->pid(), 0);
  EXPECT_EQ(process->wait(20s), 3);
  // The exit code stays available after wait() has returned it once.
  EXPECT_EQ(process->poll(), 3);

  std::string content = fakes::file_bytes(log);
  EXPECT_EQ(content.find("old content"), std::string::npos) << content;
  EXPECT_NE(content.find("stdout line\n"), std::string::npos) << content;
  EXPECT_NE(content.find("stderr line\n"), std::string::npos) << content;
  EXPECT_NE(base::to_lower_ascii(content).find(base::to_lower_ascii(platform::narrow(folder_.wstring()))),
            std::string::npos)
      << content;
  EXPECT_NE(content.find("console=no"), std::string::npos) << content; // DETACHED_PROCESS: no console at all

  // Not detached, with the window hidden: a console of its own that no one sees.
  options.detached = false;
  // The options still name the same log file, so the exact match below also shows that a second
  // start replaces the first one's output.
  auto attached = system_.start({helper(), "console"}, options);
  EXPECT_EQ(attached->wait(20s), 0);
  EXPECT_EQ(base::trim(fakes::file_bytes(log)), "console=yes");
}

TEST_F(WindowsSystemTest, StartedProcessCanBePolledWaitedForAndEnded) {
  StartOptions options;
  options.detached = false;
  auto process = system_.start({helper(), "sleep", "60000"}, options);
  EXPECT_EQ(process->poll(), std::nullopt);
  // Running out of time gives nullopt and leaves the process running, as the next check confirms.
  EXPECT_EQ(process->wait(200ms), std::nullopt);
  EXPECT_TRUE(process_alive(static_cast<DWORD>(process->pid())));
  process->terminate();
  // The 1 comes from terminate(): the helper would have returned 0 after its sleep.
  EXPECT_EQ(process->wait(10s), 1);
  process->kill(); // already ended: nothing happens
  EXPECT_EQ(process->poll(), 1);

  try {
    system_.start({in_folder(L"missing.exe")}, {});
    FAIL() << "expected NotFound";
  } catch (const ProcessError& e) {
    EXPECT_EQ(e.kind(), ProcessError::Kind::NotFound) << e.what();
  }
  // A log file that cannot be created fails the start as StartFailed, which callers can tell apart
  // from the NotFound of a missing program.
  StartOptions bad_log;
  bad_log.log_file = folder_ / L"no-such-folder" / L"x.log";
  try {
    system_.start({helper()}, bad_log);
    FAIL() << "expected StartFailed";
  } catch (const ProcessError& e) {
    EXPECT_EQ(e.kind(), ProcessError::Kind::StartFailed) << e.what();
  }
}

class TaskTest : public WindowsSystemTest {
protected:
  // A copy of the helper under a name of its own, so nothing else the tests run is listed or ended.
  std::unique_ptr<platform::Process> start_target() {
    fs::path target = folder_ / L"qv_tasktarget.exe";
    fs::copy_file(test_dir() / L"qv_helper.exe", target);
    auto process = system_.start({platform::narrow(target.wstring()), "sleep", "60000"}, StartOptions{});
    // Gives the new process a moment to show up in the system's process list before a tool looks
    // for it.
    std::this_thread::sleep_for(300ms);
    return process;
  }
  RunOptions query_ = [] {
    RunOptions options;
    options.timeout = 30s;
    return options;
  }();
};

TEST_F(TaskTest, TasklistFindsARunningProgramByImageName) {
  auto process = start_target();
  auto listed = system_.run({"tasklist", "/FI", "IMAGENAME eq qv_tasktarget.exe"}, query_);
  // Ended before anything is checked, so that neither a skip nor a failure leaves the target
  // sleeping for its full minute.
  process->kill();
  if (base::trim(listed.out).empty() && running_under_wine()) {
    GTEST_SKIP() << "wine: tasklist prints no process list at all";
  }
  EXPECT_NE(base::to_lower_ascii(listed.out).find("qv_tasktarget.exe"), std::string::npos) << listed.out;
  // The counterpart: a name that is not running must not turn up in the output, or finding the
  // name above would prove nothing.
  auto other = system_.run({"tasklist", "/FI", "IMAGENAME eq qv_not_running.exe"}, query_);
  EXPECT_EQ(base::to_lower_ascii(other.out).find("qv_not_running.exe"), std::string::npos) << other.out;
}

TEST_F(TaskTest, TaskkillEndsEveryProcessOfAnImageName) {
  auto process = start_target();
  auto killed = system_.run({"taskkill", "/f", "/im", "qv_tasktarget.exe"}, query_);
  EXPECT_EQ(killed.exit_code, 0) << killed.out << killed.err;
  // Any exit code will do, as long as the process has ended. Waiting for that also makes sure the
  // second taskkill finds no target and reports it with a nonzero code.
  EXPECT_NE(process->wait(10s), std::nullopt);

  auto none = system_.run({"taskkill", "/f", "/im", "qv_tasktarget.exe"}, query_);
  EXPECT_NE(none.exit_code, 0);
}

} // namespace
} // namespace windows_test
