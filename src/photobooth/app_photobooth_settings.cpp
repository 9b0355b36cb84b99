// StatusAgentApp members of photobooth control that change the photobooth's own records: the counter
// resets and, for the event link, the settings handed to its interface or written into its files.
#include "app/status_agent_app.h"
#include "base/log.h"
#include "photobooth/counter_reset.h"
#include "photobooth/event_link.h"
#include "photobooth/pin_record.h"

#include <string>

namespace app {

// Goes through on_gui instead of calling update_dynamic_info directly, so a reset running on
// another thread leaves the widgets to the GUI thread.
void StatusAgentApp::request_status_refresh() {
  background.on_gui([this] { update_dynamic_info(); });
}

std::string StatusAgentApp::reset_print_counter_state(std::optional<long long> material_threshold) {
  if (auto counters_path = get_photobooth_counters_path()) {
    photobooth::reset_counter_member(*counters_path, "prints", photobooth::json_line_end(system));
  } else {
    base::print_line(
        "Warnung: Pfad zu counters.json konnte nicht ermittelt werden. Druckzähler wird nur intern "
        "zurückgesetzt.");
  }

  // The total read now is the new base: the shown total and the since-start count restart from it, and
  // with a threshold the consumables warning counts from it too. One step, so that no report cycle reads
  // the new threshold against the old base.
  const long long total = get_print_job_count();
  const std::optional<long long> threshold = photobooth::normalized_material_threshold(material_threshold);
  print_baseline.rebase(total, threshold);
  const std::string result = threshold ? get_string("material_counter_reset_success", {*threshold})
                                       : get_string("material_counter_not_changed");

  config_file.write_settings(
      {{"last_reset_eventlog_print_count", std::to_string(total)},
       {"material_warning_threshold", config.get("material_warning_threshold", "0")},
       {"last_material_warning_check_print_count", config.get("last_material_warning_check_print_count", "0")}},
      config, {"photobooth_image_folder"});
  request_status_refresh();
  return result;
}

// Unlike the print reset, this one saves nothing to the config file: the session base lives in
// initial_session_count alone.
void StatusAgentApp::reset_session_counter_state() {
  if (auto counters_path = get_photobooth_counters_path()) {
    photobooth::reset_counter_member(*counters_path, "sessions", photobooth::json_line_end(system));
  } else {
    base::print_line(
        "Warnung: Pfad zu counters.json konnte nicht ermittelt werden. Session-Zähler wird nur intern "
        "zurückgesetzt.");
  }
  // Read after the file was reset, so the base matches what the next count will return.
  initial_session_count = get_session_count();
  request_status_refresh();
}

photobooth::JsonValue StatusAgentApp::_build_quick_settings_pin_record(
    std::string_view pin_value, const std::optional<photobooth::JsonValue>& existing_admin_config) const {
  return photobooth::_build_quick_settings_pin_record(pin_value, existing_admin_config);
}

// The files route of apply_event_link_settings. The config folder may be none, and that case is
// left to the function called.
void StatusAgentApp::_apply_event_link_settings_to_files(std::string_view event_code,
                                                         std::string_view quick_settings_pin, bool apply_event_code,
                                                         bool apply_quick_settings_pin) const {
  photobooth::_apply_event_link_settings_to_files(get_photobooth_config_dir(), event_code, quick_settings_pin,
                                                  apply_event_code, apply_quick_settings_pin,
                                                  photobooth::json_line_end(system));
}

// The backend route. A false result is what sends apply_event_link_settings on to the files, so it
// stands for "not applied" whatever the reason.
bool StatusAgentApp::_apply_event_link_settings_via_backend(const std::string& event_code,
                                                            const std::string& quick_settings_pin,
                                                            bool apply_event_code, bool apply_quick_settings_pin) {
  return photobooth::_apply_event_link_settings_via_backend(
      config, http_client_settings(), event_code, quick_settings_pin, apply_event_code, apply_quick_settings_pin);
}

// Takes raw JSON values because the function called decides what counts as true and what counts as
// a missing text. The two routes capture this and are used during the call only.
photobooth::EventLinkResult StatusAgentApp::apply_event_link_settings(
    const nlohmann::ordered_json& event_code, const nlohmann::ordered_json& quick_settings_pin,
    const nlohmann::ordered_json& apply_event_code, const nlohmann::ordered_json& apply_quick_settings_pin) {
  photobooth::EventLinkRoutes routes;
  routes.backend = [this](const std::string& code, const std::string& pin, bool apply_code, bool apply_pin) {
    return _apply_event_link_settings_via_backend(code, pin, apply_code, apply_pin);
  };
  // Returns nothing: the files route reports failure by exception, not by a result as the backend
  // route does.
  routes.files = [this](const std::string& code, const std::string& pin, bool apply_code, bool apply_pin) {
    _apply_event_link_settings_to_files(code, pin, apply_code, apply_pin);
  };
  return photobooth::apply_event_link_settings(event_code, quick_settings_pin, apply_event_code,
                                               apply_quick_settings_pin, language_getter(), routes);
}

} // namespace app
