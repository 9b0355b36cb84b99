// StatusAgentApp member that opens the settings dialog.
#include "app/status_agent_app.h"

#include "base/log.h"

namespace app {

void StatusAgentApp::edit_config() {
  base::print_line("Hinweis: Der Einstellungsdialog ist in dieser Version noch nicht enthalten.");
}

} // namespace app
