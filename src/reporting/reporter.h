// Reporter: the reporting thread, its stop event and its done signal.
#pragma once

#include "base/stop_event.h"

#include <chrono>
#include <functional>
#include <thread>

namespace reporting {

/// The one long-lived reporting thread. start() and stop() run on the GUI thread (construction and the
/// exit); `stop_event` may be set and waited on from any thread, and ends every wait of the reporting loop
/// and of the watches that run beside it. Like the application, it is never destroyed while the process
/// runs: a thread left to the end of the process still signals its end here.
class Reporter {
public:
  /// Set by the exit; every wait of the reporting thread and its watches ends at it.
  base::StopEvent stop_event;

  /// Clears the stop event and runs `body` on the reporting thread; what escapes `body` is printed.
  void start(std::function<void()> body);
  /// Sets the stop event and gives the reporting thread `timeout` to end; a thread still busy with an
  /// exchange is left to the end of the process. Returns whether it ended; true when none was started.
  bool stop(std::chrono::milliseconds timeout);
  /// A thread was started and neither joined nor left to the end of the process.
  bool has_thread() const { return reporting_thread.joinable(); }

private:
  std::thread reporting_thread;
  /// Set by the reporting thread as its last step.
  base::StopEvent reporting_thread_finished;
};

} // namespace reporting
