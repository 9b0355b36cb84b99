// StatusAgentApp members of status reporting: the reporting configuration and the setup code.
#include "app/status_agent_app.h"
#include "reporting/reporting_config.h"
#include "reporting/setup_code.h"

namespace app {

bool StatusAgentApp::uses_velisto_server_mode() const { return reporting::uses_velisto_server_mode(config); }

bool StatusAgentApp::has_valid_reporting_configuration() const {
  return reporting::has_valid_reporting_configuration(config);
}

std::string StatusAgentApp::get_effective_server_url() const { return reporting::get_effective_server_url(config); }

// Not const, because the fingerprint it may need comes from a non-const member. The fingerprint is
// passed as a callback, so it is obtained only if the key lookup asks for it.
std::string StatusAgentApp::get_effective_api_key() {
  return reporting::get_effective_api_key(config, [this] { return get_hardware_fingerprint(); });
}

std::string StatusAgentApp::get_effective_admin_backend_url() const {
  return reporting::get_effective_admin_backend_url(config);
}

// Reached through get_effective_api_key from the reporting loop and from command threads, so calls
// can overlap.
std::string StatusAgentApp::get_hardware_fingerprint() {
  return reporting::get_hardware_fingerprint(_hardware_fingerprint, config, system);
}

std::string StatusAgentApp::_generate_hardware_code(bool use_legacy_source) {
  return reporting::_generate_hardware_code(system, use_legacy_source);
}

} // namespace app
