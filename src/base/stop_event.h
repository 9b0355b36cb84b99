// The one object that threads wait on: set once by the exit, it ends the reporting loop and every other
// wait at once. Any thread.
#pragma once

#include <condition_variable>
#include <mutex>

namespace base {

class StopEvent {
public:
  void set();
  void clear();
  bool is_set() const;
  /// Waits until the event is set or `seconds` have passed; returns whether it is set. A spurious
  /// wake-up does not shorten the wait.
  bool wait_for(double seconds) const;

private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool set_ = false;
};

} // namespace base
