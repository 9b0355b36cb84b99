/*
 * Plays the operating system for tests: processes, environment, registry, network and desktop
 * calls are answered from tables that a test fills in beforehand. Runs, starts, connections and
 * several other requests are also recorded, so that the test can check them afterwards. One mutex
 * guards the tables and the records, as the code under test may call from several threads.
 * Commands that run to their end are answered at once, whereas a started process stays alive until
 * someone finishes or terminates it.
 */
#include "fakes/fake_system.h"

#include "base/text.h"

#include <thread>

namespace fakes {

using platform::ProcessError;

// --- FakeProcess ---------------------------------------------------------------------------------------

std::optional<int> FakeProcess::poll() {
  std::lock_guard lock(mutex_);
  return exit_code_;
}

// Polls every 5 ms and holds the lock only inside poll(), so another thread can call finish()
// meanwhile. The state is checked before the deadline, so a timeout of zero still reports a
// process that has already ended.
std::optional<int> FakeProcess::wait(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    if (auto code = poll()) return code;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void FakeProcess::terminate() {
  std::lock_guard lock(mutex_);
  terminated_ = true;
  // A process that has already ended keeps its own exit code, though the call is still noted in
  // terminated_.
  if (!exit_code_) exit_code_ = 1;
}

void FakeProcess::kill() { terminate(); }

// Ends the process from the test's side and, unlike terminate(), replaces an exit code that is
// already set.
void FakeProcess::finish(int exit_code) {
  std::lock_guard lock(mutex_);
  exit_code_ = exit_code;
}

bool FakeProcess::terminated() const {
  std::lock_guard lock(mutex_);
  return terminated_;
}

// --- FakeSystem ----------------------------------------------------------------------------------------

FakeSystem::FakeSystem() = default;

void FakeSystem::claim_windows(bool windows) {
  std::lock_guard lock(mutex_);
  windows_ = windows;
}

// Passing no value removes the variable, which differs from setting it to an empty text.
void FakeSystem::set_env(const std::string& name, std::optional<std::string> value) {
  std::lock_guard lock(mutex_);
  if (value) {
    env_[name] = *value;
  } else {
    env_.erase(name);
  }
}

// The whole argument list is the key, so run() finds the answer only if every argument is equal.
// Scripting the same list again replaces the earlier answer.
void FakeSystem::script(std::vector<std::string> argv, ScriptedRun answer) {
  std::lock_guard lock(mutex_);
  scripts_[std::move(argv)] = std::move(answer);
}

void FakeSystem::script_shell(std::string command_line, ScriptedRun answer) {
  std::lock_guard lock(mutex_);
  shell_scripts_[std::move(command_line)] = std::move(answer);
}

void FakeSystem::set_fallback(std::function<ScriptedRun(const std::vector<std::string>&)> fallback) {
  std::lock_guard lock(mutex_);
  fallback_ = std::move(fallback);
}

void FakeSystem::set_registry(platform::RegistryHive hive, std::string key, std::string value_name,
                              platform::RegistryValue value) {
  std::lock_guard lock(mutex_);
  // Key and value name are stored in lower case, and read_registry() lowers its arguments in the
  // same way; both places have to agree or lookups miss.
  registry_[{static_cast<int>(hive), base::to_lower_ascii(key), base::to_lower_ascii(value_name)}] = value;
}

// Applies to one start only: start() clears it when it throws. For a failure that lasts, use
// fail_starts_of().
void FakeSystem::fail_next_start(ProcessError::Kind kind) {
  std::lock_guard lock(mutex_);
  next_start_failure_ = kind;
}

void FakeSystem::fail_starts_of(std::string program, ProcessError::Kind kind, std::string message) {
  std::lock_guard lock(mutex_);
  // The default message has to be built here, before program is moved into the table.
  if (message.empty()) message = "scripted start failure of " + program;
  failing_programs_[std::move(program)] = {kind, std::move(message)};
}

void FakeSystem::set_reachable(std::string host, int port, bool reachable) {
  std::lock_guard lock(mutex_);
  reachable_[{std::move(host), port}] = reachable;
}

void FakeSystem::set_fs_redirection_available(bool available) {
  std::lock_guard lock(mutex_);
  fs_redirection_available_ = available;
}

std::vector<std::string> FakeSystem::fs_redirection_calls() const {
  std::lock_guard lock(mutex_);
  return redirection_calls_;
}

std::optional<std::uintptr_t> FakeSystem::disable_fs_redirection() {
  std::lock_guard lock(mutex_);
  if (!fs_redirection_available_) {
    redirection_calls_.push_back("disable -> none");
    return std::nullopt;
  }
  // Each successful call gets a new number, so the log shows which saved state a later revert
  // passes back.
  const std::uintptr_t state = next_redirection_state_++;
  fs_redirection_off_ = true;
  redirection_calls_.push_back("disable -> " + std::to_string(state));
  return state;
}

// The saved state is only logged. Any value turns redirection back on, and a test compares the
// numbers in the log itself.
void FakeSystem::revert_fs_redirection(std::uintptr_t saved_state) {
  std::lock_guard lock(mutex_);
  fs_redirection_off_ = false;
  redirection_calls_.push_back("revert " + std::to_string(saved_state));
}

// Like the other getters of records, returns a copy made under the lock, so a test can look
// through it while other threads go on adding entries.
std::vector<RecordedRun> FakeSystem::runs() const {
  std::lock_guard lock(mutex_);
  return runs_;
}

std::vector<RecordedStart> FakeSystem::starts() const {
  std::lock_guard lock(mutex_);
  return starts_;
}

std::vector<std::string> FakeSystem::opened_urls() const {
  std::lock_guard lock(mutex_);
  return urls_;
}

std::vector<RecordedConnect> FakeSystem::connects() const {
  std::lock_guard lock(mutex_);
  return connects_;
}

std::vector<std::uintptr_t> FakeSystem::lowered_windows() const {
  std::lock_guard lock(mutex_);
  return lowered_;
}

std::vector<std::string> FakeSystem::app_user_model_ids() const {
  std::lock_guard lock(mutex_);
  return app_ids_;
}

// These are the same objects that the handles from start() forward to, so calling finish() on one
// ends the process for the code under test too.
std::vector<std::shared_ptr<FakeProcess>> FakeSystem::started_processes() const {
  std::lock_guard lock(mutex_);
  return processes_;
}

bool FakeSystem::is_windows() const {
  std::lock_guard lock(mutex_);
  return windows_;
}

std::optional<std::string> FakeSystem::getenv(std::string_view name) const {
  std::lock_guard lock(mutex_);
  auto it = env_.find(std::string(name));
  if (it != env_.end()) return it->second;
  // The exact name is tried first. Only when the fake claims to be Windows may the case differ, so
  // "Path" then also answers "PATH".
  if (windows_) {
    for (const auto& [key, value] : env_) {
      if (base::iequals_ascii(key, name)) return value;
    }
  }
  return std::nullopt;
}

// Turns a script into a result or an exception. Both callers release the mutex first, so
// while_running can use this object while the command seems to run.
platform::RunResult FakeSystem::answer(const ScriptedRun& scripted, const platform::RunOptions& options,
                                       const std::string& what) const {
  // Runs before the failure is thrown, so a command that fails can have side effects too.
  if (scripted.while_running) scripted.while_running();
  if (scripted.failure) {
    throw ProcessError(*scripted.failure, "scripted failure of " + what);
  }
  // Scripts hold raw bytes, and the caller's options decide how they are read, so the same script
  // gives different text under code page 850 and under UTF-8.
  auto decode = [&](const std::string& bytes) {
    switch (options.decoding) {
    case platform::Decoding::CodePage850:
    case platform::Decoding::Oem:
      return platform::decode_cp850(bytes);
    case platform::Decoding::Utf8:
    case platform::Decoding::Ansi:
      break;
    }
    return platform::decode_utf8_lossy(bytes);
  };
  platform::RunResult result;
  result.exit_code = scripted.exit_code;
  result.out = decode(scripted.out);
  // Without capture_stderr the scripted error text is dropped and result.err stays empty.
  if (options.capture_stderr) result.err = decode(scripted.err);
  return result;
}

platform::RunResult FakeSystem::run(const std::vector<std::string>& argv, const platform::RunOptions& options) {
  ScriptedRun scripted;
  {
    std::lock_guard lock(mutex_);
    // Recorded before the answer is looked up, so runs that fail are listed as well.
    runs_.push_back({argv, options, false});
    auto it = scripts_.find(argv);
    if (it != scripts_.end()) {
      scripted = it->second;
    } else if (fallback_) {
      // Asked only when no script matches. It runs with mutex_ still held, unlike the
      // while_running hook.
      auto fallback = fallback_;
      scripted = fallback(argv);
    } else {
      // A command that nobody scripted behaves like a program that is not installed: answer()
      // throws NotFound.
      scripted = ScriptedRun::fails(ProcessError::Kind::NotFound);
    }
  }
  return answer(scripted, options, argv.empty() ? std::string() : argv.front());
}

platform::RunResult FakeSystem::run_shell(const std::string& command_line, const platform::RunOptions& options) {
  ScriptedRun scripted;
  {
    std::lock_guard lock(mutex_);
    // The marker "<shell>" and the flag tell shell runs apart from plain ones in the same list.
    // The fallback is not asked for these.
    runs_.push_back({{"<shell>", command_line}, options, true});
    auto it = shell_scripts_.find(command_line);
    if (it != shell_scripts_.end()) {
      scripted = it->second;
    } else {
      // The interpreter itself starts; the command it cannot find ends with status 1.
      scripted = ScriptedRun{1, {}, "command not found", {}};
    }
  }
  return answer(scripted, options, command_line);
}

std::unique_ptr<platform::Process> FakeSystem::start(const std::vector<std::string>& argv,
                                                     const platform::StartOptions& options) {
  std::lock_guard lock(mutex_);
  // Notes whether redirection was off at this moment, so a test can check that the start lies
  // between disable and revert.
  starts_.push_back({argv, options, fs_redirection_off_});
  // The failure meant for the next start comes before those tied to a program, and it is used up
  // even if the program would have failed anyway.
  if (next_start_failure_) {
    auto kind = *next_start_failure_;
    next_start_failure_.reset();
    throw ProcessError(kind, "scripted start failure of " + (argv.empty() ? std::string() : argv.front()));
  }
  if (!argv.empty()) {
    if (auto it = failing_programs_.find(argv.front()); it != failing_programs_.end()) {
      throw ProcessError(it->second.first, it->second.second);
    }
  }
  // Failed starts never get this far, so they use up no process id and do not appear in
  // started_processes().
  auto process = std::make_shared<FakeProcess>(next_pid_++);
  processes_.push_back(process);

  // The caller owns a handle that forwards to the shared record, so tests can end the process later.
  struct Handle : platform::Process {
    std::shared_ptr<FakeProcess> p;
    std::int64_t pid() const override { return p->pid(); }
    std::optional<int> poll() override { return p->poll(); }
    std::optional<int> wait(std::chrono::milliseconds t) override { return p->wait(t); }
    void terminate() override { p->terminate(); }
    void kill() override { p->kill(); }
  };
  // Destroying the handle does not end the process, because processes_ keeps its own reference.
  auto handle = std::make_unique<Handle>();
  handle->p = process;
  return handle;
}

// Answers at once and only records the timeout. A host and port that were never set count as
// unreachable.
bool FakeSystem::tcp_connect(const std::string& host, int port, std::chrono::milliseconds timeout) {
  std::lock_guard lock(mutex_);
  connects_.push_back({host, port, timeout});
  auto it = reachable_.find({host, port});
  return it != reachable_.end() && it->second;
}

std::optional<platform::RegistryValue> FakeSystem::read_registry(platform::RegistryHive hive, const std::string& key,
                                                                 const std::string& value_name) {
  std::lock_guard lock(mutex_);
  if (!windows_) return std::nullopt;
  auto it = registry_.find({static_cast<int>(hive), base::to_lower_ascii(key), base::to_lower_ascii(value_name)});
  if (it == registry_.end()) return std::nullopt;
  return it->second;
}

// Outside Windows the call fails and leaves no record, so an empty list shows that nothing was
// lowered.
bool FakeSystem::lower_window_to_bottom(std::uintptr_t native_window) {
  std::lock_guard lock(mutex_);
  if (!windows_) return false;
  lowered_.push_back(native_window);
  return true;
}

// The key code is ignored; all keys share one answer.
std::optional<bool> FakeSystem::is_key_down(int) const {
  std::lock_guard lock(mutex_);
  return key_down_answer;
}

std::optional<std::string> FakeSystem::file_version(const std::filesystem::path& file) const {
  std::lock_guard lock(mutex_);
  // The path is compared as text, so a test has to register it in the same spelling as the code
  // under test uses.
  auto it = file_versions.find(file.string());
  if (it == file_versions.end()) return std::nullopt;
  return it->second;
}

bool FakeSystem::set_app_user_model_id(const std::string& id) {
  std::lock_guard lock(mutex_);
  if (!windows_) return false;
  app_ids_.push_back(id);
  return true;
}

std::optional<platform::UiLanguageResult> FakeSystem::ui_language() const {
  std::lock_guard lock(mutex_);
  if (!windows_) return std::nullopt;
  return ui_language_answer;
}

// Unlike ui_language(), this does not depend on the claimed platform.
std::optional<std::string> FakeSystem::process_locale() const {
  std::lock_guard lock(mutex_);
  return process_locale_answer;
}

bool FakeSystem::open_url(const std::string& url) {
  std::lock_guard lock(mutex_);
  // Recorded even when the call is set to fail, so a test can see the attempt.
  urls_.push_back(url);
  return open_url_succeeds_;
}

void FakeSystem::set_open_url_succeeds(bool succeeds) {
  std::lock_guard lock(mutex_);
  open_url_succeeds_ = succeeds;
}

} // namespace fakes
