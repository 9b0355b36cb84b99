// A scripted, recording stand-in for platform::System. It can claim to be Windows, answers commands
// from a script of outputs and reachability answers, and records every run, start, connection attempt
// and opened address for tests to read back.
// Any thread; guarded by `mutex_`.
#pragma once

#include "platform/system.h"

#include <functional>
#include <map>
#include <mutex>
#include <ostream>

namespace fakes {

/// What a scripted command does when it is run.
struct ScriptedRun {
  int exit_code = 0;
  std::string out; ///< raw bytes, decoded with the caller's Decoding
  std::string err;
  /// When set, the run throws this failure instead of returning.
  std::optional<platform::ProcessError::Kind> failure;
  /// When set, called on the running thread before the answer, outside the fake's lock: a command that
  /// takes its time (or hangs until a test lets it go) blocks here.
  std::function<void()> while_running{};

  static ScriptedRun output(std::string out, int exit_code = 0) { return {exit_code, std::move(out), {}, {}}; }
  static ScriptedRun fails(platform::ProcessError::Kind kind) { return {0, {}, {}, kind}; }
};

struct RecordedRun {
  std::vector<std::string> argv; ///< for a command line: {"<shell>", line}
  platform::RunOptions options;
  bool shell = false;
};

struct RecordedStart {
  std::vector<std::string> argv;
  platform::StartOptions options;
  /// The file-system redirection was switched off (disabled and not yet reverted) during the start.
  bool fs_redirection_off = false;
};

struct RecordedConnect {
  std::string host;
  int port = 0;
  std::chrono::milliseconds timeout{0};
  bool operator==(const RecordedConnect&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const RecordedConnect& c) {
    return out << c.host << ":" << c.port << " within " << c.timeout.count() << " ms";
  }
};

class FakeProcess : public platform::Process {
public:
  explicit FakeProcess(std::int64_t pid) : pid_(pid) {}
  std::int64_t pid() const override { return pid_; }
  std::optional<int> poll() override;
  std::optional<int> wait(std::chrono::milliseconds timeout) override;
  void terminate() override;
  void kill() override;
  /// Lets the process end with this code.
  void finish(int exit_code);
  bool terminated() const;

private:
  mutable std::mutex mutex_;
  std::int64_t pid_;
  std::optional<int> exit_code_;
  bool terminated_ = false;
};

class FakeSystem : public platform::System {
public:
  FakeSystem();

  // --- Scripting -----------------------------------------------------------------------------------
  void claim_windows(bool windows = true);
  void set_env(const std::string& name, std::optional<std::string> value);
  /// Scripts the answer to one exact argument list (the program name compared as given).
  void script(std::vector<std::string> argv, ScriptedRun answer);
  /// Scripts the answer to one exact command line of run_shell.
  void script_shell(std::string command_line, ScriptedRun answer);
  /// Answers every run that no script matches; by default such a run throws NotFound.
  void set_fallback(std::function<ScriptedRun(const std::vector<std::string>&)> fallback);
  void set_registry(platform::RegistryHive hive, std::string key, std::string value_name,
                    platform::RegistryValue value);
  /// Makes the next start fail.
  void fail_next_start(platform::ProcessError::Kind kind);
  /// Makes every start whose argv[0] is exactly `program` fail with `message` (a default names it).
  void fail_starts_of(std::string program, platform::ProcessError::Kind kind, std::string message = {});
  /// Scripts the answer of tcp_connect to one host and port; an unscripted target never connects, so a
  /// test reaches no real address.
  void set_reachable(std::string host, int port, bool reachable = true);
  /// Whether disable_fs_redirection succeeds (true by default); false answers none, as a system that
  /// lacks the call or refuses it does.
  void set_fs_redirection_available(bool available);
  /// Whether open_url hands the address over (true by default); false answers as a system without a
  /// browser for it. The address is recorded either way.
  void set_open_url_succeeds(bool succeeds);

  std::string host = "BOOTH-01";
  std::string architecture = "AMD64";
  std::string processor = "Intel64 Family 6 Model 158 Stepping 10, GenuineIntel";
  std::string platform_name = "Windows-10-10.0.19045-SP0";
  std::uint64_t mac = 0x001A2B3C4D5EULL;
  std::optional<platform::UiLanguageResult> ui_language_answer;
  std::optional<std::string> process_locale_answer;
  std::optional<bool> key_down_answer;
  std::map<std::string, std::string> file_versions; ///< path text -> version
  std::filesystem::path exe_path = "/opt/quorvel/quorvel";
  std::filesystem::path home = "/home/booth";
  std::filesystem::path temp = "/tmp";

