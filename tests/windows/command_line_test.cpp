// The command lines a child gets: the C runtime's quoting, PATH and PATHEXT, batch files, and the
// command interpreter's own reading of run_shell and of a verbatim start.
#include "windows_test.h"

#include <thread>

namespace windows_test {
namespace {

TEST_F(WindowsSystemTest, ArgumentsReachTheChildExactlyAsGiven) {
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
  auto result = run_helper(commands);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(parse_args_output(result.out), table);

  // An empty argument at the very end is not lost either.
  auto last_empty = run_helper({"args", "x", ""});
  EXPECT_EQ(parse_args_output(last_empty.out), (std::vector<std::string>{"x", ""}));
}

TEST_F(WindowsSystemTest, BareNamesAreSearchedOnPathWithPathext) {
  std::wstring path = test_dir().wstring() + L";relative\\folder;C:\\windows\\system32";
  ScopedEnv set_path(L"PATH", path);
  ScopedEnv set_ext(L"PATHEXT", std::wstring(L".COM;.EXE;.BAT;.CMD"));

  EXPECT_EQ(system_.run({"qv_helper", "exit", "5"}, {}).exit_code, 5);
  EXPECT_EQ(system_.run({"QV_HELPER.EXE", "exit", "6"}, {}).exit_code, 6);
  // A path without the extension gets one from PATHEXT as well.
  std::string without_ext = platform::narrow((test_dir() / L"qv_helper").wstring());
  EXPECT_EQ(system_.run({without_ext, "exit", "7"}, {}).exit_code, 7);

  try {
    system_.run({"quorvel-no-such-program"}, {});
    FAIL() << "expected NotFound";
  } catch (const ProcessError& e) {
    EXPECT_EQ(e.kind(), ProcessError::Kind::NotFound) << e.what();
  }
  try {
    system_.run({in_folder(L"missing.exe")}, {});
    FAIL() << "expected NotFound";
  } catch (const ProcessError& e) {
    EXPECT_EQ(e.kind(), ProcessError::Kind::NotFound) << e.what();
  }
}

TEST_F(WindowsSystemTest, FindInPathTakesAbsoluteEntriesAndPathext) {
  std::ofstream(folder_ / L"quorveltool.CMD") << "@echo tool\r\n";
  fs::create_directories(folder_ / L"sub");
  std::ofstream(folder_ / L"sub" / L"hidden.exe") << "x";

  std::wstring path = L"sub;\"" + folder_.wstring() + L"\";C:\\windows\\system32";
  ScopedEnv set_path(L"PATH", path);
  ScopedEnv set_ext(L"PATHEXT", std::wstring(L".COM;.EXE;.BAT;.CMD"));
  std::error_code ec;
  fs::path old_cwd = fs::current_path(ec);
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
  fs::current_path(old_cwd, ec);
}

TEST_F(WindowsSystemTest, BatchFilesGetOnlyArgumentsCmdCannotMisread) {
  std::ofstream(folder_ / L"quorvelbatch.cmd") << "@echo [%~1] [%2] [%3]\r\n";
  ScopedEnv set_path(L"PATH", folder_.wstring() + L";C:\\windows\\system32");
  auto result = system_.run({"quorvelbatch", "a b", "c&d", "plain"}, {});
  EXPECT_EQ(base::trim(result.out), "[a b] [\"c&d\"] [plain]") << result.err;

  for (const char* unsafe : {"%PATH%", "say \"hi\"", "bang!"}) {
    try {
      system_.run({"quorvelbatch", unsafe}, {});
      ADD_FAILURE() << "expected StartFailed for " << unsafe;
    } catch (const ProcessError& e) {
      EXPECT_EQ(e.kind(), ProcessError::Kind::StartFailed) << e.what();
    }
  }
}

// ---------------------------------------------------------------------------------------------------
// Command interpreter

TEST_F(WindowsSystemTest, RunShellHandsTheLineToCmdVerbatim) {
  auto echo = system_.run_shell("echo one two", {});
  EXPECT_EQ(base::trim(echo.out), "one two");
  EXPECT_EQ(echo.exit_code, 0);

  EXPECT_EQ(system_.run_shell("exit 7", {}).exit_code, 7);

  // The outer quotes go to cmd, which removes them: a quoted program path with arguments runs as typed.
  auto quoted = system_.run_shell("\"" + helper() + "\" args \"a b\" c", {});
  EXPECT_EQ(parse_args_output(quoted.out), (std::vector<std::string>{"a b", "c"})) << quoted.out << quoted.err;

  RunOptions options;
  options.decoding = Decoding::CodePage850;
  options.capture_stderr = false;
  auto discarded = system_.run_shell("echo visible& echo hidden 1>&2", options);
  EXPECT_EQ(base::trim(discarded.out), "visible");
  EXPECT_EQ(discarded.err, "");
}

// The on-screen keyboard's way through `start`: the interpreter named by its full path, which is also the
// application name, and the program path quoted for cmd and handed over exactly as written.
TEST_F(WindowsSystemTest, CmdStartGetsAQuotedPathAsWritten) {
  wchar_t system_dir[MAX_PATH];
  UINT length = GetSystemDirectoryW(system_dir, MAX_PATH);
  ASSERT_GT(length, 0u);
  const std::string cmd = platform::narrow((fs::path(std::wstring(system_dir, length)) / L"cmd.exe").wstring());
  // Blanks, brackets and the characters cmd splits words at, all of which the quotes must hold together.
  const fs::path odd = folder_ / L"Program Files (x86);a=b,c@d";
  fs::create_directories(odd);
  StartOptions options;
  options.new_process_group = false;
  options.hide_window = false;
  options.verbatim_arguments = true;
  auto appears = [](const fs::path& file) {
    for (int i = 0; i < 200; ++i) {
      if (!fakes::file_bytes(file).empty()) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  };

  // The keyboard's exact form, nothing after the quoted path; a batch file stands in for osk.exe.
  const fs::path batch_mark = odd / L"batch ran.txt";
  const fs::path batch = odd / L"osk stand-in.cmd";
  std::ofstream(batch) << "@echo ran> \"" << platform::narrow(batch_mark.wstring()) << "\"\r\n";
  auto interpreter =
      system_.start({cmd, "/c", "start", "\"\"", "\"" + platform::narrow(batch.wstring()) + "\""}, options);
  EXPECT_EQ(interpreter->wait(20s), 0);
  EXPECT_TRUE(appears(batch_mark)) << "the batch file did not run";

  // A program file, with words after it.
  const fs::path program = odd / L"qv osk.exe";
  fs::copy_file(test_dir() / L"qv_helper.exe", program);
  const fs::path late_mark = odd / L"helper ran.txt";
  interpreter = system_.start({cmd, "/c", "start", "\"\"", "\"" + platform::narrow(program.wstring()) + "\"", "late",
                               "\"" + platform::narrow(late_mark.wstring()) + "\"", "0"},
                              options);
  EXPECT_EQ(interpreter->wait(20s), 0);
  EXPECT_TRUE(appears(late_mark)) << "the program did not run";
  EXPECT_EQ(fakes::file_bytes(late_mark), "late");
}

} // namespace
} // namespace windows_test
