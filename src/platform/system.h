// The one seam between the agent and the operating system.
//
// Every Windows facility the agent uses (child processes, the registry, window order, key state, file
// version resources, the user-interface language, host facts), and the plain TCP connection of the
// reachability test, go through platform::System. Callers ask is_windows() at run time instead of
// testing _WIN32, so the Windows branches also run here against a fake.
// Texts at this interface are UTF-8; wide strings exist only inside the Windows implementation.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

/// How the bytes a child writes are turned into UTF-8 text.
enum class Decoding {
  Utf8,        ///< UTF-8; invalid byte sequences are dropped
  CodePage850, ///< DOS Latin-1 (what netsh prints on German and English Windows)
  Oem,         ///< the system's OEM code page (UTF-8 where there is none)
  Ansi,        ///< the system's default ANSI code page (UTF-8 where there is none)
};

/// Why a child process could not be run to its end.
class ProcessError : public std::runtime_error {
public:
  enum class Kind {
    NotFound,    ///< the program to run does not exist
    StartFailed, ///< the program exists but could not be started
    TimedOut,    ///< the time-out ran out; the child and its whole process tree were ended
  };
  ProcessError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  Kind kind() const { return kind_; }

private:
  Kind kind_;
};

struct RunOptions {
  /// Ends the child and every process it started once this much time has passed. None: wait for ever.
  std::optional<std::chrono::milliseconds> timeout;
  Decoding decoding = Decoding::Utf8;
  /// Starts the child without a console window (CREATE_NO_WINDOW). Only the wmic queries turn this off.
  bool hide_window = true;
  /// Standard output is captured into RunResult::out; when false it is discarded.
  bool capture_stdout = true;
  /// Standard error is captured into RunResult::err; when false it is discarded.
  bool capture_stderr = true;
  std::optional<std::filesystem::path> working_dir;
  /// Variables set for the child on top of this process's environment (a way to hand a command a value
  /// that must never be read as part of its command line).
  std::vector<std::pair<std::string, std::string>> environment;
};

struct RunResult {
  int exit_code = 0;
  std::string out; ///< standard output, decoded
  std::string err; ///< standard error, decoded (empty when not captured)
};

struct StartOptions {
  std::optional<std::filesystem::path> working_dir;
  /// Standard output and error both go to this file (created or truncated); none: they are discarded.
  std::optional<std::filesystem::path> log_file;
  /// The child outlives us: no console of ours (DETACHED_PROCESS) and not ended with our console.
  bool detached = true;
  /// The child leads a process group of its own (CREATE_NEW_PROCESS_GROUP; setsid on POSIX).
  bool new_process_group = true;
  bool hide_window = true;
  /// Windows: the arguments after argv[0] go into the command line exactly as given, joined by single
  /// blanks, instead of being quoted for the C runtime's parser. Only for the command interpreter, which
  /// reads its command line by rules of its own: the caller has quoted every word for it and refused what
  /// it cannot quote. argv[0] stays the application name; the line names it by its full path, quoted.
  /// Ignored elsewhere.
  bool verbatim_arguments = false;
};

/// A started child process. Methods may be called from any thread.
class Process {
public:
  virtual ~Process() = default;
  virtual std::int64_t pid() const = 0;
  /// Returns the exit code once the process has ended, none while it runs.
  virtual std::optional<int> poll() = 0;
  /// Waits at most `timeout` for the end; returns the exit code, none when it still runs.
  virtual std::optional<int> wait(std::chrono::milliseconds timeout) = 0;
  /// Asks the process to end (SIGTERM; TerminateProcess on Windows, which cannot be asked politely).
  virtual void terminate() = 0;
  /// Ends the process at once.
  virtual void kill() = 0;
};

enum class RegistryHive { LocalMachine, CurrentUser };

/// A registry value as read: text values (REG_SZ, REG_EXPAND_SZ) as UTF-8, numbers as numbers.
struct RegistryValue {
  enum class Type { String, Number, Other } type = Type::Other;
  std::string text;
  std::uint64_t number = 0;
};

/// Result of the Windows user-interface language query (GetUserDefaultUILanguage + LCIDToLocaleName).
struct UiLanguageResult {
  std::optional<std::string> locale_name; ///< e.g. "de-DE"; none when the query failed
  unsigned long error_code = 0;           ///< the Windows error code of a failed query
};

/// Thread rule: any thread may call any member, several threads at once. The real systems keep no state
/// but facts read once for the process (the hardware address, the socket library's start-up). run and
/// run_shell wait for their child (up to its time-out, when one is given), tcp_connect waits at most its
/// time-out, and the other calls return without waiting on anything outside.
/// Two groups are bound to a thread all the same: lower_window_to_bottom is made on the GUI thread that
/// owns the window (moving a window sends messages to that thread, so a worker that makes the call while
/// the GUI thread waits for the worker deadlocks), and disable_fs_redirection and revert_fs_redirection
/// act on the calling thread only, so both are made on the thread that starts the program in question.
class System {
public:
  virtual ~System() = default;

  /// True on Windows (the fake may claim it anywhere).
  virtual bool is_windows() const = 0;

  /// Returns the variable's value, none when unset. Names match without regard to case on Windows.
  virtual std::optional<std::string> getenv(std::string_view name) const = 0;

