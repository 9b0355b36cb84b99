// StatusAgentApp members of network and connectivity that the main window and the status refresh use.
#include "app/status_agent_app.h"

#include "network/network_status.h"

namespace app {

bool StatusAgentApp::_has_internet_connection(int timeout_seconds) {
  return network::_has_internet_connection(system, network::connection_targets(),
                                           std::chrono::seconds(timeout_seconds));
}

std::string StatusAgentApp::get_network_status() {
  return network::get_network_status(system, language_getter(), [this] { return _has_internet_connection(); });
}

} // namespace app
