// StatusAgentApp members of photobooth control: locations, the print and session totals, and the
// process watch and stop.
#include "app/status_agent_app.h"
#include "base/log.h"
#include "photobooth/locations.h"
#include "photobooth/print_totals.h"
#include "photobooth/process_watch.h"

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
    app.post_to_gui([&app, mark] {
      const StatusRow* row = app.find_label("label_persistent_prints");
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


bool StatusAgentApp::_is_photobooth_running() {
  std::shared_ptr<platform::Process> tracked;
  {
    std::lock_guard lock(state_mutex_);
    tracked = photobooth_process;
  }
  return photobooth::_is_photobooth_running(tracked, config, system);
}

void StatusAgentApp::_stop_photobooth_software() {
  if (!photobooth::_get_photobooth_path(config)) {
    base::print_line("Photobooth path not configured, cannot stop software.");
    return;
  }
  _cancel_auto_lower_request();
  // The graceful shutdown through the photobooth software's local interface and the forced stop come
  // with the photobooth control; until then only the process this agent started is ended.
  std::shared_ptr<platform::Process> tracked;
  {
    std::lock_guard lock(state_mutex_);
    tracked = photobooth_process;
  }
  if (tracked && !tracked->poll()) {
    tracked->terminate();
    tracked->wait(std::chrono::seconds(10));
  }
  if (!system.is_windows()) base::print_line("Stopping Photobooth is not supported on this OS.");
}

void StatusAgentApp::_open_photobooth_start_dialog() {
  base::print_line("Hinweis: Der Startdialog der Fotobox ist in dieser Version noch nicht enthalten.");
}

} // namespace app
