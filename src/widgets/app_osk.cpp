// StatusAgentApp's start of the Windows on-screen keyboard: the service menu's "Open On-Screen Keyboard".
#include "app/status_agent_app.h"

#include "widgets/osk_launch.h"

namespace app {

void StatusAgentApp::_launch_osk() {
  gui_thread_.check();
  widgets::_launch_osk(system, widgets::osk_message_boxes(tk, root), language_getter());
}

} // namespace app
