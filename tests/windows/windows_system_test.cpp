// The real WindowsSystem against the real (wine's) Windows: child processes through the helper program
// qv_helper.exe beside this test, the registry, the version resource of qv_versioned.exe, host facts.
#include "platform/windows_system.h"

#include "base/text.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using platform::Decoding;
using platform::ProcessError;
using platform::RunOptions;
using platform::StartOptions;
using namespace std::chrono_literals;

// The tests drive WindowsSystem with real child processes, mostly qv_helper.exe, whose command
// words make it print, sleep, spawn or exit in a known way. run_helper puts the helper's path
// before those words and passes them to system_.run; bytes that must survive the command line
// travel as hex through to_hex, and printed arguments come back through from_hex. The fixture
// makes a temporary folder for each test and removes it afterwards, which works only once no
// process or handle still holds a file there. ScopedEnv restores variables, because the
// environment is shared by the whole process.
bool running_under_wine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Gives two lower-case digits per byte, high half first: 0xE9 becomes "e9". The loop variable is
// unsigned, since a negative char would index outside the digit table.
std::string to_hex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

// The reverse of to_hex: "c3a9" gives the two bytes C3 and A9. A single digit left at the end is
// ignored, and a pair that does not start with a hex digit makes std::stoi throw.
std::string from_hex(std::string_view hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  }
  return bytes;
}

// The arguments the helper's "args" command printed.
std::vector<std::string> parse_args_output(const std::string& out) {
  // Lines without a leading '#' are skipped. "#612062" gives "a b", and a lone "#" gives an empty
  // argument, so empty arguments keep their place in the list.
  std::vector<std::string> args;
  for (const auto& line : base::split_lines(out)) {
    if (!line.empty() && line[0] == '#') args.push_back(from_hex(std::string_view(line).substr(1)));
  }
  return args;
}

// Reads in binary mode, so line ends stay as the child wrote them. A file that is missing or
// cannot be opened gives an empty string, which callers use as the sign for "not there yet".
std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

// A pid can still be opened after its process has ended if someone holds a handle to it, so
// opening alone proves nothing. The process object is signalled at exit; a wait of 0 that times
// out therefore means it is still running.
bool process_alive(DWORD pid) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (!process) return false;
  bool alive = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return alive;
}

// Sets an environment variable for the test's life and restores the old value afterwards.
class ScopedEnv {
public:
  // An absent `value` removes the variable for the object's life, while an empty string is a value
  // of its own.
  ScopedEnv(std::wstring name, const std::optional<std::wstring>& value) : name_(std::move(name)) {
    // An environment value has at most 32767 characters, so with the terminator this buffer holds
    // any of them.
    wchar_t buffer[32768];
    // A length of 0 is returned for an empty variable as well as for a missing one. Only the error
    // code tells them apart, so an old error must not be left standing.
    SetLastError(0);
    DWORD length = GetEnvironmentVariableW(name_.c_str(), buffer, 32768);
    if (length > 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND) old_ = std::wstring(buffer, length);
    SetEnvironmentVariableW(name_.c_str(), value ? value->c_str() : nullptr);
  }
  // With no old value the null pointer removes the variable again. Without this step a changed
  // PATH would reach the tests that run later in the same process.
  ~ScopedEnv() { SetEnvironmentVariableW(name_.c_str(), old_ ? old_->c_str() : nullptr); }

private:
  std::wstring name_;
  std::optional<std::wstring> old_;
};

class WindowsSystemTest : public ::testing::Test {
protected:
  // The process id keeps test programs that run at the same time apart, and the counter does so
  // for the tests within one process, as in "quorvel-wintest-4711-1".
  void SetUp() override {
    static std::atomic<int> counter{0};
    folder_ = system_.temp_dir() /
              ("quorvel-wintest-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter));
    fs::create_directories(folder_);
  }
  // The error code form does not throw, so a file that is still held open leaves the folder behind
  // but does not fail the test.
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }

  // The helper and the versioned program are looked up here, so they must lie beside the test
  // program; the working folder does not matter.
  fs::path test_dir() const { return system_.executable_path().parent_path(); }
  std::string helper() const { return platform::narrow((test_dir() / L"qv_helper.exe").wstring()); }
  std::string in_folder(const std::wstring& name) const { return platform::narrow((folder_ / name).wstring()); }

  // The vector is taken by value, so inserting the program path leaves the caller's list
  // unchanged. Errors of the start and time-outs come out as ProcessError.
  platform::RunResult run_helper(std::vector<std::string> commands, RunOptions options = {}) {
    commands.insert(commands.begin(), helper());
    return system_.run(commands, options);
  }

  platform::WindowsSystem system_;
  fs::path folder_;
};

// ---------------------------------------------------------------------------------------------------
// Environment

TEST_F(WindowsSystemTest, EnvironmentNamesMatchWithoutRegardToCase) {
  // Set in mixed case and read in upper and lower case, with characters outside ASCII to check the
  // conversion of the value too.
  ScopedEnv set(L"QuorvelMixedCase", std::wstring(L"Wert \u00fc\u20ac"));
  ScopedEnv empty(L"QUORVEL_EMPTY", std::wstring());
  ScopedEnv unset(L"QUORVEL_UNSET", std::nullopt);
  EXPECT_EQ(system_.getenv("QUORVELMIXEDCASE"), "Wert \u00fc\u20ac");
  EXPECT_EQ(system_.getenv("quorvelmixedcase"), "Wert \u00fc\u20ac");
  EXPECT_EQ(system_.getenv("QUORVEL_EMPTY"), "");
  EXPECT_EQ(system_.getenv("QUORVEL_UNSET"), std::nullopt);

  // Longer than the first buffer the lookup tries.
  std::wstring long_value(5000, L'\u00e4');
  // The name is read back in lower case, so the retry with a larger buffer is checked together
  // with the case rule.
  ScopedEnv big(L"QUORVEL_LONG", long_value);
  EXPECT_EQ(system_.getenv("quorvel_long"), platform::narrow(long_value));
}