  // --- Records -------------------------------------------------------------------------------------
  std::vector<RecordedRun> runs() const;
  std::vector<RecordedStart> starts() const;
  std::vector<std::string> opened_urls() const;
  /// Every tcp_connect in the order asked.
  std::vector<RecordedConnect> connects() const;
  std::vector<std::uintptr_t> lowered_windows() const;
  std::vector<std::string> app_user_model_ids() const;
  std::vector<std::shared_ptr<FakeProcess>> started_processes() const;
  /// The redirection calls in order: "disable -> <state>" or "disable -> none", and "revert <state>".
  std::vector<std::string> fs_redirection_calls() const;

  // --- platform::System ----------------------------------------------------------------------------
  bool is_windows() const override;
  std::optional<std::string> getenv(std::string_view name) const override;
  platform::RunResult run(const std::vector<std::string>& argv, const platform::RunOptions& options) override;
  platform::RunResult run_shell(const std::string& command_line, const platform::RunOptions& options) override;
  std::unique_ptr<platform::Process> start(const std::vector<std::string>& argv,
                                           const platform::StartOptions& options) override;
  bool tcp_connect(const std::string& host, int port, std::chrono::milliseconds timeout) override;
  std::optional<platform::RegistryValue> read_registry(platform::RegistryHive hive, const std::string& key,
                                                       const std::string& value_name) override;
  std::string host_name() const override { return host; }
  std::string machine_architecture() const override { return architecture; }
  std::string processor_text() const override { return processor; }
  std::string platform_text() const override { return platform_name; }
  std::uint64_t mac_address() const override { return mac; }
  bool lower_window_to_bottom(std::uintptr_t native_window) override;
  std::optional<bool> is_key_down(int virtual_key) const override;
  std::optional<std::string> file_version(const std::filesystem::path& file) const override;
  bool set_app_user_model_id(const std::string& id) override;
  std::optional<std::uintptr_t> disable_fs_redirection() override;
  void revert_fs_redirection(std::uintptr_t saved_state) override;
  std::optional<platform::UiLanguageResult> ui_language() const override;
  std::optional<std::string> process_locale() const override;
  bool open_url(const std::string& url) override;
  std::filesystem::path executable_path() const override { return exe_path; }
  std::filesystem::path home_dir() const override { return home; }
  std::filesystem::path temp_dir() const override { return temp; }
  /// C:\Windows\System32 while the fake claims Windows, else empty, unless a test sets `system_dir`.
  std::filesystem::path system_folder() const override {
    if (system_dir) return *system_dir;
    return windows_ ? std::filesystem::path("C:\\Windows\\System32") : std::filesystem::path();
  }
  std::optional<std::filesystem::path> system_dir;

private:
  platform::RunResult answer(const ScriptedRun& scripted, const platform::RunOptions& options,
                             const std::string& what) const;

  mutable std::mutex mutex_;
  bool windows_ = false;
  std::map<std::string, std::string> env_; // names as set; matched without case while claiming Windows
  std::map<std::vector<std::string>, ScriptedRun> scripts_;
  std::map<std::string, ScriptedRun> shell_scripts_;
  std::function<ScriptedRun(const std::vector<std::string>&)> fallback_;
  std::map<std::tuple<int, std::string, std::string>, platform::RegistryValue> registry_;
  std::optional<platform::ProcessError::Kind> next_start_failure_;
  std::map<std::string, std::pair<platform::ProcessError::Kind, std::string>> failing_programs_;
  bool fs_redirection_available_ = true;
  bool open_url_succeeds_ = true;
  bool fs_redirection_off_ = false;
  std::uintptr_t next_redirection_state_ = 0x51;
  std::vector<std::string> redirection_calls_;
  std::vector<RecordedRun> runs_;
  std::vector<RecordedStart> starts_;
  std::vector<std::shared_ptr<FakeProcess>> processes_;
  std::vector<std::string> urls_;
  std::map<std::pair<std::string, int>, bool> reachable_;
  std::vector<RecordedConnect> connects_;
  std::vector<std::uintptr_t> lowered_;
  std::vector<std::string> app_ids_;
  std::int64_t next_pid_ = 4242;
};

} // namespace fakes
