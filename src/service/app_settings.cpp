// StatusAgentApp members of the settings dialog.
#include "app/status_agent_app.h"

#include "service/gui/service_menu_dialog.h"
#include "service/gui/settings_dialog.h"

namespace app {

// Gives the dialog its services as callbacks, so it saves through save_config_settings without
// knowing the app. They capture `this`, and `services` is moved from at the end.
void StatusAgentApp::edit_config() {
  service::SettingsDialogServices services;
  services.language_getter = language_getter();
  services.get_hardware_fingerprint = [this] { return get_hardware_fingerprint(); };
  services.save = [this](const service::SettingList& updated_config) { save_config_settings(updated_config); };
  services.after_save = [this] {
    update_dynamic_info();
    update_ui_language();
  };
  services.file_picker = service_menu_state->file_picker_hook;
  service::ConfigSettingsDialog(tk, style, root, config.entries(), std::move(services));
}

// Applies the edits to the settings section inside rewrite_settings, which also receives the live
// `config`. The callback holds `updated_config` by reference, so it must run before this method
// returns.
void StatusAgentApp::save_config_settings(const service::SettingList& updated_config) {
  config_file.rewrite_settings(
      [&updated_config](base::IniSection& settings) { service::apply_settings_save(settings, updated_config); },
      config);
}

} // namespace app
