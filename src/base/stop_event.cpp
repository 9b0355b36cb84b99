/*
 * Guards a flag with a mutex and a condition variable: set() wakes all waiters, and the flag stays
 * set until clear().
 */
#include "base/stop_event.h"

#include <chrono>

namespace base {

void StopEvent::set() {
  {
    std::lock_guard lock(mutex_);
    set_ = true;
  }
  changed_.notify_all();
}

void StopEvent::clear() {
  std::lock_guard lock(mutex_);
  set_ = false;
}

bool StopEvent::is_set() const {
  std::lock_guard lock(mutex_);
  return set_;
}

bool StopEvent::wait_for(double seconds) const {
  std::unique_lock lock(mutex_);
  // A zero or negative time only reads the flag.
  if (seconds <= 0) return set_;
  auto duration =
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
  return changed_.wait_for(lock, duration, [this] { return set_; });
}

} // namespace base
