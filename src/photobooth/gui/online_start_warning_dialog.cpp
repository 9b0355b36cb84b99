/*
 * Shows a modal warning with one or two buttons and turns the way it was closed into a yes or no.
 * Both button commands and the window's close request end the dialog through the same closer, and
 * only the confirm button hands it a value. The constructor builds the widgets, then blocks in
 * run() and compares what comes back with that value, so anything else counts as not confirmed.
 */
#include "photobooth/gui/online_start_warning_dialog.h"

#include "theme/colors.h"
#include "widgets/dialog_frame.h"
#include "widgets/modal_dialog.h"
#include "widgets/modern_button.h"
#include "widgets/shapes.h"

#include <utility>

namespace photobooth {

namespace {

// Passed to the closer and compared with the result of run(); both places must use this constant.
// The button's widget name is spelled the same but plays no part in the comparison.
constexpr const char* kConfirmed = "confirm";

} // namespace

OnlineModeStartWarningDialog::OnlineModeStartWarningDialog(tk::Interp& interp, const widgets::Style& style,
                                                           const std::string& parent, i18n::TextLookup language_getter,
                                                           std::string title_key, std::string message_key,
                                                           bool confirmable)
    : confirmable_(confirmable) {
  const theme::Palette& colors = style.colors;
  const std::string title = language_getter(title_key);

  widgets::ModalDialog::Options options;
  options.stem = "online_start_warning";
  options.title = title;
  options.placement = widgets::Placement::ParentOrScreenCentreFloored;
  options.window_icon = widgets::WindowIcon::Silent;
  widgets::ModalDialog dialog(interp, style, parent, std::move(options));
  path_ = dialog.path();
  const widgets::ModalDialog::Closer closer = dialog.closer();
  auto cancel = [closer] { closer(std::nullopt); };
  auto confirm = [closer] { closer(kConfirmed); };
  // Closing the window by the window manager takes the same path as the cancel button and gives no
  // value.
  dialog.on_close_request(cancel);

  const std::string card = widgets::BorderedCard(interp, style, path_, {.margin = widgets::Size{34, 30}}).path();

  const std::string hero = card + ".hero";
  interp.call({"frame", hero, "-background", colors.warning, "-padx", 24, "-pady", 18});
  interp.call({"pack", hero, "-side", "top", "-fill", "x"});
  interp.call({"label", hero + ".headline", "-text", title, "-font", style.font(16, "bold"), "-background",
               colors.warning, "-foreground", widgets::_contrasting_text(colors.warning), "-anchor", "w", "-justify",
               "left"});
  interp.call({"pack", hero + ".headline", "-fill", "x"});

  interp.call({"label", card + ".message", "-text", language_getter(message_key), "-font", style.font(12),
               "-background", colors.card_bg, "-foreground", colors.text, "-wraplength", 500, "-anchor", "w",
               "-justify", "left"});
  interp.call({"pack", card + ".message", "-fill", "x", "-padx", 24, "-pady", tk::Obj::list({22, 18})});

  const std::string buttons = card + ".buttons";
  interp.call({"frame", buttons, "-background", colors.card_bg});
  interp.call({"pack", buttons, "-fill", "x", "-padx", 24, "-pady", tk::Obj::list({0, 24})});

  widgets::ModernButton::Options first;
  first.name = "cancel";
  // Without a choice to make, this single button stays and only its caption changes from aborting
  // the start to closing; its command is the same.
  first.text = language_getter(confirmable ? "btn_abort_start" : "keyboard_close");
  first.command = cancel;
  first.bg = colors.text_light;
  first.hover_bg = theme::_darken_color(colors.text_light);
  first.min_width = 190;
  first.anchor = "center";
  widgets::ModernButton cancel_button(interp, style, buttons, std::move(first));
  interp.call({"pack", cancel_button.path(), "-side", "left", "-padx", tk::Obj::list({0, 10})});
  // When this block is skipped, no button can deliver kConfirmed, so the result stays false.
  if (confirmable) {
    widgets::ModernButton::Options second;
    second.name = "confirm";
    second.text = language_getter("btn_start_anyway");
    second.command = confirm;
    second.bg = colors.success;
    second.hover_bg = theme::_darken_color(colors.success);
    second.min_width = 190;
    second.anchor = "center";
    widgets::ModernButton confirm_button(interp, style, buttons, std::move(second));
    interp.call({"pack", confirm_button.path(), "-side", "right", "-padx", tk::Obj::list({10, 0})});
  }

  // Blocks until the dialog has closed, so the widgets must be complete by this point. An empty
  // optional never equals one that holds a value, so cancelling gives false.
  result_ = dialog.run() == std::optional<std::string>(kConfirmed);
}

} // namespace photobooth
