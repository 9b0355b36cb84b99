// StatusAgentApp members of the Wi-Fi assistant.
#include "app/status_agent_app.h"

#include "network/gui/wifi_assistant_dialog.h"

namespace app {

void StatusAgentApp::_create_wifi_instructions_dialog() {
  if (!system.is_windows()) {
    tk.show_info(root, get_string("wifi_assistant_title"), get_string("wifi_assistant_windows_only"));
    return;
  }
  network::WifiAssistantServices services;
  services.system = &system;
  services.background = background;
  services.update_dynamic_info = [this] { update_dynamic_info(); };
  services.start_captive_portal_probe = [this] { maybe_start_captive_portal_probe(true); };
  // The dialog lives with its window; the handle is not kept.
  network::WiFiAssistantDialog(tk, style, root, language_getter(), std::move(services));
}

} // namespace app
