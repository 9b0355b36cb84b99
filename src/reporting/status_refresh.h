// The figures of the status card that a refresh computes: the uptime text and the counts derived from
// the photobooth totals.
#pragma once

#include "base/settings_section.h"
#include "base/thread_checker.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace reporting {

/// "h:mm:ss", preceded by "d day, " / "d days, " when whole days have passed; a negative time (the
/// clock was set back) counts whole days downwards: -10 s gives "-1 day, 23:59:50".
std::string uptime_text(std::int64_t seconds);

/// A numeric setting read as a whole decimal number with optional sign and blanks; anything else is 0.
long long whole_number_setting(const base::SettingsSection& settings, std::string_view key);

/// What the refresh worker hands back to the GUI thread, in this order.
struct DynamicInfo {
  std::string network_status;
  long long prints_since_start = 0;
  long long persistent_display_count = 0;
  long long total_sessions = 0;
  long long sessions_since_start = 0;
};

/// Lets one refresh worker read the slow rows at a time and remembers a refresh asked for while it runs, so
/// that one more worker follows it and shows what changed meanwhile. `ask` and `take_follow_up` on the GUI
/// thread only (checked); `finished` on the worker, however it ends.
class RefreshWorkerTurns {
public:
  /// A refresh is asked for: true when the caller is to start a worker now; false while one runs, which is
  /// then followed by one more.
  bool ask() {
    gui_thread_.check();
    if (running_.exchange(true)) {
      wanted_ = true;
      return false;
    }
    wanted_ = false;
    return true;
  }
  /// The worker has ended. Any thread.
  void finished() { running_ = false; }
  /// At a worker's hand-back: true when a refresh was asked for while it ran and none runs now; the caller
  /// is to start the worker that follows.
  bool take_follow_up() {
    gui_thread_.check();
    if (!wanted_ || running_.exchange(true)) return false;
    wanted_ = false;
    return true;
  }

private:
  std::atomic<bool> running_{false};
  bool wanted_ = false;
  base::ThreadChecker gui_thread_;
};

/// Derives the shown counts from the totals and the baselines, none of them below 0.
DynamicInfo derive_counts(std::string network_status, long long print_total, long long session_total,
                          long long initial_print_count, long long initial_session_count, long long reset_baseline);

} // namespace reporting
