// The integer prompt: a small modal dialog that asks for one whole number (Tk's standard dialogs have
// none). A prompt text, an entry that starts with the initial value, OK and Cancel; Return is OK, Escape
// and the close box are Cancel. An entry that is no whole number of at least the minimum shows a warning
// and the prompt stays open.
#pragma once

#include "tk/interp.h"
#include "widgets/style.h"

#include <optional>
#include <string>

namespace service {

/// The texts of one prompt, already in the current language.
struct IntegerPromptTexts {
  std::string title;
  std::string prompt;
  std::string ok;
  std::string cancel;
  /// The warning shown for an entry that is refused.
  std::string invalid;
};

/// Reads `text` as a whole number of at least `minimum`: blanks around it and a sign allowed, decimal
/// digits only; none otherwise (also beyond the range of long long).
std::optional<long long> parse_prompt_integer(const std::string& text, long long minimum);

/// Shows the prompt over `parent` and returns once it has closed: the number confirmed with OK, none for
/// Cancel, Escape or the close box. GUI thread only.
///
/// Widget names under the dialog window ".int_prompt<n>": "prompt", "entry", "buttons" with "ok" and "cancel".
std::optional<long long> ask_integer(tk::Interp& interp, const widgets::Style& style, const std::string& parent,
                                     const IntegerPromptTexts& texts, long long initial_value, long long minimum);

} // namespace service