  /// Runs a program given as an argument list and waits for it. The first element is the program: a path,
  /// or a name searched on PATH. Throws ProcessError when it cannot be started or times out.
  virtual RunResult run(const std::vector<std::string>& argv, const RunOptions& options) = 0;

  /// Runs one command line through the command interpreter (cmd.exe /c on Windows, /bin/sh -c elsewhere).
  /// Only for the few fixed command lines that need the interpreter; never for text from outside.
  virtual RunResult run_shell(const std::string& command_line, const RunOptions& options) = 0;

  /// Starts a program that runs on without us. argv[0] is also passed as the application name of the
  /// process creation, so the command line cannot pick another program. Throws ProcessError.
  virtual std::unique_ptr<Process> start(const std::vector<std::string>& argv, const StartOptions& options) = 0;

  /// Opens a TCP connection to `host` (an IPv4 address in dotted form; names are not looked up) and
  /// `port`, and closes it at once without sending anything. Blocks for at most `timeout`, which covers
  /// the connection attempt itself. True when the connection was set up; false for every failure
  /// (refused, unreachable, timed out, a malformed address, a port outside 1 to 65535), which is neither
  /// reported nor thrown.
  virtual bool tcp_connect(const std::string& host, int port, std::chrono::milliseconds timeout) = 0;

  /// Reads one value of the registry; none when the key or value is missing, unreadable, or there is no
  /// registry on this system.
  virtual std::optional<RegistryValue> read_registry(RegistryHive hive, const std::string& key,
                                                     const std::string& value_name) = 0;

  // Host facts.
  virtual std::string host_name() const = 0;
  /// The processor architecture as the system names it ("AMD64", "ARM64", "x86_64"...).
  virtual std::string machine_architecture() const = 0;
  /// The processor identification text the system reports; may be empty.
  virtual std::string processor_text() const = 0;
  /// Operating-system name, release and version joined by hyphens, e.g. "Windows-10-10.0.19045-SP0".
  virtual std::string platform_text() const = 0;
  /// The network adapter's 48-bit hardware address. With no adapter, a random number with the multicast
  /// bit set, the same for the life of the process.
  virtual std::uint64_t mac_address() const = 0;

  // Windows user interface.
  /// Puts the given top-level window at the bottom of the window order without activating it.
  /// Returns false where the system has no such call.
  virtual bool lower_window_to_bottom(std::uintptr_t native_window) = 0;
  /// GetAsyncKeyState for a virtual-key code: whether the key is down now; none where unsupported.
  virtual std::optional<bool> is_key_down(int virtual_key) const = 0;
  /// The file version of an executable's version resource ("1.2.3.4"); none when it has none.
  virtual std::optional<std::string> file_version(const std::filesystem::path& file) const = 0;
  /// Sets the taskbar identity of the process; false where the call does not exist.
  virtual bool set_app_user_model_id(const std::string& id) = 0;
  /// Switches off, for the calling thread, the file-system redirection that shows a 32-bit process on
  /// 64-bit Windows the 32-bit system folder in place of System32 (Wow64DisableWow64FsRedirection, looked
  /// up at run time together with its partner). Returns the saved state for revert_fs_redirection; none
  /// when either call is missing or the system refused (a 64-bit process, another system), and then there
  /// is nothing to revert.
  virtual std::optional<std::uintptr_t> disable_fs_redirection() = 0;
  /// Switches the redirection back on with the state disable_fs_redirection returned.
  virtual void revert_fs_redirection(std::uintptr_t saved_state) = 0;

  // Languages.
  /// The Windows user-interface language as a locale name; none when not on Windows.
  virtual std::optional<UiLanguageResult> ui_language() const = 0;
  /// The process's default locale, e.g. "de_DE"; none when it cannot be determined.
  virtual std::optional<std::string> process_locale() const = 0;

  /// Opens an address in the user's default web browser; false when that failed.
  virtual bool open_url(const std::string& url) = 0;

  // Places.
  virtual std::filesystem::path executable_path() const = 0;
  virtual std::filesystem::path home_dir() const = 0;
  virtual std::filesystem::path temp_dir() const = 0;
  /// The Windows system folder (System32), where the agent starts the system tools it names by their
  /// full path (shutdown.exe, wmic.exe, netsh.exe...) instead of finding them through the search order.
  /// Empty on other systems.
  virtual std::filesystem::path system_folder() const = 0;
};

/// Returns the real system of this machine.
std::unique_ptr<System> make_system();

/// Searches PATH for a program the way the command interpreter does, taking only absolute entries
/// (a relative entry would make the result depend on the working folder). On Windows a name without
/// an extension is tried with each PATHEXT extension. Returns the full path, or none.
std::optional<std::filesystem::path> find_in_path(const System& system, std::string_view program);

/// A random 48-bit number with the multicast bit set, which no adapter's address has: the stand-in
/// address of mac_address on a host without a network adapter. Draws anew on each call.
std::uint64_t random_mac_address();

/// Turns bytes a child wrote into UTF-8 text. Oem and Ansi are decoded as the fixed code page given
/// (the real systems resolve them before calling).
std::string decode_utf8_lossy(std::string_view bytes);
std::string decode_cp850(std::string_view bytes);

} // namespace platform
