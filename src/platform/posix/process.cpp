// Child processes on POSIX systems: fork and exec, the standard handles set up in between, a failed exec
// reported back through a close-on-exec pipe, and each child leading a process group of its own so that
// a time-out ends everything it started.
#include "platform/posix/internal.h"

#include "base/text.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

void close_fd(int& fd) {
  if (fd >= 0) {
    ::close(fd);
    fd = -1;
  }
}

struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
      throw ProcessError(ProcessError::Kind::StartFailed, "pipe: " + base::errno_text(errno));
    read = fds[0];
    write = fds[1];
  }
  ~Pipe() {
    close_fd(read);
    close_fd(write);
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
};

struct ChildSetup {
  std::optional<fs::path> working_dir;
  int stdout_fd = -1; // -1: /dev/null
  int stderr_fd = -1;
  bool own_session = false; // setsid: new session and process group, no controlling terminal
  bool own_group = true;    // setpgid: so a time-out can end the whole tree
  /// Variables set for the child on top of ours; empty: the child gets our environment as it is.
  std::vector<std::pair<std::string, std::string>> environment;
};

/// This process's environment with `overrides` set on top, as "NAME=value" entries.
std::vector<std::string> environment_with(const std::vector<std::pair<std::string, std::string>>& overrides) {
  std::vector<std::string> entries;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view text(*entry);
    std::string_view name = text.substr(0, text.find('='));
    bool replaced = false;
    for (const auto& [override_name, value] : overrides) replaced = replaced || name == override_name;
    if (!replaced) entries.emplace_back(text);
  }
  for (const auto& [name, value] : overrides) entries.push_back(name + "=" + value);
  return entries;
}

// Forks and executes argv. Reports a failed exec back through a close-on-exec pipe, so that "not found"
// is a ProcessError of its own kind rather than an exit status.
pid_t spawn(const std::vector<std::string>& argv, const ChildSetup& setup) {
  if (argv.empty() || argv.front().empty()) throw ProcessError(ProcessError::Kind::NotFound, "no program given");

  // Everything the child needs is prepared before fork: after fork only async-signal-safe calls are made.
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::string cwd = setup.working_dir ? setup.working_dir->string() : std::string();
  std::vector<std::string> env_entries;
  std::vector<char*> envp;
  if (!setup.environment.empty()) {
    env_entries = environment_with(setup.environment);
    for (auto& entry : env_entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
  }

  Pipe status;
  pid_t pid = ::fork();
  if (pid < 0) throw ProcessError(ProcessError::Kind::StartFailed, "fork: " + base::errno_text(errno));
  if (pid == 0) {
    if (setup.own_session) {
      ::setsid();
    } else if (setup.own_group) {
      ::setpgid(0, 0);
    }
    int devnull = ::open("/dev/null", O_RDWR);
    ::dup2(devnull, STDIN_FILENO);
    ::dup2(setup.stdout_fd >= 0 ? setup.stdout_fd : devnull, STDOUT_FILENO);
    ::dup2(setup.stderr_fd >= 0 ? setup.stderr_fd : devnull, STDERR_FILENO);
    // Signals the agent ignores stay ignored across exec; give the child the defaults.
    ::signal(SIGPIPE, SIG_DFL);
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) {
      int err = errno;
      (void)!::write(status.write, &err, sizeof err);
      ::_exit(127);
    }
    if (envp.empty()) {
      ::execvp(args[0], args.data());
    } else {
      ::execvpe(args[0], args.data(), envp.data());
    }
    int err = errno;
    (void)!::write(status.write, &err, sizeof err);
    ::_exit(127);
  }
  if (setup.own_group && !setup.own_session) ::setpgid(pid, pid); // no race with the child's own call
  close_fd(status.write);
  int child_errno = 0;
  ssize_t n;
  do {
    n = ::read(status.read, &child_errno, sizeof child_errno);
  } while (n < 0 && errno == EINTR);
  if (n == static_cast<ssize_t>(sizeof child_errno)) {
    int ignored;
    ::waitpid(pid, &ignored, 0);
    auto kind = (child_errno == ENOENT || child_errno == ENOTDIR) ? ProcessError::Kind::NotFound
                                                                  : ProcessError::Kind::StartFailed;
    throw ProcessError(kind, argv.front() + ": " + base::errno_text(child_errno));
  }
  return pid;
}

int exit_code_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

std::string decode(std::string_view bytes, Decoding decoding) {
  // The OEM and ANSI code pages are Windows notions; POSIX systems speak the locale's encoding, UTF-8.
  return decoding == Decoding::CodePage850 ? decode_cp850(bytes) : decode_utf8_lossy(bytes);
}