TEST_F(WindowsSystemTest, ChildSeesTheEnvironmentAndWorkingFolder) {
  // The variable is set only in this process; the child sees it because it inherits the
  // environment.
  ScopedEnv set(L"QUORVEL_CHILD_VALUE", std::wstring(L"gr\u00fc\u00df \u65e5\u672c"));
  auto env = run_helper({"env", "quorvel_child_value"});
  EXPECT_EQ(env.out, "gr\u00fc\u00df \u65e5\u672c");

  RunOptions options;
  options.working_dir = folder_;
  auto cwd = run_helper({"cwd"}, options);
  // Windows paths may come back in another case, and the helper's output ends with a line break,
  // so neither counts in the comparison.
  EXPECT_TRUE(base::iequals_ascii(base::trim(cwd.out), platform::narrow(folder_.wstring()))) << cwd.out;
}

// ---------------------------------------------------------------------------------------------------
// Arguments

TEST_F(WindowsSystemTest, ArgumentsReachTheChildExactlyAsGiven) {
  // Each entry goes wrong under some simple way of quoting. Backslashes count as escapes only
  // before a quote, so a path in quotes that ends in one needs it doubled: "C:\\Program
  // Files\\Photobooth\\" must be closed with two backslashes before the quote, while those inside
  // stay single.
  const std::vector<std::string> table = {
      "plain",
      "with space",
      "",
      "tab\there",
      "quote\"inside",
      "\"quoted at both ends\"",
      "trailing backslash\\",
      "two trailing backslashes\\\\",
      "no_space_trailing\\",
      "backslash before quote\\\"x",
      "three\\\\\\\"quote",
      "C:\\Program Files\\Photobooth\\",
      "\\\\server\\share\\",
      "a\\\\b\\c",
      "%PATH% & | < > ^ !",
      "\u00fcn\u00efc\u00f6d\u00e9 \u20ac",
      "\u65e5\u672c\u8a9e",
      "\U0001F600 outside the basic plane",
      "--online-mode",
  };
  std::vector<std::string> commands = {"args"};
  commands.insert(commands.end(), table.begin(), table.end());
  // One run takes the whole table, so an argument that is split or merged also shifts those after
  // it.
  auto result = run_helper(commands);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(parse_args_output(result.out), table);

  // An empty argument at the very end is not lost either.
  auto last_empty = run_helper({"args", "x", ""});
  EXPECT_EQ(parse_args_output(last_empty.out), (std::vector<std::string>{"x", ""}));
}

TEST_F(WindowsSystemTest, BareNamesAreSearchedOnPathWithPathext) {
  // The relative entry in the middle must not disturb the search.
  std::wstring path = test_dir().wstring() + L";relative\\folder;C:\\windows\\system32";
  ScopedEnv set_path(L"PATH", path);
  ScopedEnv set_ext(L"PATHEXT", std::wstring(L".COM;.EXE;.BAT;.CMD"));

  // The exit codes differ from call to call, so each result belongs to its own run and the helper
  // was the program that ran.
  EXPECT_EQ(system_.run({"qv_helper", "exit", "5"}, {}).exit_code, 5);
  EXPECT_EQ(system_.run({"QV_HELPER.EXE", "exit", "6"}, {}).exit_code, 6);
  // A path without the extension gets one from PATHEXT as well.
  std::string without_ext = platform::narrow((test_dir() / L"qv_helper").wstring());
  EXPECT_EQ(system_.run({without_ext, "exit", "7"}, {}).exit_code, 7);

  // FAIL returns from the test when nothing is thrown. An exception of another type is not caught
  // here and fails the test by itself.
  try {
    system_.run({"quorvel-no-such-program"}, {});
    FAIL() << "expected NotFound";
  } catch (const ProcessError& e) {
    EXPECT_EQ(e.kind(), ProcessError::Kind::NotFound) << e.what();
  }
  try {
    // A full path is not searched for on PATH, yet a missing file must give the same kind of error
    // as an unknown bare name.
    system_.run({in_folder(L"missing.exe")}, {});
    FAIL() << "expected NotFound";
  } catch (const ProcessError& e) {
    EXPECT_EQ(e.kind(), ProcessError::Kind::NotFound) << e.what();
  }
}

