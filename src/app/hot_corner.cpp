// StatusAgentApp members of the hot corner: a ten-second hold in the top-left screen corner with the left
// button down offers to close the photobooth software, even while its kiosk covers the agent's window.
#include "app/status_agent_app.h"

#include "base/clock.h"
#include "base/log.h"
#include "widgets/modal_dialog.h"
#include "widgets/modern_button.h"

namespace app {

namespace {

constexpr int kHotCornerSize = 50;
constexpr int kPollMs = 100;
constexpr int kDialogWidth = 350;
constexpr int kDialogHeight = 150;
constexpr int kLeftMouseButton = 1; // the virtual-key code of GetAsyncKeyState
constexpr const char* kDialogName = "hot_corner_dialog";

} // namespace

void StatusAgentApp::_check_hot_corner() {
  if (!hot_corner.dialog_open()) {
    try {
      int x = tk.call_int({"winfo", "pointerx", root});
      int y = tk.call_int({"winfo", "pointery", root});
      bool is_in_corner = x < kHotCornerSize && y < kHotCornerSize;
      bool is_mouse_pressed = system.is_windows() && system.is_key_down(kLeftMouseButton).value_or(false);
      if (hot_corner.poll(is_in_corner && is_mouse_pressed, base::unix_time_seconds())) _show_close_photobooth_dialog();
    } catch (const std::exception& e) {
      base::print_line(std::string("Fehler in _check_hot_corner: ") + e.what());
      // One transient error must not switch the operator's way back off for good: the poll re-arms below.
    }
  }
  if (tk.window_exists(root)) tk.after(kPollMs, [this] { _check_hot_corner(); });
}

void StatusAgentApp::_show_close_photobooth_dialog() {
  hot_corner.set_dialog_open(true);
  try {
    // Centred on the screen, each coordinate cut toward zero; above every window, the kiosk's too.
    widgets::ModalDialog dialog(tk, style, root,
                                {.name = kDialogName,
                                 .title = get_string("hot_corner_dialog_title"),
                                 .placement = widgets::Placement::ScreenCentre,
                                 .size = widgets::Size{kDialogWidth, kDialogHeight},
                                 // Wider only when the two buttons' captions need it.
                                 .grow_to_contents = true,
                                 .transient = false,
                                 .topmost = true,
                                 .resizable = false});
    auto on_close = [this, close = dialog.closer()] {
      hot_corner.set_dialog_open(false);
      close(std::nullopt);
      schedule_photobooth_focus_restore();
    };
    dialog.on_close_request(on_close);

    std::string prompt = dialog.path() + ".prompt";
    tk.call({"label", prompt, "-text", get_string("hot_corner_dialog_prompt"), "-font", _font(12), "-background",
             COLORS.bg, "-foreground", COLORS.text});
    tk.call({"pack", prompt, "-pady", 20});
    std::string button_frame = dialog.path() + ".buttons";
    tk.call({"frame", button_frame, "-background", COLORS.bg});
    tk.call({"pack", button_frame, "-pady", 10});

    widgets::ModernButton::Options close_options;
    close_options.text = get_string("hot_corner_dialog_confirm");
    close_options.bg = COLORS.danger;
    close_options.hover_bg = _darken_color(COLORS.danger);
    close_options.command = [this, on_close] {
      _stop_photobooth_software();
      on_close();
    };
    close_options.name = "btn_close";
    close_options.width_from_caption = true;
    widgets::ModernButton btn_close(tk, style, button_frame, close_options);
    tk.call({"pack", btn_close.path(), "-side", "left", "-padx", 10});

    widgets::ModernButton::Options cancel_options;
    cancel_options.text = get_string("btn_cancel_config");
    cancel_options.bg = COLORS.text_light;
    cancel_options.hover_bg = _darken_color(COLORS.text_light);
    cancel_options.command = on_close;
    cancel_options.name = "btn_cancel";
    cancel_options.width_from_caption = true;
    widgets::ModernButton btn_cancel(tk, style, button_frame, cancel_options);
    tk.call({"pack", btn_cancel.path(), "-side", "left", "-padx", 10});

    // The question is not waited for: it stays open on its own until one of its actions closes it.
    dialog.show();
    tk.call({"focus", "-force", dialog.path()});
  } catch (...) {
    // A question that failed to build must not leave the corner switched off for good.
    hot_corner.set_dialog_open(false);
    const std::string dialog = widgets::child_path(tk, root, kDialogName, "");
    if (tk.window_exists(dialog)) tk.call({"destroy", dialog});
    throw;
  }
}

} // namespace app
