// StatusAgentApp member that starts the remote-support tool.
#include "app/status_agent_app.h"

namespace app {

void StatusAgentApp::start_remote_support() {
  std::string path = config.get("remote_support_path", "");
  if (path.empty()) {
    show_message_box("warning", get_string("error_title"), "Remote Support Program path is not configured.");
    return;
  }
  // Every call starts the tool anew; nothing tracks or stops it later.
  _start_external_program(path, "Remote Support Program");
}

} // namespace app
