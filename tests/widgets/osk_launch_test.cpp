// The start of the Windows on-screen keyboard against the fake system: which programs are started in which
// order, with which options and redirection state, and what the one error box says.
#include "widgets/osk_launch.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "fakes/fake_system.h"
#include "i18n/text_lookup.h"

namespace widgets {
namespace {

using platform::ProcessError;

const std::string SYS32_OSK = "C:\\Windows\\System32\\osk.exe";
// Sysnative is an alias that Windows offers to 32-bit processes; it leads to the real System32,
// which they would otherwise see redirected to the 32-bit folder.
const std::string SYSNATIVE_OSK = "C:\\Windows\\Sysnative\\osk.exe";
const std::string SYS32_CMD = "C:\\Windows\\System32\\cmd.exe";
const std::string SYSNATIVE_CMD = "C:\\Windows\\Sysnative\\cmd.exe";

// One message box as the launcher requested it. The defaulted comparison lets a test match the
// whole list at once, covering the count, kind, title and text together.
struct Box {
  std::string kind;
  std::string title;
  std::string message;
  bool operator==(const Box&) const = default;
};

// The empty quoted word is there because start takes a first quoted argument as a window title;
// without it the keyboard path would become the title and nothing would be launched. The quotes
// are part of the words themselves, which is why such a start needs verbatim arguments.
std::vector<std::string> cmd_argv(const std::string& interpreter, const std::string& keyboard) {
  return {interpreter, "/c", "start", "\"\"", "\"" + keyboard + "\""};
}

// Mirrors the text with which the fake reports a scripted failure, so that whole error messages
// can be compared.
std::string failure(const std::string& program) { return "scripted start failure of " + program; }

class OskLaunchTest : public ::testing::Test {
protected:
  // Default setting for the tests: Windows with a normal folder and no WOW64 variable, which the
  // launcher treats as a 64-bit process.
  void SetUp() override {
    system.claim_windows();
    system.set_env("WINDIR", "C:\\Windows");
  }

  // Runs the launcher with boxes that record instead of display, English texts, and a path search
  // that answers with cmd_on_path. The search also checks that the launcher asks for "cmd" and
  // nothing else.
  void launch() {
    OskMessageBoxes boxes{
        [this](const std::string& title, const std::string& message) {
          shown.push_back({"info", title, message});
        },
        [this](const std::string& title, const std::string& message) {
          shown.push_back({"error", title, message});
        },
    };
    i18n::TextLookup english = [](std::string_view key, std::span<const i18n::TextArg> args) {
      return i18n::lookup_text("en", key, args).text;
    };
    _launch_osk(system, boxes, english, [this](const platform::System&, std::string_view program) {
      EXPECT_EQ(program, "cmd");
      return cmd_on_path;
    });
  }

  // Failures are keyed by the program, not by the whole command line, so failing an interpreter
  // fails it for both keyboard paths.
  void fail(const std::vector<std::string>& programs) {
    for (const auto& program : programs) system.fail_starts_of(program, ProcessError::Kind::NotFound);
  }

  std::vector<std::vector<std::string>> started() const {
    std::vector<std::vector<std::string>> argvs;
    for (const auto& start : system.starts()) argvs.push_back(start.argv);
    return argvs;
  }

