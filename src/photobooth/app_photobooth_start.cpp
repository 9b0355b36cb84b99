// StatusAgentApp members of the operator's start of the photobooth software from the main window.
#include "app/status_agent_app.h"

#include "base/log.h"

namespace app {

void StatusAgentApp::_open_photobooth_start_dialog() {
  base::print_line("Hinweis: Der Startdialog der Fotobox ist in dieser Version noch nicht enthalten.");
}

} // namespace app