TEST_F(WindowsSystemTest, FindInPathTakesAbsoluteEntriesAndPathext) {
  // The stream is a temporary that closes at the end of the statement, so the file is complete
  // before the search. Its extension is in upper case to test the match with PATHEXT.
  std::ofstream(folder_ / L"quorveltool.CMD") << "@echo tool\r\n";
  fs::create_directories(folder_ / L"sub");
  // The content is no real program; the lookup goes by the name alone.
  std::ofstream(folder_ / L"sub" / L"hidden.exe") << "x";

  // PATH entries may stand in quotes, which the search must strip. The relative "sub" comes first,
  // so it would win if it were used.
  std::wstring path = L"sub;\"" + folder_.wstring() + L"\";C:\\windows\\system32";
  ScopedEnv set_path(L"PATH", path);
  ScopedEnv set_ext(L"PATHEXT", std::wstring(L".COM;.EXE;.BAT;.CMD"));
  std::error_code ec;
  fs::path old_cwd = fs::current_path(ec);
  // Makes "sub" resolve to a real folder holding hidden.exe; otherwise the check below would pass
  // for the wrong reason.
  fs::current_path(folder_);

  auto tool = platform::find_in_path(system_, "quorveltool");
  ASSERT_TRUE(tool.has_value());
  EXPECT_TRUE(base::iequals_ascii(platform::narrow(tool->wstring()),
                                  platform::narrow((folder_ / L"quorveltool.cmd").wstring())));
  // "sub" is relative: the program in it is not found, though the working folder holds it.
  EXPECT_EQ(platform::find_in_path(system_, "hidden"), std::nullopt);
  auto cmd = platform::find_in_path(system_, "cmd");
  ASSERT_TRUE(cmd.has_value());
  EXPECT_TRUE(base::iequals_ascii(platform::narrow(cmd->filename().wstring()), "cmd.exe"));
  // The working folder of a process cannot be deleted, so it has to be changed back before
  // TearDown removes the test folder.
  fs::current_path(old_cwd, ec);
}

TEST_F(WindowsSystemTest, BatchFilesGetOnlyArgumentsCmdCannotMisread) {
  // %~1 prints an argument without its quotes and %2 with them, so the output shows which
  // arguments were quoted on the way.
  std::ofstream(folder_ / L"quorvelbatch.cmd") << "@echo [%~1] [%2] [%3]\r\n";
  ScopedEnv set_path(L"PATH", folder_.wstring() + L";C:\\windows\\system32");
  auto result = system_.run({"quorvelbatch", "a b", "c&d", "plain"}, {});
  // "c&d" arrives in quotes because a bare & would end the command in cmd; "plain" needs none.
  EXPECT_EQ(base::trim(result.out), "[a b] [\"c&d\"] [plain]") << result.err;

  // Quotes do not protect these from cmd: percent signs are expanded inside them, an inner quote
  // ends them, and an exclamation mark is special under delayed expansion. The start is refused
  // instead of passing on something else.
  for (const char* unsafe : {"%PATH%", "say \"hi\"", "bang!"}) {
    try {
      system_.run({"quorvelbatch", unsafe}, {});
      // Records the failure without leaving the test, so the remaining values are still tried.
      ADD_FAILURE() << "expected StartFailed for " << unsafe;
    } catch (const ProcessError& e) {
      EXPECT_EQ(e.kind(), ProcessError::Kind::StartFailed) << e.what();
    }
  }
}

// ---------------------------------------------------------------------------------------------------
// Output capture

TEST_F(WindowsSystemTest, CapturesBothOutputsAndTheExitCode) {
  // The helper carries out its command words from left to right. The texts are given as hex, so
  // quoting plays no part in this test.
  auto result = run_helper({"out", to_hex("to stdout"), "err", to_hex("to stderr"), "exit", "42"});
  EXPECT_EQ(result.exit_code, 42);
  EXPECT_EQ(result.out, "to stdout");
  EXPECT_EQ(result.err, "to stderr");

  RunOptions discard;
  discard.capture_stderr = false;
  // The child writes to both outputs here too; what goes to standard error must vanish without
  // disturbing the rest.
  auto without = run_helper({"out", to_hex("o"), "err", to_hex("e")}, discard);
  EXPECT_EQ(without.out, "o");
  EXPECT_EQ(without.err, "");

  // Windows keeps exit codes as unsigned 32-bit numbers, so -1 is stored as 0xFFFFFFFF and has to
  // come back as a signed value.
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
  const std::vector<Case> table = {
      {Decoding::Utf8, "h\xC3\xA9\xFF!", "h\u00e9!", 0}, // the invalid byte is dropped
      {Decoding::CodePage850, "\x81\x84\x94\xE1 \x9B", "\u00fc\u00e4\u00f6\u00df \u00f8", 0},
      {Decoding::Oem, "\x81\x84\x94", "\u00fc\u00e4\u00f6", 850},
      {Decoding::Oem, "\x81\x84\x94", "\u00fc\u00e4\u00f6", 437},
      {Decoding::Ansi, "\xE9\x80", "\u00e9\u20ac", 1252},
  };
  for (const auto& c : table) {
    // Oem and Ansi depend on the host's settings, so the code page in use is looked up for them;
    // the fixed decodings give 0.
    UINT code_page = c.decoding == Decoding::Oem ? GetOEMCP() : c.decoding == Decoding::Ansi ? GetACP() : 0;
    // Rows for another code page are passed over, for example the 437 row on a host that uses 850.
    if (c.needs_code_page != 0 && code_page != c.needs_code_page) continue;
    RunOptions options;
    options.decoding = c.decoding;
    // The same bytes go to both outputs, since the decoding has to apply to each of them.
    auto result = run_helper({"out", to_hex(c.bytes), "err", to_hex(c.bytes)}, options);
    EXPECT_EQ(result.out, c.text) << "decoding " << static_cast<int>(c.decoding);
    EXPECT_EQ(result.err, c.text) << "decoding " << static_cast<int>(c.decoding);
  }
}

