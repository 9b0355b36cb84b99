// StatusAgentApp members of captive-portal detection and the sign-in dialog.
#include "app/status_agent_app.h"

#include "base/log.h"

namespace app {

void StatusAgentApp::_open_captive_portal_dialog() {
  base::print_line("Hinweis: Die WLAN-Anmeldung ist in dieser Version noch nicht enthalten.");
}

void StatusAgentApp::maybe_start_captive_portal_probe(bool /*auto_launch*/) {
  base::print_line("Hinweis: Die Prüfung auf eine Anmeldeseite ist in dieser Version noch nicht enthalten.");
}

} // namespace app
