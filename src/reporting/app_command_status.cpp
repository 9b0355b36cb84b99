// StatusAgentApp member of the command confirmation to the status backend.
#include "app/status_agent_app.h"

#include "base/log.h"

namespace app {

void StatusAgentApp::_send_command_execution_status(const std::string& /*computer_name*/, const std::string& status,
                                                    const std::string& message) {
  // The sender comes with the remote commands; until then the confirmation is only named here.
  base::print_line("Hinweis: Die Bestätigung an den Server ist in dieser Version noch nicht enthalten (" + status +
                   ": " + message + ").");
}

} // namespace app