TEST_F(WindowsSystemTest, FullPipesOnBothOutputsDoNotStall) {
  RunOptions options;
  // Turns a stall into a TimedOut error after a minute; otherwise the test program would hang.
  options.timeout = 60s;
  // 3,000,000 bytes are far more than a pipe holds. If one output were read to its end before the
  // other, the child would block on the full one and neither side would go on.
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
    // The grandchild's pid has to come through a file, because a run that times out throws and
    // returns no output.
    std::string pid_file = in_folder(L"grandchild.pid");
    fs::path marker = folder_ / L"grandchild.marker";
    std::vector<std::string> commands = {"spawn", pid_file, platform::narrow(marker.wstring()), "4000"};
    // "spawn" comes first, so the grandchild is already running when the child sleeps or exits.
    commands.insert(commands.end(), then.begin(), then.end());
    RunOptions options;
    options.timeout = 1500ms;

    auto started = std::chrono::steady_clock::now();
    try {
      run_helper(commands, options);
      // Leaves only this function, not the test that called it; nothing follows the call there.
      FAIL() << "expected TimedOut";
    } catch (const ProcessError& e) {
      EXPECT_EQ(e.kind(), ProcessError::Kind::TimedOut) << e.what();
    }
    auto took = std::chrono::steady_clock::now() - started;
    // The run must return before the grandchild would be done by itself; otherwise its end would
    // not show that it was stopped.
    EXPECT_LT(took, 4s);

    std::string pid_text = read_file(pid_file);
    // Without a pid the checks below would pass for a grandchild that never existed.
    ASSERT_FALSE(pid_text.empty()) << "the grandchild was never started";
    DWORD pid = static_cast<DWORD>(std::stoul(pid_text));
    EXPECT_FALSE(process_alive(pid)) << "the grandchild outlived the time-out";
    // Waits until 5 seconds after the start, one second past the time the marker is due. If the
    // run took 1.6 s, this sleeps 3.4 s.
    std::this_thread::sleep_for(4s - took + 1s);
    EXPECT_FALSE(fs::exists(marker)) << "the grandchild went on to write its marker";
  }
};

// The child sleeps far longer than the time-out, so both processes are alive when it strikes.
TEST_F(TimeoutTest, EndsTheChildAndTheGrandchildItStarted) { expect_tree_ended({"sleep", "60000"}); }

// The run is expected to time out and not to return the exit code 0, as it lasts until the output
// is closed and not just until the child ends.
TEST_F(TimeoutTest, CountsAGrandchildThatHoldsTheOutputOpen) {
  // The child ends at once; the grandchild inherited its standard output and keeps the pipe open.
  expect_tree_ended({"exit", "0"});
}

// ---------------------------------------------------------------------------------------------------
// Handle inheritance

TEST_F(WindowsSystemTest, ChildInheritsOnlyItsOwnStandardHandles) {
  // An inheritable handle of ours that a plain CreateProcess with inheritance would pass on.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  // The number of a handle could belong to something else in the child, so part of the file name
  // goes along to identify it.
  std::wstring needle = L"quorvel-private-handle";
  // Opened without delete sharing, so the handle must be closed before the test folder can be
  // removed.
  HANDLE file = CreateFileW((folder_ / (needle + L".txt")).wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // An inherited handle has the same number in the child, so this value can be passed on as text.
  std::string value = std::to_string(reinterpret_cast<uintptr_t>(file));

  // Check first that the helper would see it if it were inherited.
  std::wstring line = L"\"" + platform::widen(helper()) + L"\" handle " + platform::widen(value) + L" " + needle;
  SECURITY_ATTRIBUTES pipe_attributes{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, &pipe_attributes, 0));
  // Both ends were created inheritable; the child needs only the write end, so the read end is
  // taken out.
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = write_end;
  startup.hStdError = write_end;
  PROCESS_INFORMATION info{};
  // Inheritance is switched on with no list of handles, so every inheritable handle goes to the
  // child. The command line must be writable memory, hence line.data().
  ASSERT_TRUE(CreateProcessW(platform::widen(helper()).c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                             nullptr, nullptr, &startup, &info));
  // As long as this process holds a write end, the pipe stays open and the read loop below would
  // not end with the child.
  CloseHandle(write_end);
  std::string control;
  char buffer[256];
  DWORD count = 0;
  while (ReadFile(read_end, buffer, sizeof buffer, &count, nullptr) && count > 0) control.append(buffer, count);
  WaitForSingleObject(info.hProcess, 10000);
  CloseHandle(info.hProcess);
  CloseHandle(info.hThread);
  CloseHandle(read_end);
  // Shows that the helper can detect the handle; without this, "absent" below might only mean that
  // the detection does not work.
  EXPECT_EQ(base::trim(control), "handle=visible");

  // The file is still open and inheritable here, so only the way WindowsSystem starts the child
  // can keep it out.
  auto result = run_helper({"handle", value, platform::narrow(needle)});
  EXPECT_EQ(base::trim(result.out), "handle=absent");
  CloseHandle(file);
}

// ---------------------------------------------------------------------------------------------------
// Command interpreter

