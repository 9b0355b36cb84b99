// StatusAgentApp members of the service menu's gate and the contact dialog, which the main window's buttons
// call.
#include "app/status_agent_app.h"

#include "service/contact_entries.h"
#include "service/gui/contact_dialog.h"
#include "service/gui/service_menu_dialog.h"

namespace app {

void StatusAgentApp::show_help_contact() {
  service::ContactInfoDialog(tk, style, root, language_getter(),
                             service::collect_contact_entries(config, language_getter()));
}

void StatusAgentApp::_open_service_menu_with_pin() {
  if (ask_service_pin("menu_service", "ask_service_pin") != true) return;
  auto menu_path = std::make_shared<std::string>();
  service::ServiceMenuState& state = *service_menu_state;
  state.service_menu = service::ServiceMenuDialog(tk, style, root, language_getter(), service_menu_tables(menu_path));
  *menu_path = state.service_menu->path();
  state.service_menu_dialog = state.service_menu->path();
  // The menu is up: the check's boxes, if any, belong to it.
  check_for_software_updates(false);
}

void StatusAgentApp::update_service_menu_language() {
  std::optional<service::ServiceMenuDialog>& menu = service_menu_state->service_menu;
  if (menu && tk.window_exists(menu->path())) menu->update_ui_language();
}

} // namespace app