  fakes::FakeSystem system;
  // Unset means that the path search finds nothing, which drops that one interpreter from the
  // attempts; the bare "cmd" is still tried.
  std::optional<std::string> cmd_on_path;
  std::vector<Box> shown;
};

TEST_F(OskLaunchTest, OutsideWindowsOnlyTheInformationBoxIsShown) {
  system.claim_windows(false);
  launch();
  EXPECT_EQ(shown,
            (std::vector<Box>{{"info", "On-Screen Keyboard", "The on-screen keyboard is only available on Windows."}}));
  EXPECT_TRUE(system.starts().empty());
}

TEST_F(OskLaunchTest, ADirectStartThatWorksIsTheOnlyStartAndShowsNothing) {
  launch();
  ASSERT_EQ(started(), (std::vector<std::vector<std::string>>{{SYS32_OSK}}));
  // The start options matter as much as the program: the keyboard must be detached, and a direct
  // start leaves the quoting to the normal argument rules.
  const auto options = system.starts()[0].options;
  EXPECT_TRUE(options.detached); // DETACHED_PROCESS, and no other creation flag
  EXPECT_FALSE(options.new_process_group);
  EXPECT_FALSE(options.verbatim_arguments);
  EXPECT_FALSE(options.log_file.has_value());
  EXPECT_TRUE(shown.empty());
  EXPECT_TRUE(system.fs_redirection_calls().empty()) << "64-bit: the redirection is never touched";
}

TEST_F(OskLaunchTest, WhenTheDirectStartFailsTheInterpreterStartsTheQuotedPath) {
  // Just the direct start is scripted to fail, so the first interpreter succeeds and the launcher
  // must stop there, without a box.
  fail({SYS32_OSK});
  launch();
  EXPECT_EQ(started(), (std::vector<std::vector<std::string>>{{SYS32_OSK}, cmd_argv(SYS32_CMD, SYS32_OSK)}));
  const auto options = system.starts()[1].options;
  EXPECT_TRUE(options.verbatim_arguments) << "the words are quoted for cmd, not for the C runtime";
  EXPECT_TRUE(options.detached);
  EXPECT_FALSE(options.new_process_group);
  EXPECT_TRUE(shown.empty());
}

TEST_F(OskLaunchTest, EveryWayFailingGivesOneErrorBoxWithOneLine) {
  // Differs from the interpreter in the system folder, so the path search adds an attempt of its
  // own between that one and the bare "cmd".
  cmd_on_path = "C:\\Tools\\cmd.exe";
  fail({SYS32_OSK, SYS32_CMD, "C:\\Tools\\cmd.exe", "cmd"});
  launch();
  EXPECT_EQ(started(), (std::vector<std::vector<std::string>>{{SYS32_OSK},
                                                              cmd_argv(SYS32_CMD, SYS32_OSK),
                                                              cmd_argv("C:\\Tools\\cmd.exe", SYS32_OSK),
                                                              cmd_argv("cmd", SYS32_OSK)}));
  // One keyboard path gives one line: the path, the direct failure after "Popen:", then each
  // interpreter's failure in the order tried, joined by "; ".
  const std::string line =
      SYS32_OSK + ": Popen: " + failure(SYS32_OSK) + "; cmd start (" + SYS32_CMD + "): " + failure(SYS32_CMD) +
      "; cmd start (C:\\Tools\\cmd.exe): " + failure("C:\\Tools\\cmd.exe") + "; cmd start (cmd): " + failure("cmd");
  EXPECT_EQ(shown, (std::vector<Box>{{"error", "Error", "Error starting 'Bildschirmtastatur': " + line}}));
}

TEST_F(OskLaunchTest, A32BitProcessOn64BitWindowsTriesSysnativeAndSwitchesTheRedirection) {
  // Windows sets this variable for a 32-bit process on a 64-bit system, and the launcher uses it
  // to recognise that case.
  system.set_env("PROCESSOR_ARCHITEW6432", "AMD64");
  fail({SYS32_OSK, SYSNATIVE_OSK, SYS32_CMD, SYSNATIVE_CMD, "cmd"});
  launch();

  // Two keyboard paths, each with one direct start and three interpreters, make eight starts. All
  // ways for the System32 path are used up before the Sysnative path is tried.
  EXPECT_EQ(started(), (std::vector<std::vector<std::string>>{
                           {SYS32_OSK},
                           cmd_argv(SYSNATIVE_CMD, SYS32_OSK),
                           cmd_argv(SYS32_CMD, SYS32_OSK),
                           cmd_argv("cmd", SYS32_OSK),
                           {SYSNATIVE_OSK},
                           cmd_argv(SYSNATIVE_CMD, SYSNATIVE_OSK),
                           cmd_argv(SYS32_CMD, SYSNATIVE_OSK),
                           cmd_argv("cmd", SYSNATIVE_OSK),
                       }));
  // The System32 keyboard is started with the redirection off whatever the way; the Sysnative one only
  // through the System32 interpreter.
  std::vector<bool> off;
  for (const auto& start : system.starts()) off.push_back(start.fs_redirection_off);
  // Five of the eight starts need the redirection off: the first four, and the seventh, where the
  // System32 interpreter opens the Sysnative keyboard.
  EXPECT_EQ(off, (std::vector<bool>{true, true, true, true, false, false, true, false}));
  // Every start threw, and each disable was still followed by its revert before the next start.
  std::vector<std::string> expected_calls;
  // The five pairs carry the values 81 to 85. Each revert must hand back the value that its own
  // disable returned, and the strict alternation shows that no two switches overlap.
  for (int state = 0x51; state < 0x51 + 5; ++state) {
    expected_calls.push_back("disable -> " + std::to_string(state));
    expected_calls.push_back("revert " + std::to_string(state));
  }
  EXPECT_EQ(system.fs_redirection_calls(), expected_calls);

  ASSERT_EQ(shown.size(), 1u);
  const std::string& message = shown[0].message;
  // A single line break means two lines, one for each keyboard path.
  EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
  EXPECT_NE(message.find("\n" + SYSNATIVE_OSK + ": Popen: "), std::string::npos) << message;
}

TEST_F(OskLaunchTest, ARedirectionThatCannotBeSwitchedOffStillStartsAndIsNotReverted) {
  system.set_env("PROCESSOR_ARCHITEW6432", "AMD64");
  system.set_fs_redirection_available(false);
  launch();
  ASSERT_EQ(started(), (std::vector<std::vector<std::string>>{{SYS32_OSK}}));
  // A failed disable yields no value to hand back, so a revert entry here would be an error. The
  // start itself goes ahead regardless.
  EXPECT_EQ(system.fs_redirection_calls(), (std::vector<std::string>{"disable -> none"}));
  EXPECT_TRUE(shown.empty());
}

TEST_F(OskLaunchTest, TheSystemFolderComesFromWindir) {
  // An unset optional stands for a missing variable, which is a different input from an empty one
  // although both lead to the default folder.
  struct Case {
    std::optional<std::string> windir;
    std::string keyboard;
  };
  const Case cases[] = {
      {std::nullopt, SYS32_OSK},
      // Empty or relative: the paths would resolve against the working folder, so the default stands in.
      {"", SYS32_OSK},
      {"Windows", SYS32_OSK},
      {"D:\\WinNT", "D:\\WinNT\\System32\\osk.exe"},
      {"D:\\WinNT\\", "D:\\WinNT\\System32\\osk.exe"},
      {"\\\\server\\win", "\\\\server\\win\\System32\\osk.exe"},
  };
  for (const Case& c : cases) {
    // A new fake for each case keeps starts()[0] from being a start left by the case before.
    fakes::FakeSystem fresh;
    fresh.claim_windows();
    fresh.set_env("WINDIR", c.windir);
    // Empty boxes and an empty getter are enough here, because the direct start succeeds and no
    // message is needed.
    _launch_osk(fresh, {}, {});
    ASSERT_EQ(fresh.starts().size(), 1u) << c.windir.value_or("<unset>");
    EXPECT_EQ(fresh.starts()[0].argv, std::vector<std::string>{c.keyboard}) << c.windir.value_or("<unset>");
  }
}

TEST_F(OskLaunchTest, AnEmptyWow64VariableMeansA64BitProcess) {
  // The variable exists but is empty, so testing for its presence alone would wrongly add the
  // Sysnative attempts and the redirection calls.
  system.set_env("PROCESSOR_ARCHITEW6432", "");
  fail({SYS32_OSK, SYS32_CMD, "cmd"});
  launch();
  // Three starts instead of eight: one keyboard path, tried directly, through the System32
  // interpreter and through the bare "cmd".
  EXPECT_EQ(started(), (std::vector<std::vector<std::string>>{
                           {SYS32_OSK}, cmd_argv(SYS32_CMD, SYS32_OSK), cmd_argv("cmd", SYS32_OSK)}));
  EXPECT_TRUE(system.fs_redirection_calls().empty());
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].message.find('\n'), std::string::npos) << "one keyboard candidate, one line";
}