TEST_F(WindowsSystemTest, RunShellHandsTheLineToCmdVerbatim) {
  auto echo = system_.run_shell("echo one two", {});
  EXPECT_EQ(base::trim(echo.out), "one two");
  EXPECT_EQ(echo.exit_code, 0);

  // The exit code of the interpreter is passed through; here cmd itself ends with 7.
  EXPECT_EQ(system_.run_shell("exit 7", {}).exit_code, 7);

  // The outer quotes go to cmd, which removes them: a quoted program path with arguments runs as typed.
  auto quoted = system_.run_shell("\"" + helper() + "\" args \"a b\" c", {});
  EXPECT_EQ(parse_args_output(quoted.out), (std::vector<std::string>{"a b", "c"})) << quoted.out << quoted.err;

  RunOptions options;
  options.decoding = Decoding::CodePage850;
  options.capture_stderr = false;
  // The & and the redirection work only if cmd gets them unquoted. One line thus writes to both
  // outputs, and only the standard output is kept.
  auto discarded = system_.run_shell("echo visible& echo hidden 1>&2", options);
  EXPECT_EQ(base::trim(discarded.out), "visible");
  EXPECT_EQ(discarded.err, "");
}

// The on-screen keyboard's way through `start`: the interpreter named by its full path, which is also the
// application name, and the program path quoted for cmd and handed over exactly as written.
TEST_F(WindowsSystemTest, CmdStartGetsAQuotedPathAsWritten) {
  wchar_t system_dir[MAX_PATH];
  UINT length = GetSystemDirectoryW(system_dir, MAX_PATH);
  // The length leaves out the terminator, and 0 means the call failed; the path below is built
  // from exactly that many characters.
  ASSERT_GT(length, 0u);
  const std::string cmd = platform::narrow((fs::path(std::wstring(system_dir, length)) / L"cmd.exe").wstring());
  // Blanks, brackets and the characters cmd splits words at, all of which the quotes must hold together.
  const fs::path odd = folder_ / L"Program Files (x86);a=b,c@d";
  fs::create_directories(odd);
  StartOptions options;
  options.new_process_group = false;
  options.hide_window = false;
  // The quotes are already part of the arguments below, so they must not be quoted or escaped a
  // second time.
  options.verbatim_arguments = true;
  // `start` returns without waiting for what it launched, so the mark is polled for up to 200 *
  // 100 ms = 20 s. An empty file does not count, as it may have been created but not yet written.
  auto appears = [](const fs::path& file) {
    for (int i = 0; i < 200; ++i) {
      if (!read_file(file).empty()) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  };

  // The keyboard's exact form, nothing after the quoted path; a batch file stands in for osk.exe.
  const fs::path batch_mark = odd / L"batch ran.txt";
  const fs::path batch = odd / L"osk stand-in.cmd";
  // The batch file leaves proof of its run in a file, because its output is not captured here.
  std::ofstream(batch) << "@echo ran> \"" << platform::narrow(batch_mark.wstring()) << "\"\r\n";
  // `start` takes a first argument in quotes as the window title. The empty pair fills that place;
  // without it the quoted path would become the title and nothing would be run.
  auto interpreter =
      system_.start({cmd, "/c", "start", "\"\"", "\"" + platform::narrow(batch.wstring()) + "\""}, options);
  EXPECT_EQ(interpreter->wait(20s), 0);
  EXPECT_TRUE(appears(batch_mark)) << "the batch file did not run";

  // A program file, with words after it.
  const fs::path program = odd / L"qv osk.exe";
  // The helper is copied so that its own path holds the blanks and special characters under test.
  fs::copy_file(test_dir() / L"qv_helper.exe", program);
  const fs::path late_mark = odd / L"helper ran.txt";
  // The three words after the path are for the helper. The mark's path has blanks as well and so
  // carries quotes of its own.
  interpreter = system_.start({cmd, "/c", "start", "\"\"", "\"" + platform::narrow(program.wstring()) + "\"", "late",
                               "\"" + platform::narrow(late_mark.wstring()) + "\"", "0"},
                              options);
  EXPECT_EQ(interpreter->wait(20s), 0);
  EXPECT_TRUE(appears(late_mark)) << "the program did not run";
  // The helper wrote this text to the file it was given, so the words after the program path
  // arrived complete.
  EXPECT_EQ(read_file(late_mark), "late");
}

// ---------------------------------------------------------------------------------------------------
// File-system redirection

TEST_F(WindowsSystemTest, RedirectionOfA64BitProcessIsANoOpOrRoundTrips) {
  // Preset to the value that would fail the test, so an untouched variable cannot pass for an
  // answer.
  BOOL wow64 = TRUE;
  ASSERT_TRUE(IsWow64Process(GetCurrentProcess(), &wow64));
  EXPECT_FALSE(wow64) << "the test program is a 64-bit process";

  auto saved = system_.disable_fs_redirection();
  std::cout << "disable_fs_redirection: " << (saved ? "switched off, reverting" : "none (nothing to switch)")
            << std::endl;
  // The saved state must be handed back before anything else runs, as the switch affects later
  // file access to the system folder.
  if (saved) system_.revert_fs_redirection(*saved);
  // Twice in a row gives the same answer: the first call left nothing switched.
  auto again = system_.disable_fs_redirection();
  // If the first revert had not worked, the second call could give a different answer.
  EXPECT_EQ(again.has_value(), saved.has_value());
  if (again) system_.revert_fs_redirection(*again);

  // The system folder is seen as before, and programs still start from it.
  EXPECT_TRUE(fs::exists(fs::path(system_.getenv("WINDIR").value_or("C:\\windows")) / L"system32" / L"cmd.exe"));
  // Starts a process after both rounds, to show that launching is unaffected.
  EXPECT_EQ(run_helper({"exit", "4"}).exit_code, 4);
}

// ---------------------------------------------------------------------------------------------------
// Started processes

TEST_F(WindowsSystemTest, DetachedStartWritesBothOutputsToItsLogFile) {
  fs::path log = folder_ / L"photobooth_main_1718000000.log";
  std::ofstream(log) << "old content that the start must replace\n";
  StartOptions options;
  options.log_file = log;
  options.working_dir = folder_;
  // The helper writes to both outputs, prints its working folder, reports whether it has a console
  // and then ends with 3, all into the one log file.
  auto process = system_.start({helper(), "out", to_hex("stdout line\n"), "err", to_hex("stderr line\n"), "cwd",
                                "console", "exit", "3"},
                               options);
  ASSERT_TRUE(process);
  EXPECT_GT(process->pid(), 0);
  EXPECT_EQ(process->wait(20s), 3);
  // The exit code stays available after the wait; asking again must not lose or change it.
  EXPECT_EQ(process->poll(), 3);

  std::string content = read_file(log);
  EXPECT_EQ(content.find("old content"), std::string::npos) << content;
  EXPECT_NE(content.find("stdout line\n"), std::string::npos) << content;
  EXPECT_NE(content.find("stderr line\n"), std::string::npos) << content;
  // Both sides are lower-cased, because the child may report the folder in another case.
  EXPECT_NE(base::to_lower_ascii(content).find(base::to_lower_ascii(platform::narrow(folder_.wstring()))),
            std::string::npos)
      << content;
  EXPECT_NE(content.find("console=no"), std::string::npos) << content; // DETACHED_PROCESS: no console at all

  // Not detached, with the window hidden: a console of its own that no one sees.
  options.detached = false;
  auto attached = system_.start({helper(), "console"}, options);
  EXPECT_EQ(attached->wait(20s), 0);
  // An exact comparison, so it also shows that the second start replaced the log of the first.
  EXPECT_EQ(base::trim(read_file(log)), "console=yes");
}

TEST_F(WindowsSystemTest, StartedProcessCanBePolledWaitedForAndEnded) {
  StartOptions options;
  options.detached = false;
  auto process = system_.start({helper(), "sleep", "60000"}, options);
  // None means still running, which keeps it apart from every exit code, 0 included.
  EXPECT_EQ(process->poll(), std::nullopt);
  // A wait that runs out returns none and leaves the process alone; the next line relies on it
  // being alive.
  EXPECT_EQ(process->wait(200ms), std::nullopt);
  EXPECT_TRUE(process_alive(static_cast<DWORD>(process->pid())));
  process->terminate();
  // 1 is the exit code that terminate gives the process. The helper would have slept for a minute,
  // so it did not end by itself.
  EXPECT_EQ(process->wait(10s), 1);
  process->kill(); // already ended: nothing happens
  EXPECT_EQ(process->poll(), 1);

  try {
    system_.start({in_folder(L"missing.exe")}, {});
    FAIL() << "expected NotFound";
  } catch (const ProcessError& e) {
    EXPECT_EQ(e.kind(), ProcessError::Kind::NotFound) << e.what();
  }
  StartOptions bad_log;
  // The folder for the log does not exist, so the log cannot be created. The program itself does
  // exist, so the error must not be NotFound.
  bad_log.log_file = folder_ / L"no-such-folder" / L"x.log";
  try {
    system_.start({helper()}, bad_log);
    FAIL() << "expected StartFailed";
  } catch (const ProcessError& e) {
    EXPECT_EQ(e.kind(), ProcessError::Kind::StartFailed) << e.what();
  }
}

// Runs the system's task tools against a long-sleeping copy of the helper. The caller of
// start_target must see to it that the copy ends, since its program file lies in the test folder
// and cannot be deleted while it runs.
class TaskTest : public WindowsSystemTest {
protected:
  // A copy of the helper under a name of its own, so nothing else the tests run is listed or ended.
  std::unique_ptr<platform::Process> start_target() {
    fs::path target = folder_ / L"qv_tasktarget.exe";
    fs::copy_file(test_dir() / L"qv_helper.exe", target);
    auto process = system_.start({platform::narrow(target.wstring()), "sleep", "60000"}, StartOptions{});
    // Gives the new process time to show up in the system's process list before a test asks for
    // it.
    std::this_thread::sleep_for(300ms);
    return process;
  }
  // The lambda is called on the spot and builds the options once for each test; the 30 s limit
  // keeps a task tool that hangs from blocking the run.
  RunOptions query_ = [] {
    RunOptions options;
    options.timeout = 30s;
    return options;
  }();
};

TEST_F(TaskTest, TasklistFindsARunningProgramByImageName) {
  auto process = start_target();
  auto listed = system_.run({"tasklist", "/FI", "IMAGENAME eq qv_tasktarget.exe"}, query_);
  // The target is ended before the results are checked, so a skip or a failed check does not leave
  // it running.
  process->kill();
  if (base::trim(listed.out).empty() && running_under_wine()) {
    GTEST_SKIP() << "wine: tasklist prints no process list at all";
  }
  // The listed name is lower-cased, since the tool may print it in another case.
  EXPECT_NE(base::to_lower_ascii(listed.out).find("qv_tasktarget.exe"), std::string::npos) << listed.out;
  auto other = system_.run({"tasklist", "/FI", "IMAGENAME eq qv_not_running.exe"}, query_);
  EXPECT_EQ(base::to_lower_ascii(other.out).find("qv_not_running.exe"), std::string::npos) << other.out;
}

// Ends the process by its image name and not through the Process object, which then has to notice
// the end by itself.
TEST_F(TaskTest, TaskkillEndsEveryProcessOfAnImageName) {
  auto process = start_target();
  auto killed = system_.run({"taskkill", "/f", "/im", "qv_tasktarget.exe"}, query_);
  EXPECT_EQ(killed.exit_code, 0) << killed.out << killed.err;
  // Any exit code will do, as taskkill chooses it; what counts is that the process ended within 10
  // s.
  EXPECT_NE(process->wait(10s), std::nullopt);

  // With no such process left, taskkill reports an error, which also shows that the first call
  // missed none.
  auto none = system_.run({"taskkill", "/f", "/im", "qv_tasktarget.exe"}, query_);
  EXPECT_NE(none.exit_code, 0);
}

// ---------------------------------------------------------------------------------------------------
// Registry

TEST_F(WindowsSystemTest, ReadsTheMachineGuid) {
  auto guid = system_.read_registry(platform::RegistryHive::LocalMachine, "SOFTWARE\\Microsoft\\Cryptography",
                                    "MachineGuid");
  ASSERT_TRUE(guid.has_value());
  EXPECT_EQ(guid->type, platform::RegistryValue::Type::String);
  EXPECT_TRUE(std::regex_match(guid->text, std::regex("[0-9a-fA-F]{8}-([0-9a-fA-F]{4}-){3}[0-9a-fA-F]{12}")))
      << guid->text;

  // The key exists here and only the value is missing; the next check has no key at all. Callers
  // cannot tell the two apart.
  EXPECT_EQ(system_.read_registry(platform::RegistryHive::LocalMachine, "SOFTWARE\\Microsoft\\Cryptography",
                                  "NoSuchValue"),
            std::nullopt);
  EXPECT_EQ(system_.read_registry(platform::RegistryHive::LocalMachine, "SOFTWARE\\Quorvel\\NoSuchKey", "x"),
            std::nullopt);
}

TEST_F(WindowsSystemTest, ReadsEachKindOfRegistryValue) {
  // The key lies under the current user, so writing it needs no administrator rights.
  const wchar_t* key = L"Software\\QuorvelWindowsTest";
  RegDeleteTreeW(HKEY_CURRENT_USER, key);
  auto set = [&](const wchar_t* name, DWORD type, const void* data, DWORD size) {
    // Also creates the key when it is missing. A failed ASSERT leaves only the lambda, so the test
    // goes on to the reads.
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key, name, type, data, size), ERROR_SUCCESS);
  };
  // Stored as 8 characters: 5 letters, 2 added NULs and the terminator. None of the NULs may show
  // up in the text.
  const wchar_t text[] = L"Gr\u00fc\u00dfe\0\0"; // stored with extra NULs
  set(L"Text", REG_SZ, text, sizeof text);
  // Registry strings need not end in a NUL; this one has exactly 6 bytes, so the stored size is
  // the only limit.
  const wchar_t unterminated[] = {L'a', L'b', L'c'};
  set(L"Unterminated", REG_SZ, unterminated, sizeof unterminated);
  const wchar_t expand[] = L"%SystemRoot%\\x";
  set(L"Expand", REG_EXPAND_SZ, expand, sizeof expand);
  // Larger than a signed 32-bit number can hold, to show that the value is widened without a sign.
  DWORD dword = 0xFEDCBA98;
  set(L"Dword", REG_DWORD, &dword, sizeof dword);
  // Uses the upper half of the 64 bits as well, so a result cut to 32 bits would be noticed.
  std::uint64_t qword = 0x0123456789ABCDEFULL;
  set(L"Qword", REG_QWORD, &qword, sizeof qword);
  const unsigned char binary[] = {1, 2, 3};
  set(L"Binary", REG_BINARY, binary, sizeof binary);
  std::wstring long_text(3000, L'z');
  set(L"Long", REG_SZ, long_text.c_str(), static_cast<DWORD>((long_text.size() + 1) * sizeof(wchar_t)));

  auto read = [&](const char* name) {
    return system_.read_registry(platform::RegistryHive::CurrentUser, "Software\\QuorvelWindowsTest", name);
  };
  using Type = platform::RegistryValue::Type;
  auto t = read("Text");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->type, Type::String);
  EXPECT_EQ(t->text, "Gr\u00fc\u00dfe");
  EXPECT_EQ(read("Unterminated")->text, "abc");
  EXPECT_EQ(read("Expand")->text, "%SystemRoot%\\x"); // not expanded
  EXPECT_EQ(read("Expand")->type, Type::String);
  EXPECT_EQ(read("Dword")->type, Type::Number);
  EXPECT_EQ(read("Dword")->number, 0xFEDCBA98u);
  EXPECT_EQ(read("Qword")->number, 0x0123456789ABCDEFULL);
  // Types that are neither text nor number are still reported as present, unlike a missing value.
  EXPECT_EQ(read("Binary")->type, Type::Other);
  EXPECT_EQ(read("Long")->text, std::string(3000, 'z'));
  EXPECT_EQ(read("Missing"), std::nullopt);
  RegDeleteTreeW(HKEY_CURRENT_USER, key);
}

