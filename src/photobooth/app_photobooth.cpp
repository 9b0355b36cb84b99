// StatusAgentApp members of photobooth control: locations and the print and session totals.
#include "app/status_agent_app.h"

#include "app/main_window.h"
#include "photobooth/locations.h"
#include "photobooth/print_totals.h"

namespace app {

std::string StatusAgentApp::_detect_default_photobooth_path() const {
  return photobooth::_detect_default_photobooth_path(system);
}

std::optional<std::filesystem::path> StatusAgentApp::get_photobooth_config_dir() const {
  return photobooth::get_photobooth_config_dir(config, system);
}

std::optional<std::filesystem::path> StatusAgentApp::get_photobooth_storage_dir() const {
  return photobooth::get_photobooth_storage_dir(config, system);
}

std::optional<std::filesystem::path> StatusAgentApp::get_photobooth_counters_path() const {
  return photobooth::get_photobooth_counters_path(config, system);
}

namespace {

// The event-log fall-back marks the print-total row from whatever thread counted; the change always goes
// through the event loop and lands only once the main window has built that row.
photobooth::PrintRowMarker row_marker(StatusAgentApp& app) {
  return [&app](const photobooth::PrintRowMark& mark) {
    app.background.deliver([&app, mark] {
      const StatusRow* row = app.main_window->find_label("label_persistent_prints");
      if (!row) return;
      std::string text = mark.translate ? app.get_string(mark.text) : mark.text;
      const std::string& color = app.COLORS.get(photobooth::to_string(mark.color));
      app.tk.call({row->value_label, "configure", "-text", text, "-foreground", color});
    });
  };
}

} // namespace

long long StatusAgentApp::get_print_job_count() {
  return photobooth::get_print_job_count(get_photobooth_counters_path(), system, row_marker(*this));
}

long long StatusAgentApp::get_session_count() { return photobooth::get_session_count(get_photobooth_counters_path()); }

long long StatusAgentApp::_get_print_count_from_event_log() {
  return photobooth::_get_print_count_from_event_log(system, row_marker(*this));
}

} // namespace app