// Quotes do not neutralise everything: a quote character closes them and a percent sign expands
// even between them. The launcher therefore refuses the whole path instead of trying to escape it.
TEST_F(OskLaunchTest, APathTheInterpreterWouldMisreadIsNeverHandedToIt) {
  // Each of these would end the quoting, expand, or end the command and start another one.
  for (const std::string windir : {"C:\\Win\" & calc & rem \"", "C:\\A&calc", "C:\\%COMSPEC%", "C:\\A|calc", "C:\\A^b",
                                   "C:\\A>out", "C:\\A!x!", "C:\\A\nB"}) {
    fakes::FakeSystem fresh;
    fresh.claim_windows();
    fresh.set_env("WINDIR", windir);
    const std::string keyboard = windir + "\\System32\\osk.exe";
    // The direct start has to fail, or the launcher would finish before it ever considers an
    // interpreter.
    fresh.fail_starts_of(keyboard, ProcessError::Kind::NotFound);
    std::vector<std::string> errors;
    OskMessageBoxes boxes{{}, [&](const std::string&, const std::string& message) { errors.push_back(message); }};
    _launch_osk(
        fresh, boxes,
        [](std::string_view key, std::span<const i18n::TextArg> args) {
          return i18n::lookup_text("en", key, args).text;
        },
        [](const platform::System&, std::string_view) { return std::nullopt; });

    // Only the direct start ran, and there the path is the application name of the process, not a command.
    ASSERT_EQ(fresh.starts().size(), 1u) << windir;
    EXPECT_EQ(fresh.starts()[0].argv, std::vector<std::string>{keyboard});
    ASSERT_EQ(errors.size(), 1u) << windir;
    const std::string refused = "refused, the path holds a character the command interpreter cannot be given safely";
    // A refusal is reported in the same form as a failed start, so the user still sees why each
    // interpreter was passed over.
    EXPECT_NE(errors[0].find("cmd start (" + windir + "\\System32\\cmd.exe): " + refused), std::string::npos)
        << errors[0];
    // The bare "cmd" is refused as well, although its own name is harmless, because the keyboard
    // path would be one of its arguments.
    EXPECT_NE(errors[0].find("cmd start (cmd): " + refused), std::string::npos) << errors[0];
  }
}

TEST_F(OskLaunchTest, BlanksAndBracketsStayInsideTheQuotes) {
  // Blanks, semicolons, commas and equals signs separate words for cmd when unquoted, but within
  // quotes they are plain text. Such a folder must therefore be passed on and not refused.
  system.set_env("WINDIR", "C:\\Program Files (x86);x=y,@z");
  const std::string keyboard = "C:\\Program Files (x86);x=y,@z\\System32\\osk.exe";
  fail({keyboard});
  launch();
  // The second start is the one through the interpreter; that it was made at all shows the path
  // was accepted.
  ASSERT_EQ(system.starts().size(), 2u);
  EXPECT_EQ(system.starts()[1].argv, cmd_argv("C:\\Program Files (x86);x=y,@z\\System32\\cmd.exe", keyboard));
  EXPECT_TRUE(shown.empty());
}

} // namespace
} // namespace widgets