// ---------------------------------------------------------------------------------------------------
// File version, languages, host facts, windows

TEST_F(WindowsSystemTest, FileVersionComesFromTheFixedVersionResource) {
  // The helper beside it has no version resource and the last file does not exist; both give none,
  // with no error thrown.
  EXPECT_EQ(system_.file_version(test_dir() / L"qv_versioned.exe"), "1.2.0.5");
  EXPECT_EQ(system_.file_version(test_dir() / L"qv_helper.exe"), std::nullopt); // no resource
  EXPECT_EQ(system_.file_version(folder_ / L"missing.exe"), std::nullopt);
}

TEST_F(WindowsSystemTest, LanguagesHavePlausibleNames) {
  auto ui = system_.ui_language();
  ASSERT_TRUE(ui.has_value());
  ASSERT_TRUE(ui->locale_name.has_value()) << "error " << ui->error_code;
  // The name must start with a language in lower case; script and region may follow after hyphens,
  // as in "sr-Latn-RS".
  EXPECT_TRUE(std::regex_match(*ui->locale_name, std::regex("[a-z]{2,3}(-[A-Za-z0-9]+)*"))) << *ui->locale_name;

  auto locale = system_.process_locale();
  ASSERT_TRUE(locale.has_value());
  EXPECT_TRUE(std::regex_match(*locale, std::regex("[a-z]{2,3}_[A-Z0-9]{2,3}"))) << *locale;
}

