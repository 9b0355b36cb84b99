#include "network/gui/speed_test_result_dialog.h"

#include "theme/colors.h"
#include "widgets/dialog_frame.h"
#include "widgets/modern_button.h"
#include "widgets/shapes.h"

#include <cstdio>
#include <utility>
#include <vector>

namespace network {

// A speed of 7.5 becomes "7.50 Mbit/s". snprintf writes at most 63 characters and the terminator,
// so a huge value is cut short and does not overrun the buffer.
std::string format_mbit_per_second(double speed_mbps) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", speed_mbps);
  return std::string(text) + " Mbit/s";
}

// Owned jointly by the dialog object and the window, so the buttons keep working after the caller
// has dropped the object that the constructor made.
struct InternetTestResultDialog::State {
  std::unique_ptr<widgets::ModalDialog> dialog;
  std::string path;
  SpeedTestVerdict verdict = SpeedTestVerdict::Error;
  std::string error_message;
  std::function<void()> retest;
};

InternetTestResultDialog::InternetTestResultDialog(tk::Interp& interp, const widgets::Style& style,
                                                   const std::string& parent, i18n::TextLookup language_getter,
                                                   bool success, double speed_mbps, double threshold_mbps,
                                                   std::optional<std::string> error, std::function<void()> retest) {
  const theme::Palette& colors = style.colors;
  widgets::ModalDialog::Options options;
  options.stem = "speed_test_result";
  options.title = language_getter("internet_test_title");
  options.placement = widgets::Placement::ParentOrScreenCentreFloored;
  options.window_icon = widgets::WindowIcon::Silent;
  auto dialog = std::make_unique<widgets::ModalDialog>(interp, style, parent, std::move(options));
  const std::string path = dialog->path();

  state_ = std::make_shared<State>(State{.dialog = std::move(dialog),
                                         .path = path,
                                         .verdict = speed_test_verdict(success, speed_mbps, threshold_mbps),
                                         .error_message = error.value_or(""),
                                         .retest = std::move(retest)});
  State& s = *state_;
  const SpeedTestVerdictLook look = speed_test_verdict_look(s.verdict);
  const std::string& tone = colors[look.tone];
  const std::string tone_fg = widgets::_contrasting_text(tone);

  const std::string card = widgets::BorderedCard(interp, style, path, {.margin = widgets::Size{36, 32}}).path();

  const std::string band = card + ".band";
  interp.call({"frame", band, "-background", tone, "-padx", 28, "-pady", 22});
  interp.call({"pack", band, "-fill", "x"});
  interp.call({"label", band + ".icon", "-text", std::string(look.icon), "-font", style.font(34), "-background", tone,
               "-foreground", tone_fg});
  interp.call({"pack", band + ".icon", "-anchor", "w"});
  interp.call({"label", band + ".headline", "-text", language_getter(look.headline_key), "-font",
               style.font(18, "bold"), "-background", tone, "-foreground", tone_fg, "-justify", "left"});
  interp.call({"pack", band + ".headline", "-anchor", "w", "-pady", tk::Obj::list({4, 0})});
  std::string detail;
  if (s.verdict == SpeedTestVerdict::Error) {
    detail = language_getter(look.detail_key, {s.error_message.empty() ? std::string("?") : s.error_message});
  } else {
    detail = language_getter(look.detail_key, {speed_mbps});
  }
  interp.call({"label", band + ".detail", "-text", detail, "-font", style.font(12), "-wraplength", 420, "-justify",
               "left", "-background", tone, "-foreground", tone_fg});
  interp.call({"pack", band + ".detail", "-anchor", "w", "-pady", tk::Obj::list({8, 0})});

  if (look.shows_metrics) {
    const std::string metrics = card + ".metrics";
    interp.call({"frame", metrics, "-background", colors.card_bg});
    interp.call({"pack", metrics, "-fill", "x", "-padx", 28, "-pady", tk::Obj::list({16, 6})});
    interp.call({"label", metrics + ".caption", "-text", language_getter("internet_test_speed_label"), "-font",
                 style.font(12, "bold"), "-foreground", colors.text_light, "-background", colors.card_bg});
    interp.call({"pack", metrics + ".caption", "-anchor", "w"});
    const std::string row = metrics + ".row";
    interp.call({"frame", row, "-background", colors.card_bg});
    interp.call({"pack", row, "-anchor", "w", "-pady", tk::Obj::list({4, 0})});
    interp.call({"label", row + ".speed", "-text", format_mbit_per_second(speed_mbps), "-font", style.font(28, "bold"),
                 "-foreground", colors.text, "-background", colors.card_bg});
    interp.call({"pack", row + ".speed", "-side", "left"});
    interp.call({"label", row + ".threshold", "-text", "\xE2\x89\xA5 " + format_mbit_per_second(threshold_mbps),
                 "-font", style.font(11), "-foreground", colors.text_light, "-background", colors.card_bg});
    interp.call({"pack", row + ".threshold", "-side", "left", "-padx", tk::Obj::list({16, 0})});
  }

  const std::string buttons = card + ".buttons";
  interp.call({"frame", buttons, "-background", colors.card_bg});
  interp.call({"pack", buttons, "-fill", "x", "-padx", 28, "-pady", tk::Obj::list({12, 24})});
  std::weak_ptr<State> weak = state_;
  widgets::ModernButton::Options retest_options;
  retest_options.name = "retest";
  retest_options.text = language_getter("btn_internet_test");
  retest_options.bg = colors.primary;
  retest_options.hover_bg = theme::_darken_color(colors.primary);
  retest_options.command = [weak] {
    if (auto state = weak.lock()) InternetTestResultDialog(std::move(state))._retest();
  };
  widgets::ModernButton retest_button(interp, style, buttons, std::move(retest_options));
  interp.call({"pack", retest_button.path(), "-side", "right"});
  widgets::ModernButton::Options close_options;
  close_options.name = "close";
  close_options.text = language_getter("keyboard_close");
  close_options.bg = theme::_shade_color(colors.card_bg, -0.35);
  close_options.hover_bg = theme::_shade_color(colors.card_bg, -0.45);
  close_options.command = [weak] {
    if (auto state = weak.lock()) InternetTestResultDialog(std::move(state))._close();
  };
  widgets::ModernButton close_button(interp, style, buttons, std::move(close_options));
  interp.call({"pack", close_button.path(), "-side", "right", "-padx", 10});

  // The dialog's state lives with its window; the window's own closing (its close box) ends the grab.
  interp.keep_alive_with(path, state_);
  s.dialog->show();
}

const std::string& InternetTestResultDialog::path() const { return state_->path; }
SpeedTestVerdict InternetTestResultDialog::verdict() const { return state_->verdict; }
const std::string& InternetTestResultDialog::error_message() const { return state_->error_message; }

void InternetTestResultDialog::_retest() {
  // The window's going may release the state; what runs after it is held here.
  std::function<void()> retest = state_->retest;
  state_->dialog->close();
  if (retest) retest();
}

void InternetTestResultDialog::_close() { state_->dialog->close(); }

} // namespace network
