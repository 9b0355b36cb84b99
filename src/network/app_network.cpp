// StatusAgentApp members of network and connectivity that the main window and the status refresh use.
#include "app/status_agent_app.h"

#include "base/log.h"
#include "network/network_status.h"

namespace app {

bool StatusAgentApp::_has_internet_connection(int timeout_seconds) {
  return network::_has_internet_connection(system, network::connection_targets(),
                                           std::chrono::seconds(timeout_seconds));
}

std::string StatusAgentApp::get_network_status() {
  return network::get_network_status(
      system, [this](std::string_view key) { return get_string(key); }, [this] { return _has_internet_connection(); });
}

void StatusAgentApp::_create_wifi_instructions_dialog() {
  if (!system.is_windows()) {
    tk.show_info(root, get_string("wifi_assistant_title"), get_string("wifi_assistant_windows_only"));
    return;
  }
  base::print_line("Hinweis: Der WLAN-Assistent ist in dieser Version noch nicht enthalten.");
}

void StatusAgentApp::_open_captive_portal_dialog() {
  base::print_line("Hinweis: Die WLAN-Anmeldung ist in dieser Version noch nicht enthalten.");
}

void StatusAgentApp::start_internet_speed_test() {
  if (is_speed_test_running) return;
  if (config.get("upload_test_url", "").empty()) {
    tk.show_warning(root, get_string("error_title"), get_string("internet_test_no_url"));
    return;
  }
  base::print_line("Hinweis: Der Upload-Test ist in dieser Version noch nicht enthalten.");
}

} // namespace app
