// HotCorner: the state of the hot corner, the hold of the top-left screen corner that offers to close the
// photobooth software.
#pragma once

#include "base/thread_checker.h"

#include <optional>

namespace app {

/// The hold under way and whether the question it led to is open. GUI thread only (checked).
class HotCorner {
public:
  /// How long the corner must be held, in seconds.
  static constexpr double HOLD_SECONDS = 10.0;

  /// One poll at `now` (seconds): whether the corner is held with the button down. True once a hold has lasted
  /// HOLD_SECONDS; the next hold starts from nothing.
  bool poll(bool held, double now) {
    gui_thread_.check();
    if (!held) {
      hot_corner_start_time.reset();
      return false;
    }
    if (!hot_corner_start_time) hot_corner_start_time = now;
    if (now - *hot_corner_start_time < HOLD_SECONDS) return false;
    hot_corner_start_time.reset();
    return true;
  }
  /// Forgets the hold under way and the open question (construction).
  void reset() {
    gui_thread_.check();
    hot_corner_start_time.reset();
    hot_corner_dialog_open = false;
  }
  /// The question is open: the corner is not polled meanwhile.
  bool dialog_open() const {
    gui_thread_.check();
    return hot_corner_dialog_open;
  }
  void set_dialog_open(bool open) {
    gui_thread_.check();
    hot_corner_dialog_open = open;
  }

private:
  std::optional<double> hot_corner_start_time;
  bool hot_corner_dialog_open = false;
  base::ThreadChecker gui_thread_;
};

} // namespace app
