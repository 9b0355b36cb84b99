// The photobooth process this agent started, the path it was started from, and the start mode waiting
// for the next start. The start, the stop, the process watch and the mode setter touch them from the GUI,
// command and reporting threads: each access takes the short lock below and hands out copies, so no
// caller holds the lock across a child process, a wait or a request.
#pragma once

#include "platform/system.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace photobooth {

class TrackedPhotobooth {
public:
  /// The handle of the tracked process, or none.
  std::shared_ptr<platform::Process> photobooth_process() const {
    std::lock_guard lock(mutex_);
    return process_;
  }
  std::optional<std::filesystem::path> photobooth_process_path() const {
    std::lock_guard lock(mutex_);
    return path_;
  }
  /// The tracked handle when its process has not ended yet, else none.
  std::shared_ptr<platform::Process> alive_process() const {
    auto process = photobooth_process();
    if (process && !process->poll()) return process;
    return nullptr;
  }
  /// Tracks a process that has just started and drops the pending start mode, in one step.
  void track_started(std::shared_ptr<platform::Process> process, std::filesystem::path path) {
    std::lock_guard lock(mutex_);
    process_ = std::move(process);
    path_ = std::move(path);
    pending_mode_.reset();
  }
  /// Forgets the tracked process and its path.
  void clear() {
    std::lock_guard lock(mutex_);
    process_.reset();
    path_.reset();
  }
  /// Forgets the tracked process only when it is still `process` (a newer start keeps its own).
  void clear_if(const std::shared_ptr<platform::Process>& process) {
    std::lock_guard lock(mutex_);
    if (process_ != process) return;
    process_.reset();
    path_.reset();
  }

  /// The start mode for the next start: none, "online" or "offline".
  std::optional<std::string> pending_photobooth_mode() const {
    std::lock_guard lock(mutex_);
    return pending_mode_;
  }
  void set_pending_photobooth_mode(std::optional<std::string> mode) {
    std::lock_guard lock(mutex_);
    pending_mode_ = std::move(mode);
  }

private:
  mutable std::mutex mutex_;
  std::shared_ptr<platform::Process> process_;
  std::optional<std::filesystem::path> path_;
  std::optional<std::string> pending_mode_;
};

} // namespace photobooth
