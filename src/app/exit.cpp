// StatusAgentApp member of the PIN-guarded exit.
#include "app/status_agent_app.h"

#include "widgets/pin_pad_dialog.h"

namespace app {

std::optional<bool> StatusAgentApp::ask_service_pin(const std::string& title_key, const std::string& prompt_key) {
  widgets::NumericPinPadDialog pad(tk, style, root, title_key, prompt_key, "", language_getter());
  const std::optional<std::string>& entry = pad.get_pin();
  if (!entry) return std::nullopt;
  // Texts are compared as stored and entered: no trimming, no numbers, no length rule.
  if (*entry == config.get("service_pin", "")) return true;
  tk.show_error(root, get_string("pin_incorrect_title"), get_string("pin_incorrect_msg"));
  return false;
}

void StatusAgentApp::on_closing(bool force_exit) {
  if (!force_exit && ask_service_pin("confirm_exit_title", "confirm_exit_prompt") != true) return;
  // Ends every wait on the stop event; the reporting thread is given at most 5 seconds (2 from the service
  // menu) to finish an exchange in progress, and is otherwise left to the end of the process.
  reporter.stop_event.set();
  if (reporter.has_thread()) stop_reporting_thread(force_exit ? std::chrono::seconds(2) : std::chrono::seconds(5));
  tk.call({"destroy", root});
}

} // namespace app
