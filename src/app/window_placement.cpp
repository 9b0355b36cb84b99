// StatusAgentApp members of the window's placement: full screen or maximised at start, and pushing the
// window behind the photobooth kiosk a moment after the software started or a question closed.
#include "app/status_agent_app.h"

#include "base/log.h"
#include "base/text.h"

namespace app {

void StatusAgentApp::_set_fullscreen(bool enable_fullscreen) {
  if (enable_fullscreen) {
    tk.call({"wm", "attributes", root, "-fullscreen", 1});
    return;
  }
  tk.call({"wm", "attributes", root, "-fullscreen", 0});
  // Tk on X11 has no "zoomed" state; it offers the maximised state as a window attribute instead.
  if (tk.call({"tk", "windowingsystem"}) == "x11") {
    tk.call({"wm", "attributes", root, "-zoomed", 1});
  } else {
    tk.call({"wm", "state", root, "zoomed"});
  }
}

bool StatusAgentApp::_is_auto_lower_enabled() const {
  try {
    return base::to_lower_ascii(config.get("auto_lower_quorvel", "True")) == "true";
  } catch (const std::exception&) {
    return true;
  }
}

void StatusAgentApp::schedule_photobooth_focus_restore(int delay_ms) {
  if (!_is_auto_lower_enabled()) return;
  if (!_is_photobooth_running()) return;
  background.on_gui([this, delay_ms] {
    if (_auto_lower_after_id) tk.after_cancel(_auto_lower_after_id);
    _auto_lower_after_id = tk.after(delay_ms, [this] { _auto_lower_main_window(); });
  });
}

void StatusAgentApp::_cancel_auto_lower_request() {
  background.on_gui([this] {
    if (!_auto_lower_after_id) return;
    tk.after_cancel(_auto_lower_after_id);
    _auto_lower_after_id = 0;
  });
}

void StatusAgentApp::_auto_lower_main_window() {
  _auto_lower_after_id = 0;
  if (!_is_auto_lower_enabled() || !_is_photobooth_running() || !tk.window_exists(root)) return;
  try {
    tk.call({"lower", root});
  } catch (const tk::TclError&) {
    // Tk could not restack the window; the Windows call below still may.
  }
  if (!system.is_windows()) return;
  try {
    // Windows orders the frame that the window manager puts around Tk's window, not Tk's inner window.
    std::string frame = tk.call({"wm", "frame", root});
    std::uintptr_t handle = static_cast<std::uintptr_t>(std::stoull(frame, nullptr, 0));
    if (!system.lower_window_to_bottom(handle)) throw std::runtime_error("SetWindowPos failed");
  } catch (const std::exception& e) {
    base::print_line(std::string("Auto-background could not move Quorvel: ") + e.what());
  }
}

} // namespace app
