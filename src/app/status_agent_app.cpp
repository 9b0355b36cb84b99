#include "app/status_agent_app.h"

#include "app/main_window.h"
#include "base/clock.h"
#include "base/log.h"
#include "base/text.h"
#include "service/gui/service_menu_dialog.h"
#include "theme/gui/fonts.h"
#include "theme/gui/ttk_style.h"
#include "widgets/modal_dialog.h"

namespace app {

StatusAgentApp::StatusAgentApp(tk::Interp& interp, platform::System& system_in, LoadTimeConstants constants_in,
                               theme::Palette colors)
    : tk(interp),
      system(system_in),
      constants(std::move(constants_in)),
      config_file(constants.CONFIG_FILE, system.is_windows() ? "\r\n" : "\n"),
      background(interp.poster(), root_alive_),
      style{std::move(colors)},
      COLORS(style.colors),
      service_menu_state(std::make_unique<service::ServiceMenuState>()),
      main_window(std::make_unique<MainWindowWidgets>()) {
  // The order of these steps is part of the contract: later steps read what earlier ones set.
  // Construction runs on the GUI thread: the members that are for it alone are bound to it here.
  gui_thread_.check();
  step("root");
  style.window_icon = std::string(GLOBAL_APP_ICON);

  _apply_ttk_theme();
  step("ttk_theme");
  _prepare_fonts();
  step("fonts");
  _setup_language();
  step("language");

  // The setup-code cache starts empty (its member initialiser) before the configuration load, which may
  // store a code it has just generated. The load's message boxes are the only ones of construction.
  config.replace(load_or_create_config());
  step("config");

  initialize_logo_paths();
  step("logo_paths");

  tk.call({"wm", "title", root, get_string("window_title")});
  step("window_title");
  tk.call({root, "configure", "-menu", ""});
  step("menu");
  _set_fullscreen(base::to_lower_ascii(config.get("start_fullscreen", "False")) == "true");
  step("fullscreen");
  tk.call({root, "configure", "-background", COLORS.bg});
  step("background");
  tk.call({"wm", "protocol", root, "WM_DELETE_WINDOW", tk.command([this](const tk::Interp::Args&) { on_closing(); })});
  // Background workers ask this flag, not Tk, whether the main window still exists.
  tk.on_destroyed(root, [this] { *root_alive_ = false; });
  // A dialog holding the grab stays above the window it was opened from when that window is tapped.
  widgets::keep_grab_window_on_top(tk, root);
  step("close_handler");

  // The stop event, a member of `reporter`, has existed since before this body ran and is never replaced;
  // this step takes the start time, the base of the uptime.
  start_time = base::unix_time_seconds();
  step("stop_event");

  // Baselines of the counts since start. The print count may consult the event log for up to 10 s; a
  // failure marks its status row only once the main window has built it.
  const long long print_total = get_print_job_count();
  initial_session_count = get_session_count();
  step("baselines");
  // The print baseline starts from that total with no consumables warning pending.
  print_baseline.start(print_total);
  step("material_warning_flag");

  create_widgets();
  step("widgets");
  update_static_info();
  step("static_info");
  update_dynamic_info();
  step("dynamic_info");

  hot_corner.reset();
  tk.after(100, [this] { _check_hot_corner(); });
  step("hot_corner");

  if (has_valid_reporting_configuration()) {
    start_reporting_thread();
    update_gui_status("status_running", "green");
  } else {
    update_gui_status("status_no_config", "red");
  }
  step("reporting");
}

StatusAgentApp::~StatusAgentApp() = default;

void StatusAgentApp::show_message_box(const std::string& icon, const std::string& title, const std::string& message) {
  background.on_gui(
      [this, request = tk::MessageBoxRequest{icon, "ok", title, message, root}] { tk.message_box(request); });
}

base::HttpClientSettings StatusAgentApp::http_client_settings() const {
  base::HttpClientSettings settings;
  settings.ca_bundle = base::ca_bundle_path(system.executable_path().parent_path());
  return settings;
}

ConfigLoadServices StatusAgentApp::config_load_services() {
  ConfigLoadServices services;
  services.detect_default_photobooth_path = [this] { return _detect_default_photobooth_path(); };
  services.generate_hardware_code = [this](bool use_legacy_source) {
    return _generate_hardware_code(use_legacy_source);
  };
  return services;
}

void StatusAgentApp::report_config_load(const ConfigLoadResult& result) {
  if (result.generated_code) _hardware_fingerprint.set(*result.generated_code);
  if (result.write_error) {
    tk.show_error(root, get_string("error_title"), "Fehler beim Speichern der Konfiguration: " + *result.write_error);
  } else if (result.incomplete) {
    tk.show_warning(root, get_string("config_title"), get_string("config_incomplete"));
  }
}

base::SettingsSection::Entries StatusAgentApp::load_or_create_config() {
  ConfigLoadResult result = config_file.load(config_load_services());
  report_config_load(result);
  return std::move(result.settings);
}

void StatusAgentApp::_apply_ttk_theme() { theme::_apply_ttk_theme(tk, COLORS); }

void StatusAgentApp::_prepare_fonts() { style.font_family = theme::_prepare_fonts(tk); }

std::string StatusAgentApp::_font(int size, std::string_view weight, bool italic) const {
  return style.font(size, weight, italic);
}

} // namespace app
