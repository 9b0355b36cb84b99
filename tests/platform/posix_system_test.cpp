/*
 * Starts real child processes through the System that make_system() returns on a POSIX host, and
 * checks exit codes, captured output, time-outs, process handles and facts about the host; the
 * last test covers the text decoders. Each fixture test gets its own System and temporary folder.
 * Environment variables and zombie children belong to the whole test process, so a test that
 * changes PATH puts it back, and a child left unreaped would upset the zombie counts.
 */
#include "platform/system.h"

#include "fakes/process_counts.h"
#include "fakes/temp_folder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::ProcessError;

namespace {

class PosixSystemTest : public ::testing::Test {
protected:
  std::unique_ptr<platform::System> system = platform::make_system();
  fakes::TempFolder temp{"quorvel-platform"};
  // Refers into temp, so it must stay declared after it: members are initialised in the order of
  // declaration.
  const fs::path& dir = temp.path();
};

TEST_F(PosixSystemTest, RunCapturesBothStreamsAndTheExitCode) {
  auto result = system->run({"sh", "-c", "printf 'out\\n'; printf 'err' >&2; exit 3"}, {});
  EXPECT_EQ(result.exit_code, 3);
  EXPECT_EQ(result.out, "out\n");
  EXPECT_EQ(result.err, "err");

  platform::RunOptions discard;
  discard.capture_stderr = false;
  EXPECT_EQ(system->run({"sh", "-c", "echo hidden >&2; echo shown"}, discard).err, "");
}

TEST_F(PosixSystemTest, ArgumentsReachTheChildUnchanged) {
  std::vector<std::string> args = {"", "two words", "$HOME", "`id`", "a\"b", "back\\slash\\", "; rm -rf x"};
  // printf repeats its format for each remaining argument, so every argument comes back on a line
  // of its own and the empty one as an empty line. A shell in between would have expanded $HOME
  // and `id`.
  std::vector<std::string> argv = {"printf", "%s\\n"};
  argv.insert(argv.end(), args.begin(), args.end());
  auto result = system->run(argv, {});
  std::string expected;
  for (const auto& a : args) expected += a + "\n";
  EXPECT_EQ(result.out, expected);
}

// 300000 bytes are more than a pipe usually holds. A parent that read stdout to its end before
// touching stderr would hang, with the child stuck writing stderr; the time-out turns such a hang
// into a failure.
TEST_F(PosixSystemTest, LargeOutputOnBothStreamsDoesNotDeadlock) {
  platform::RunOptions options;
  options.timeout = 10s;
  auto result =
      system->run({"sh", "-c", "head -c 300000 /dev/zero | tr '\\0' a; head -c 300000 /dev/zero >&2"}, options);
  EXPECT_EQ(result.out.size(), 300000u);
}

TEST_F(PosixSystemTest, ChildEnvironmentAndDiscardedOutput) {
  ::setenv("QUORVEL_TEST_KEPT", "kept", 1);
  ::setenv("QUORVEL_TEST_REPLACED", "old", 1);
  platform::RunOptions options;
  // The value holds shell characters on purpose: it must arrive as plain data, with $(not run)
  // still in it.
  options.environment = {{"QUORVEL_TEST_REPLACED", "new value; $(not run) *"}, {"QUORVEL_TEST_ADDED", "added"}};
  auto result = system->run(
      {"sh", "-c", "printf '%s|%s|%s' \"$QUORVEL_TEST_KEPT\" \"$QUORVEL_TEST_REPLACED\" \"$QUORVEL_TEST_ADDED\""},
      options);
  EXPECT_EQ(result.out, "kept|new value; $(not run) *|added");
  EXPECT_EQ(::getenv("QUORVEL_TEST_REPLACED"), std::string("old")) << "only the child's environment changes";

  // Clears the environment entries as well, so the second run tests discarding alone. The exit
  // code must still arrive.
  options = {};
  options.capture_stdout = false;
  options.capture_stderr = false;
  result = system->run({"sh", "-c", "echo out; echo err >&2; exit 4"}, options);
  EXPECT_EQ(result.exit_code, 4);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
}

TEST_F(PosixSystemTest, MissingProgramIsNotFound) {
  try {
    system->run({"quorvel-no-such-program"}, {});
    // FAIL() returns from the test instead of throwing, so the handler below cannot take it for
    // the expected error.
    FAIL();
  } catch (const ProcessError& e) {
    EXPECT_EQ(e.kind(), ProcessError::Kind::NotFound);
  }
}

// The shell receives the file name as $0, starts a sleep in the background and writes down its
// process id. Ending the shell alone would leave that sleep running for 30 seconds with the output
// pipes still open.
TEST_F(PosixSystemTest, TimeOutEndsTheChildAndEverythingItStarted) {
  fs::path pid_file = dir / "grandchild.pid";
  platform::RunOptions options;
  options.timeout = 300ms;
  auto start = std::chrono::steady_clock::now();
  try {
    system->run({"sh", "-c", "sleep 30 & echo $! > \"$0\"; wait", pid_file.string()}, options);
    FAIL();
  } catch (const ProcessError& e) {
    EXPECT_EQ(e.kind(), ProcessError::Kind::TimedOut);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  std::ifstream in(pid_file);
  pid_t grandchild = 0;
  in >> grandchild;
  // If the file was missing or empty the id is 0, and kill with 0 addresses the test's own process
  // group, which would look like a child that never ends.
  ASSERT_GT(grandchild, 0);
  // Killed at once; it may linger as a zombie until whoever adopted it reaps it.
  auto ended = [](pid_t pid) {
    // Signal 0 delivers nothing and only asks whether the process exists, which is also true of a
    // zombie; hence the look at its state below.
    if (::kill(pid, 0) != 0) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pid_text, name, state;
    stat >> pid_text >> name >> state;
    return state == "Z" || state == "X";
  };
  bool gone = false;
  // Up to 100 rounds of 20 ms, about two seconds.
  for (int i = 0; i < 100 && !gone; ++i) {
    gone = ended(grandchild);
    if (!gone) std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(gone);
}

TEST_F(PosixSystemTest, ShellLineRunsThroughTheInterpreter) {
  auto result = system->run_shell("echo one && echo two", {});
  EXPECT_EQ(result.out, "one\ntwo\n");
}

TEST_F(PosixSystemTest, DetachedStartWritesItsOutputToTheLogFile) {
  fs::path log = dir / "photobooth_main_1700000000.log";
  platform::StartOptions options;
  options.log_file = log;
  options.working_dir = dir;
  auto process = system->start({"sh", "-c", "pwd; echo problem >&2; exit 4"}, options);
  ASSERT_TRUE(process);
  // Waiting for the end first makes sure the log is complete before it is read.
  EXPECT_EQ(process->wait(5s), 4);
  std::ifstream in(log);
  std::stringstream content;
  content << in.rdbuf();
  // Both streams share one file, in the order written. The folder is made canonical because pwd
  // may print it with symbolic links resolved.
  EXPECT_EQ(content.str(), fs::canonical(dir).string() + "\nproblem\n");
}

TEST_F(PosixSystemTest, ProcessHandleTerminates) {
  auto process = system->start({"sleep", "30"}, {});
  EXPECT_EQ(process->poll(), std::nullopt);
  process->terminate();
  // Death by a signal is reported as 128 plus its number, as shells do: 128 + 15 = 143 for
  // SIGTERM. The poll that follows must give the same value, although the system hands out a
  // child's status only once.
  EXPECT_EQ(process->wait(5s), 128 + SIGTERM);
  EXPECT_EQ(process->poll(), 128 + SIGTERM);
}

TEST_F(PosixSystemTest, ChildrenWhoseHandleIsGoneAreReapedAndHeldOnesAreNot) {
  // Waits up to ten seconds for the count, then returns a fresh one, so a failure shows the real
  // number.
  auto zombies_become = [](std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (fakes::zombie_children() != count && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(20ms);
    }
    return fakes::zombie_children();
  };
  // A child whose handle is kept has ended and waits for its owner to ask.
  std::unique_ptr<platform::Process> held = system->start({"sh", "-c", "exit 7"}, {});
  ASSERT_EQ(zombies_become(1), 1u);

  // A stand-in browser opener that ends at once, first on the search path.
  const fs::path opener = dir / "xdg-open";
  // The temporary stream closes at the end of the statement, so the script is complete before it
  // is run.
  std::ofstream(opener) << "#!/bin/sh\nexit 0\n";
  fs::permissions(opener, fs::perms::owner_all);
  // Copied into a string because setenv may invalidate the pointer that getenv returned.
  const std::string path = std::getenv("PATH");
  ::setenv("PATH", (dir.string() + ":" + path).c_str(), 1);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(system->open_url("https://portal.example/" + std::to_string(i)));
  ::setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(zombies_become(1), 1u) << "every opener is reaped, the held child is left to its owner";
  // Status 7 proves that reaping the openers did not take the held child's result. Asking for it
  // reaps that child too, which brings the count to 0.
  EXPECT_EQ(held->poll(), 7);
  EXPECT_EQ(fakes::zombie_children(), 0u);
}

// A program that cannot be run must surface as an exception from start(), not as the exit code of
// a child.
TEST_F(PosixSystemTest, StartOfAMissingProgramFails) {
  EXPECT_THROW(system->start({"/nonexistent/program"}, {}), ProcessError);
}

TEST_F(PosixSystemTest, HostFactsAndPlaces) {
  EXPECT_FALSE(system->is_windows());
  EXPECT_FALSE(system->host_name().empty());
  EXPECT_FALSE(system->machine_architecture().empty());
  // Two calls must agree, so the address may not change between them.
  EXPECT_EQ(system->mac_address(), system->mac_address());
  EXPECT_LE(system->mac_address(), 0xFFFFFFFFFFFFULL);
  EXPECT_TRUE(system->executable_path().is_absolute());
  EXPECT_EQ(
      system->read_registry(platform::RegistryHive::LocalMachine, "SOFTWARE\\Microsoft\\Cryptography", "MachineGuid"),
      std::nullopt);
  EXPECT_EQ(system->ui_language(), std::nullopt);
}

TEST_F(PosixSystemTest, ProcessLocaleComesFromTheEnvironment) {
  struct Case {
    const char* lc_all;
    const char* lang;
    std::optional<std::string> expected;
  };
  // LC_ALL wins over LANG, but an empty value counts as unset. The part from the dot or the @ is
  // cut off, so fr_FR@euro gives fr_FR, and C and POSIX name no language. LC_CTYPE is cleared
  // because it ranks between the two.
  for (const Case& c : std::vector<Case>{{"", "de_DE.UTF-8", "de_DE"},
                                         {"fr_FR@euro", "de_DE.UTF-8", "fr_FR"},
                                         {"", "C.UTF-8", std::nullopt},
                                         {"", "POSIX", std::nullopt}}) {
    ::setenv("LC_ALL", c.lc_all, 1);
    ::setenv("LANG", c.lang, 1);
    ::unsetenv("LC_CTYPE");
    EXPECT_EQ(system->process_locale(), c.expected) << c.lc_all << " / " << c.lang;
  }
  ::unsetenv("LC_ALL");
  ::setenv("LANG", "C.UTF-8", 1);
}

TEST(Decoding, Utf8DropsInvalidBytesAndCp850MapsTheHighHalf) {
  // FF is never valid, and the second C3 lacks its continuation byte. Both vanish but the blanks
  // around them stay, hence two blanks before "end".
  EXPECT_EQ(platform::decode_utf8_lossy("ok \xC3\xBC \xFF\xC3 end"), "ok ü  end");
  EXPECT_EQ(platform::decode_utf8_lossy("\xED\xA0\x80x"), "x") << "surrogates are not valid UTF-8";
  EXPECT_EQ(platform::decode_utf8_lossy("📶"), "📶");
  EXPECT_EQ(platform::decode_cp850("Verbunden \x81\x84\x94\xE1 \xB3"), "Verbunden üäöß │");
}

} // namespace
