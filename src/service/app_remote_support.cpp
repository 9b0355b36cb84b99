// StatusAgentApp members that start the remote-support tool.
#include "app/status_agent_app.h"

namespace app {

void StatusAgentApp::start_remote_support() { launch_remote_support(); }

std::optional<std::string> StatusAgentApp::launch_remote_support() {
  // Read as stored, at every call: blanks are a path to try, only an empty value is "not configured".
  std::string path = config.get("remote_support_path", "");
  if (path.empty()) {
    std::string message = "Remote Support Program path is not configured.";
    show_message_box("warning", get_string("error_title"), message);
    return message;
  }
  // Every call starts the tool anew; nothing tracks or stops it later.
  ProgramLaunch launch = launch_external_program(path, "Remote Support Program");
  if (!launch.process) return launch.failure;
  return std::nullopt;
}

} // namespace app
