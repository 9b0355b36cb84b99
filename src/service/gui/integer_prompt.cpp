/*
 * Asks for a whole number in a modal window and checks it with one parser, used both when OK is
 * pressed and on the dialog's result. The number travels as text: the confirm step closes the
 * dialog with its decimal form, run() returns that text, and it is parsed again for the caller. A
 * refused entry leaves the dialog open.
 */
#include "service/gui/integer_prompt.h"

#include "base/text.h"
#include "widgets/modal_dialog.h"
#include "widgets/modern_button.h"

#include <charconv>
#include <memory>

namespace service {

std::optional<long long> parse_prompt_integer(const std::string& text, long long minimum) {
  const std::string trimmed = base::trim(text);
  // A view into `trimmed`, which therefore has to stay unchanged until the end of the function.
  std::string_view digits = trimmed;
  // std::from_chars accepts a leading minus but no plus, so a plus is taken off first.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty() || (digits.front() == '-' && digits.size() == 1)) return std::nullopt;
  long long value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Parsing stops at the first character that is no digit, so the end must be checked too: "12a"
  // reads as 12 but leaves "a" and is refused. A number out of range comes back as an error.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  // Catches a double sign: "+-5" loses its plus above and would otherwise pass as -5. `trimmed`
  // cannot be empty here, because `digits` is not.
  if (trimmed.front() == '+' && digits.front() == '-') return std::nullopt;
  if (value < minimum) return std::nullopt;
  return value;
}

std::optional<long long> ask_integer(tk::Interp& interp, const widgets::Style& style, const std::string& parent,
                                     const IntegerPromptTexts& texts, long long initial_value, long long minimum) {
  const theme::Palette& colors = style.colors;
  widgets::ModalDialog dialog(interp, style, parent,
                              {.stem = "int_prompt",
                               .title = texts.title,
                               .window_icon = widgets::WindowIcon::Warn,
                               .icon_warning_name = "IntegerPrompt",
                               .placement = widgets::Placement::ParentCentreFloored,
                               .resizable = false});
  const std::string window = dialog.path();
  const widgets::ModalDialog::Closer close = dialog.closer();

  interp.call({"label", window + ".prompt", "-text", texts.prompt, "-font", style.font(12), "-background", colors.bg,
               "-foreground", colors.text, "-justify", "left", "-wraplength", 460});
  interp.call({"pack", window + ".prompt", "-padx", 24, "-pady", tk::Obj::list({20, 10}), "-anchor", "w"});
  const std::string entry = window + ".entry";
  interp.call({"entry", entry, "-font", style.font(14), "-width", 12, "-justify", "right", "-relief", "solid",
               "-borderwidth", 1, "-background", colors.card_bg, "-foreground", colors.text});
  interp.call({entry, "insert", 0, std::to_string(initial_value)});
  // The initial value is selected as a whole, so that typing replaces it.
  interp.call({entry, "selection", "range", 0, "end"});
  interp.call({"pack", entry, "-padx", 24, "-pady", tk::Obj::list({0, 10}), "-fill", "x"});

  // Shared by the OK button and both Enter keys. The paths, the closer and the texts are captured
  // by value; `interp` is a reference and must outlive the bindings.
  auto confirm = [&interp, entry, window, close, texts, minimum] {
    if (!interp.window_exists(entry)) return;
    std::optional<long long> value = parse_prompt_integer(interp.call({entry, "get"}), minimum);
    if (!value) {
      interp.show_warning(window, texts.title, texts.invalid);
      // The prompt may have been closed while the warning was up, so the entry is looked up again
      // before it gets the focus.
      if (interp.window_exists(entry)) interp.call({"focus", entry});
      return;
    }
    // Passes on the normalized number: an entry of " +7 " closes the dialog with "7".
    close(std::to_string(*value));
  };

  const std::string buttons = window + ".buttons";
  interp.call({"frame", buttons, "-background", colors.bg});
  interp.call({"pack", buttons, "-fill", "x", "-padx", 24, "-pady", tk::Obj::list({0, 20})});
  widgets::ModernButton cancel(interp, style, buttons,
                               {.command = [close] { close(std::nullopt); },
                                .text = texts.cancel,
                                .min_width = 120,
                                .bg = colors.danger,
                                .name = "cancel"});
  widgets::ModernButton ok(
      interp, style, buttons,
      {.command = confirm, .text = texts.ok, .min_width = 120, .bg = colors.success, .name = "ok"});
  interp.call({"pack", cancel.path(), "-side", "left"});
  interp.call({"pack", ok.path(), "-side", "right"});

  interp.bind(window, "<Return>", [confirm](const tk::Interp::Args&) { confirm(); });
  // The Enter key of the numeric keypad has a keysym of its own, which "<Return>" does not match.
  interp.bind(window, "<KP_Enter>", [confirm](const tk::Interp::Args&) { confirm(); });
  interp.bind(window, "<Escape>", [close](const tk::Interp::Args&) { close(std::nullopt); });
  // Deferred until Tk is idle; the window may be gone by then, hence the check.
  interp.after_idle([&interp, entry] {
    if (interp.window_exists(entry)) interp.call({"focus", entry});
  });

  const widgets::ModalDialog::Result result = dialog.run();
  // No result means that the prompt was dismissed by Cancel, Escape or the close box.
  if (!result) return std::nullopt;
  return parse_prompt_integer(*result, minimum);
}

} // namespace service
