// NumericPinPadDialog: the modal touch dialog in which the operator types a PIN: a prompt, a masked display,
// a 4 x 3 keypad of large rounded keys (digits, clear, backspace) and a wide OK key. It only collects what
// is typed; comparing, length rules and attempt counting belong to the callers.
#pragma once

#include <optional>
#include <string>

#include "i18n/text_lookup.h"
#include "tk/interp.h"
#include "widgets/style.h"

namespace widgets {

/// The modal PIN pad. The constructor shows the dialog over `parent`, takes the input grab and returns only
/// once the dialog has been destroyed; the event loop keeps running meanwhile, so timers and work handed over
/// by other threads still run. Without `language_getter` the texts are the English ones. GUI thread only.
///
/// Widget names under the dialog window (for tests and screen tools): "prompt", "display", "keys" with the
/// keys "k0" ... "k9", "clear" and "back", and "ok".
class NumericPinPadDialog {
public:
  NumericPinPadDialog(tk::Interp& interp, const Style& style, const std::string& parent, const std::string& title_key,
                      const std::string& prompt_key, const std::string& initial_value = {},
                      i18n::TextLookup language_getter = {});

  /// Returns what was typed when the dialog was closed with OK (possibly the empty text), none when it
  /// ended any other way (its close button, or destroyed with its parent).
  const std::optional<std::string>& get_pin() const { return entered_pin_; }

  /// The hover colour of the keys, darker than the application's own hover shade: _shade_color(color, -0.2).
  static std::string _darken_color(const std::string& color);

private:
  std::optional<std::string> entered_pin_;
};

} // namespace widgets
