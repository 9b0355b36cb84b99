// StatusAgentApp member of the command confirmation to the status backend.
#include "app/status_agent_app.h"

#include "reporting/command_confirmation.h"

namespace app {

void StatusAgentApp::_send_command_execution_status(const std::string& computer_name, const std::string& status,
                                                    const std::string& message) {
  // The key is read first, then the endpoint, both at the moment of sending.
  const std::string api_key = get_effective_api_key();
  nlohmann::ordered_json body = reporting::command_execution_status(computer_name, status, message, api_key);
  reporting::post_command_confirmation(get_effective_server_url(), body, api_key, http_client_settings(),
                                       timings.command_confirmation_timeout.load());
}

} // namespace app
