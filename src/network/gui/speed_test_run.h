// SpeedTestRun: the main window's upload speed test while it runs and after: one test at a time, the running
// caption of its button and the last result.
#pragma once

#include "base/thread_checker.h"
#include "network/speed_test.h"
#include "tk/interp.h"

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace network {

/// One test at a time and what its button shows meanwhile. GUI thread only (checked), except running(),
/// which any thread may read.
class SpeedTestRun {
public:
  /// Marks a test as running; the caller has found none running.
  void begin() {
    gui_thread_.check();
    is_speed_test_running = true;
  }
  bool running() const { return is_speed_test_running.load(); }
  /// Ends the running test with its result.
  void finish(SpeedTestResult result) {
    gui_thread_.check();
    is_speed_test_running = false;
    last_internet_speed_test_result_ = std::move(result);
  }

  /// Keeps the button's caption for the end of the test and starts the spinner at its first character.
  void keep_caption(std::string caption) {
    gui_thread_.check();
    original_test_button_text = std::move(caption);
    spinner_index = 0;
  }
  /// The caption the button had before the test.
  const std::string& original_caption() const {
    gui_thread_.check();
    return original_test_button_text;
  }
  /// The spinner character of this tick; the next call gives the next one.
  const std::string& next_spinner_char() {
    gui_thread_.check();
    const std::string& current = spinner_chars[static_cast<std::size_t>(spinner_index)];
    spinner_index = (spinner_index + 1) % static_cast<int>(spinner_chars.size());
    return current;
  }
  /// The pending tick of the running caption, now forgotten; 0 when none.
  tk::AfterId take_spinner_timer() {
    gui_thread_.check();
    return std::exchange(spinner_after_id_, 0);
  }
  void set_spinner_timer(tk::AfterId id) {
    gui_thread_.check();
    spinner_after_id_ = id;
  }

  /// The last completed test; none before the first one of this run.
  const std::optional<SpeedTestResult>& last_internet_speed_test_result() const {
    gui_thread_.check();
    return last_internet_speed_test_result_;
  }

private:
  std::optional<SpeedTestResult> last_internet_speed_test_result_;
  std::atomic<bool> is_speed_test_running{false};
  std::string original_test_button_text;
  std::vector<std::string> spinner_chars{"?", "?", "?", "?"};
  int spinner_index = 0;
  tk::AfterId spinner_after_id_ = 0;
  base::ThreadChecker gui_thread_;
};

} // namespace network
