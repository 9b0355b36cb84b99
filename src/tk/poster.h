// The one way another thread reaches the GUI thread: queue a callable on its Tcl event queue and wake it.
#pragma once

#include "base/thread_checker.h"

#include <functional>
#include <mutex>

#include <tcl.h>

namespace tk {

/// Hands callables to the GUI thread's event loop. Any thread. After the interpreter is gone (or while
/// it shuts down) posts are dropped, not run.
class Poster {
public:
  /// Made on the GUI thread, with the interpreter.
  explicit Poster(Tcl_ThreadId gui_thread);
  /// Queues `fn` to run on the GUI thread, in posting order; returns false when it was dropped.
  bool post(std::function<void()> fn);
  /// Closes the gate and discards what is still queued. GUI thread only (checked).
  void close();
  bool is_open() const;
  /// True when called on the GUI thread. Any thread.
  bool on_gui_thread() const { return Tcl_GetCurrentThread() == gui_thread_; }

private:
  mutable std::mutex mutex_;
  const Tcl_ThreadId gui_thread_;
  bool open_ = true;
  /// Bound by the constructor.
  base::ThreadChecker gui_thread_checker_;
};

} // namespace tk
