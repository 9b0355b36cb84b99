// InternetTestResultDialog: the outcome of one upload speed test as a card with a coloured band: failed, too
// slow for online mode, or fast enough. It recommends offline or online mode, shows the measured speed
// against the threshold, and offers to run the test again or to close. Modal through its input grab; it does
// not wait for itself to close.
#pragma once

#include "i18n/text_lookup.h"
#include "network/speed_test.h"
#include "tk/interp.h"
#include "widgets/modal_dialog.h"
#include "widgets/style.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace network {

/// The speed as the metrics row writes it: two decimals, then " Mbit/s".
std::string format_mbit_per_second(double speed_mbps);

/// One open result dialog. The constructor builds it, centres it over `parent` (on the screen while the
/// parent is not mapped) and shows it; it returns at once, and the dialog lives with its window. GUI thread
/// only.
///
/// Widget names under the dialog window: "outer" with "card"; in the card "band" (labels "icon", "headline",
/// "detail"), "metrics" (only for a successful test: "caption", "row" with "speed" and "threshold") and
/// "buttons" with the ModernButtons "retest" and "close".
class InternetTestResultDialog {
public:
  /// `retest` runs after the dialog has closed itself, from the retest button.
  InternetTestResultDialog(tk::Interp& interp, const widgets::Style& style, const std::string& parent,
                           i18n::TextLookup language_getter, bool success, double speed_mbps, double threshold_mbps,
                           std::optional<std::string> error, std::function<void()> retest);

  const std::string& path() const;
  SpeedTestVerdict verdict() const;
  const std::string& error_message() const;

  /// Closes the dialog, then starts the new test.
  void _retest();
  /// Releases the grab and destroys the window.
  void _close();

private:
  struct State;
  /// Another handle to an open dialog, for its buttons.
  explicit InternetTestResultDialog(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

} // namespace network
