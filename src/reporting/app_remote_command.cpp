// StatusAgentApp member that runs one remote command record. No command is carried out in this build:
// a record is read as the dispatcher reads it and confirmed as one it does not know.
#include "app/status_agent_app.h"

#include "base/json_truth.h"
#include "base/log.h"

#include <stdexcept>

namespace app {

void StatusAgentApp::_execute_remote_command(const std::string& computer_name,
                                             const nlohmann::ordered_json& command_data) {
  // An answer that is no object carries no command record: nothing runs and nothing is confirmed.
  if (!command_data.is_object()) {
    throw std::runtime_error("Befehlsdaten sind kein Objekt: " +
                             command_data.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
  }
  auto found = command_data.find("command");
  if (found == command_data.end() || !base::json_truthy(*found)) {
    base::print_line("Received empty command.");
    _send_command_execution_status(computer_name, "error", "Empty command received.");
    return;
  }
  std::string command = found->is_string()
                            ? found->get<std::string>()
                            : found->dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  base::print_line("Befehl vom Server empfangen: " + command);
  _send_command_execution_status(computer_name, "error", "Unbekannter Befehl: " + command);
}

} // namespace app
