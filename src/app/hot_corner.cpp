// StatusAgentApp members of the hot corner: a ten-second hold in the top-left screen corner with the left
// button down offers to close the photobooth software, even while its kiosk covers the agent's window.
#include "app/status_agent_app.h"

#include "base/clock.h"
#include "base/log.h"


namespace app {

namespace {

constexpr int kHotCornerSize = 50;
constexpr double kHoldSeconds = 10.0;
constexpr int kPollMs = 100;
constexpr int kDialogWidth = 350;
constexpr int kDialogHeight = 150;
constexpr int kLeftMouseButton = 1; // the virtual-key code of GetAsyncKeyState

} // namespace

void StatusAgentApp::_check_hot_corner() {
  if (!hot_corner_dialog_open) {
    try {
      int x = std::stoi(tk.call({"winfo", "pointerx", root}));
      int y = std::stoi(tk.call({"winfo", "pointery", root}));
      bool is_in_corner = x < kHotCornerSize && y < kHotCornerSize;
      bool is_mouse_pressed = system.is_windows() && system.is_key_down(kLeftMouseButton).value_or(false);
      if (is_in_corner && is_mouse_pressed) {
        if (!hot_corner_start_time) hot_corner_start_time = base::unix_time_seconds();
        if (base::unix_time_seconds() - *hot_corner_start_time >= kHoldSeconds) {
          hot_corner_start_time.reset();
          _show_close_photobooth_dialog();
        }
      } else {
        hot_corner_start_time.reset();
      }
    } catch (const std::exception& e) {
      base::print_line(std::string("Fehler in _check_hot_corner: ") + e.what());
      // One transient error must not switch the operator's way back off for good: the poll re-arms below.
    }
  }
  if (tk.window_exists(root)) tk.after(kPollMs, [this] { _check_hot_corner(); });
}

void StatusAgentApp::_show_close_photobooth_dialog() {
  hot_corner_dialog_open = true;
  const std::string dialog = ".hot_corner_dialog";
  try {
    tk.call({"toplevel", dialog});
    tk.call({"wm", "title", dialog, get_string("hot_corner_dialog_title")});
    tk.call({"wm", "attributes", dialog, "-topmost", 1});
    int screen_w = std::stoi(tk.call({"winfo", "screenwidth", root}));
    int screen_h = std::stoi(tk.call({"winfo", "screenheight", root}));
    // Whole numbers toward zero, as the division of the screen size by 2 gives them.
    int x = static_cast<int>(screen_w / 2.0 - kDialogWidth / 2.0);
    int y = static_cast<int>(screen_h / 2.0 - kDialogHeight / 2.0);
    tk.call({"wm", "geometry", dialog,
             std::to_string(kDialogWidth) + "x" + std::to_string(kDialogHeight) + "+" + std::to_string(x) + "+" +
                 std::to_string(y)});
    tk.call({dialog, "configure", "-background", COLORS.bg});
    tk.call({"wm", "resizable", dialog, 0, 0});

    auto on_close = [this, dialog] {
      hot_corner_dialog_open = false;
      if (tk.window_exists(dialog)) tk.call({"destroy", dialog});
      schedule_photobooth_focus_restore();
    };
    tk.call({"wm", "protocol", dialog, "WM_DELETE_WINDOW", tk.command([on_close](const tk::Interp::Args&) { on_close(); }, dialog)});

    std::string prompt = dialog + ".prompt";
    tk.call({"label", prompt, "-text", get_string("hot_corner_dialog_prompt"), "-font", _font(12), "-background",
             COLORS.bg, "-foreground", COLORS.text});
    tk.call({"pack", prompt, "-pady", 20});
    std::string button_frame = dialog + ".buttons";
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
    widgets::ModernButton btn_close(tk, style, button_frame, close_options);
    tk.call({"pack", btn_close.path(), "-side", "left", "-padx", 10});

    widgets::ModernButton::Options cancel_options;
    cancel_options.text = get_string("btn_cancel_config");
    cancel_options.bg = COLORS.text_light;
    cancel_options.hover_bg = _darken_color(COLORS.text_light);
    cancel_options.command = on_close;
    cancel_options.name = "btn_cancel";
    widgets::ModernButton btn_cancel(tk, style, button_frame, cancel_options);
    tk.call({"pack", btn_cancel.path(), "-side", "left", "-padx", 10});

    tk.call({"grab", "set", dialog});
    tk.call({"focus", "-force", dialog});
  } catch (...) {
    // A question that failed to build must not leave the corner switched off for good.
    hot_corner_dialog_open = false;
    if (tk.window_exists(dialog)) tk.call({"destroy", dialog});
    throw;
  }
}

} // namespace app
