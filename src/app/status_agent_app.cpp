#include "app/status_agent_app.h"

#include <chrono>

namespace app {

StatusAgentApp::StatusAgentApp(tk::Interp& interp, platform::System& system_in, LoadTimeConstants constants_in,
                               theme::Palette colors)
    : tk(interp),
      system(system_in),
      constants(std::move(constants_in)),
      config_file(constants.CONFIG_FILE, system.is_windows() ? "\r\n" : "\n"),
      COLORS(std::move(colors)) {
  // The order of these steps is part of the contract: later steps read what earlier ones set.

  _setup_language();

  // The setup-code cache starts empty (its member initialiser) before the configuration load, which may
  // store a code it has just generated. The load's message boxes are the only ones of construction.
  config.replace(load_or_create_config());

  // No menu bar.
  tk.call({".", "configure", "-menu", ""});

  // The stop event exists from here on and is never replaced; the start time is the base of the uptime.
  start_time = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();

  // Baselines of the counts since start. The print count may consult the event log for up to 10 s; a
  // failure marks its status row only once the main window has built it.
  initial_print_count = get_print_job_count();
  initial_session_count = get_session_count();
}

base::SettingsSection::Entries StatusAgentApp::load_or_create_config() {
  ConfigLoadServices services;
  services.detect_default_photobooth_path = [this] { return _detect_default_photobooth_path(); };
  services.generate_hardware_code = [this](bool use_legacy_source) {
    return _generate_hardware_code(use_legacy_source);
  };
  ConfigLoadResult result = config_file.load(services);
  if (result.generated_code) _hardware_fingerprint.set(*result.generated_code);
  if (result.write_error) {
    tk.show_error(root, get_string("error_title"), "Fehler beim Speichern der Konfiguration: " + *result.write_error);
  } else if (result.incomplete) {
    tk.show_warning(root, get_string("config_title"), get_string("config_incomplete"));
  }
  return result.settings;
}

void StatusAgentApp::post_to_gui(std::function<void()> fn) { tk.post(std::move(fn)); }

const StatusRow* StatusAgentApp::find_label(std::string_view key) const {
  for (const auto& [row_key, row] : labels) {
    if (row_key == key) return &row;
  }
  return nullptr;
}

} // namespace app
