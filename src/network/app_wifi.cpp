// StatusAgentApp members of the Wi-Fi assistant.
#include "app/status_agent_app.h"

#include "base/log.h"

namespace app {

void StatusAgentApp::_create_wifi_instructions_dialog() {
  if (!system.is_windows()) {
    tk.show_info(root, get_string("wifi_assistant_title"), get_string("wifi_assistant_windows_only"));
    return;
  }
  base::print_line("Hinweis: Der WLAN-Assistent ist in dieser Version noch nicht enthalten.");
}

} // namespace app