RunResult run_and_capture(const std::vector<std::string>& argv, const RunOptions& options) {
  std::optional<Pipe> out;
  std::optional<Pipe> err;
  if (options.capture_stdout) out.emplace();
  if (options.capture_stderr) err.emplace();

  ChildSetup setup;
  setup.working_dir = options.working_dir;
  setup.stdout_fd = out ? out->write : -1;
  setup.stderr_fd = err ? err->write : -1;
  setup.environment = options.environment;
  pid_t pid = spawn(argv, setup);
  if (out) close_fd(out->write);
  if (err) close_fd(err->write);

  std::string out_bytes;
  std::string err_bytes;
  std::optional<Clock::time_point> deadline;
  if (options.timeout) deadline = Clock::now() + *options.timeout;

  bool timed_out = false;
  int open_fds = (out ? 1 : 0) + (err ? 1 : 0);
  char buffer[8192];
  while (open_fds > 0) {
    pollfd fds[2];
    int count = 0;
    if (out && out->read >= 0) fds[count++] = {out->read, POLLIN, 0};
    if (err && err->read >= 0) fds[count++] = {err->read, POLLIN, 0};
    int wait_ms = -1;
    if (deadline) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
      if (left <= 0) {
        timed_out = true;
        break;
      }
      wait_ms = static_cast<int>(std::min<long long>(left, 1000));
    }
    int ready = ::poll(fds, count, wait_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < count; ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (out && fds[i].fd == out->read ? out_bytes : err_bytes).append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        if (out && fds[i].fd == out->read) {
          close_fd(out->read);
        } else {
          close_fd(err->read);
        }
        --open_fds;
      }
    }
  }

  int status = 0;
  if (!timed_out) {
    // Both pipes are closed; the child may still run (it closed its outputs). Wait within the deadline.
    while (true) {
      pid_t done = ::waitpid(pid, &status, deadline ? WNOHANG : 0);
      if (done == pid) break;
      if (done < 0 && errno != EINTR) break;
      if (deadline && Clock::now() >= *deadline) {
        timed_out = true;
        break;
      }
      if (deadline) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  if (timed_out) {
    // The child leads its own process group: end it together with everything it started.
    ::kill(-pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    throw ProcessError(ProcessError::Kind::TimedOut,
                       argv.front() + ": no answer within " + std::to_string(options.timeout->count()) + " ms");
  }

  RunResult result;
  result.exit_code = exit_code_of(status);
  result.out = decode(out_bytes, options.decoding);
  result.err = decode(err_bytes, options.decoding);
  return result;
}

// Children whose handle went away before they were reaped (the browser of open_url, a program started and
// not tracked): waited for in the background, so that none stays a zombie for the rest of the agent's life.
// Only these pids are waited for, never a child that a handle or a run waits for itself. One thread at
// most, and only while such children are left.
class Reaper {
public:
  static Reaper& instance() {
    static Reaper* reaper = new Reaper; // never destroyed: its thread may still run at exit
    return *reaper;
  }

  void adopt(pid_t pid) {
    std::lock_guard lock(mutex_);
    pids_.push_back(pid);
    if (running_) return;
    std::thread([this] { run(); }).detach();
    running_ = true;
  }

private:
  static constexpr std::chrono::milliseconds kInterval{200};

  void run() {
    std::unique_lock lock(mutex_);
    while (true) {
      std::erase_if(pids_, [](pid_t pid) {
        int status = 0;
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        return done == pid || (done < 0 && errno == ECHILD);
      });
      if (pids_.empty()) {
        running_ = false;
        return;
      }
      lock.unlock();
      std::this_thread::sleep_for(kInterval);
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::vector<pid_t> pids_;
  bool running_ = false;
};

class PosixProcess : public Process {
public:
  explicit PosixProcess(pid_t pid) : pid_(pid) {}
  // A child that still runs when its handle goes is left to the reaper, which reaps it once it ends.
  ~PosixProcess() override {
    if (reap(WNOHANG)) return;
    try {
      Reaper::instance().adopt(pid_);
    } catch (const std::exception&) {
      // No memory or no thread left: the child stays a zombie until the agent ends.
    }
  }

  std::int64_t pid() const override { return pid_; }

  std::optional<int> poll() override {
    std::lock_guard lock(mutex_);
    return reap(WNOHANG);
  }

  std::optional<int> wait(std::chrono::milliseconds timeout) override {
    auto deadline = Clock::now() + timeout;
    while (true) {
      if (auto code = poll()) return code;
      if (Clock::now() >= deadline) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  void terminate() override { signal(SIGTERM); }
  void kill() override { signal(SIGKILL); }

private:
  void signal(int sig) {
    std::lock_guard lock(mutex_);
    if (!exit_code_) ::kill(pid_, sig);
  }

  std::optional<int> reap(int flags) {
    if (exit_code_) return exit_code_;
    int status = 0;
    pid_t done = ::waitpid(pid_, &status, flags);
    if (done == pid_) {
      exit_code_ = exit_code_of(status);
    } else if (done < 0 && errno == ECHILD) {
      exit_code_ = -1; // reaped elsewhere; it has ended
    }
    return exit_code_;
  }

  std::mutex mutex_;
  pid_t pid_;
  std::optional<int> exit_code_;
};

} // namespace

// ----------------------------------------------------------------------------------------------------
// PosixSystem: running and starting programs

RunResult PosixSystem::run(const std::vector<std::string>& argv, const RunOptions& options) {
  return run_and_capture(argv, options);
}

RunResult PosixSystem::run_shell(const std::string& command_line, const RunOptions& options) {
  return run_and_capture({"/bin/sh", "-c", command_line}, options);
}

std::unique_ptr<Process> PosixSystem::start(const std::vector<std::string>& argv, const StartOptions& options) {
  int log_fd = -1;
  if (options.log_file) {
    log_fd = ::open(options.log_file->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (log_fd < 0) {
      // Taken before the message is built: building it may set another error number.
      const int error = errno;
      throw ProcessError(ProcessError::Kind::StartFailed,
                         "cannot open log file " + options.log_file->string() + ": " + base::errno_text(error));
    }
  }
  ChildSetup setup;
  setup.working_dir = options.working_dir;
  setup.stdout_fd = log_fd;
  setup.stderr_fd = log_fd;
  setup.own_session = options.detached;
  setup.own_group = options.new_process_group;
  try {
    pid_t pid = spawn(argv, setup);
    close_fd(log_fd);
    return std::make_unique<PosixProcess>(pid);
  } catch (...) {
    close_fd(log_fd);
    throw;
  }
}

} // namespace platform
