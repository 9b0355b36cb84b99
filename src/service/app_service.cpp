// StatusAgentApp members of service and settings that the main window's buttons call.
#include "app/status_agent_app.h"

#include "base/log.h"
#include "base/text.h"

namespace app {

void StatusAgentApp::show_help_contact() {
  // The contact dialog is not part of this build yet; the entries it would list are gathered already.
  int entries = 0;
  for (const char* key : {"contact_phone", "contact_whatsapp", "contact_email"}) {
    if (!base::trim(config.get(key, "")).empty()) ++entries;
  }
  base::print_line("Hinweis: Der Kontaktdialog ist in dieser Version noch nicht enthalten (" + std::to_string(entries) +
                   " Kontakte hinterlegt).");
}

void StatusAgentApp::_open_service_menu_with_pin() {
  if (ask_service_pin("menu_service", "ask_service_pin") != true) return;
  base::print_line("Hinweis: Das Service-Menü ist in dieser Version noch nicht enthalten.");
}

} // namespace app
