// StatusAgentApp member of the PIN-guarded exit.
#include "app/status_agent_app.h"

#include "widgets/pin_pad_dialog.h"

namespace app {

void StatusAgentApp::on_closing(bool force_exit) {
  if (!force_exit) {
    widgets::NumericPinPadDialog pad(tk, style, root, "confirm_exit_title", "confirm_exit_prompt", "",
                                     [this](const std::string& key) { return get_string(key); });
    const std::optional<std::string>& entry = pad.get_pin();
    if (!entry) return;
    if (*entry != config.get("service_pin", "")) {
      tk.show_error(root, get_string("pin_incorrect_title"), get_string("pin_incorrect_msg"));
      return;
    }
  }
  // The reporting thread, once it exists, is stopped here: the stop event is set and it is given at most
  // 5 seconds (2 from the service menu) to end.
  stop_event.set();
  tk.call({"destroy", root});
}

} // namespace app