TEST_F(WindowsSystemTest, HostFactsHaveTheExpectedForm) {
  std::string host = system_.host_name();
  EXPECT_FALSE(host.empty());
  if (auto computer = system_.getenv("COMPUTERNAME")) {
    // The NetBIOS name is the DNS host name upper-cased and cut to 15 characters.
    EXPECT_TRUE(base::iequals_ascii(host.substr(0, computer->size()), *computer)) << host << " / " << *computer;
  }
  EXPECT_EQ(system_.machine_architecture(), "AMD64");
  EXPECT_FALSE(system_.processor_text().empty());
  // "Windows-11-10.0.22631-SP0" would fit: a release name, three version numbers and the service
  // pack.
  EXPECT_TRUE(std::regex_match(system_.platform_text(), std::regex("Windows-[0-9A-Za-z.]+-\\d+\\.\\d+\\.\\d+-SP\\d+")))
      << system_.platform_text();

  std::uint64_t mac = system_.mac_address();
  EXPECT_NE(mac, 0u);
  EXPECT_LT(mac, 1ULL << 48);
  // A second call must give the same address, also on a host with several network adapters.
  EXPECT_EQ(system_.mac_address(), mac);
}

TEST_F(WindowsSystemTest, PlacesExist) {
  fs::path exe = system_.executable_path();
  // Tied to the file name of this test program; building it under another name makes the check
  // fail.
  EXPECT_TRUE(base::iequals_ascii(platform::narrow(exe.filename().wstring()), "windows_system_test.exe"));
  EXPECT_TRUE(fs::exists(exe));
  EXPECT_TRUE(fs::is_directory(system_.home_dir()));
  EXPECT_EQ(platform::narrow(system_.home_dir().wstring()), system_.getenv("USERPROFILE").value_or(""));
  fs::path temp = system_.temp_dir();
  EXPECT_TRUE(fs::is_directory(temp));
  // A path ending in a backslash would have an empty last part, so the one Win32 appends has to be
  // gone.
  EXPECT_NE(temp.wstring().back(), L'\\');
}

// Every message gets the default handling, so nothing here interferes with the order or size of
// the window.
LRESULT CALLBACK plain_window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(window, message, wparam, lparam);
}

TEST_F(WindowsSystemTest, LowersAWindowToTheBottomOfTheOrder) {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = plain_window_procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"QuorvelTestWindow";
  RegisterClassW(&window_class);
  HWND first = CreateWindowExW(0, L"QuorvelTestWindow", L"first", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 100,
                               nullptr, nullptr, window_class.hInstance, nullptr);
  // Without a display wine cannot create windows, and the order cannot be tested; on Windows the
  // ASSERT below reports the failure.
  if (!first && running_under_wine()) GTEST_SKIP() << "wine: no display to create a window on";
  ASSERT_NE(first, nullptr);
  HWND second = CreateWindowExW(0, L"QuorvelTestWindow", L"second", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 200,
                                100, nullptr, nullptr, window_class.hInstance, nullptr);
  ASSERT_NE(second, nullptr);
  // Starts from the opposite order, second above first; otherwise the final check might hold
  // before the call was made.
  SetWindowPos(second, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE);
  RECT before{};
  GetWindowRect(second, &before);

  EXPECT_TRUE(system_.lower_window_to_bottom(reinterpret_cast<std::uintptr_t>(second)));
  // Below the other window now, not moved, not resized.
  bool second_below_first = false;
  // Goes down the order from the first window to the bottom. Other programs' windows may lie in
  // between, so the whole rest is searched and not just the next window.
  for (HWND w = GetWindow(first, GW_HWNDNEXT); w; w = GetWindow(w, GW_HWNDNEXT)) {
    if (w == second) second_below_first = true;
  }
  EXPECT_TRUE(second_below_first);
  RECT after{};
  GetWindowRect(second, &after);
  EXPECT_EQ(before.left, after.left);
  // Compares widths and not right edges, so a change of size shows up separately from a move.
  EXPECT_EQ(before.right - before.left, after.right - after.left);

  // Either state passes, as someone may be pressing the button; only a failure to read it counts.
  EXPECT_TRUE(system_.is_key_down(VK_LBUTTON).has_value());
  DestroyWindow(second);
  DestroyWindow(first);
}

// Only the success of the call is checked; the effect on the taskbar is not looked at.
TEST_F(WindowsSystemTest, SetsTheTaskbarIdentity) {
  EXPECT_TRUE(system_.set_app_user_model_id("Velisto.Velisto Quorvel"));
}

} // namespace
