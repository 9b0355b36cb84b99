// StatusAgentApp members of the status card refresh: the host name once, and every 5000 ms the uptime,
// network, counters, consumables and version rows. The slow reads run on one short-lived worker at a time.
#include "app/status_agent_app.h"

#include "app/main_window.h"
#include "base/clock.h"
#include "base/log.h"
#include "reporting/status_refresh.h"

namespace app {

namespace {

constexpr int kRefreshMs = 5000;

} // namespace

void StatusAgentApp::update_static_info() {
  if (const StatusRow* row = main_window->find_label("label_hostname")) {
    tk.call({row->value_label, "configure", "-text", system.host_name()});
  }
}

void StatusAgentApp::update_dynamic_info() {
  if (!root_exists() || !tk.window_exists(root)) return;
  if (refresh_after_id_) {
    tk.after_cancel(refresh_after_id_);
    refresh_after_id_ = 0;
  }
  if (const StatusRow* row = main_window->find_label("label_uptime")) {
    auto elapsed = static_cast<std::int64_t>(base::unix_time_seconds() - start_time);
    tk.call({row->value_label, "configure", "-text", reporting::uptime_text(elapsed)});
  }
  // A worker still in flight (a slow netsh, an offline probe, an event-log query) is not joined by a
  // second one; its hand-back starts the next, which reads what changed since.
  if (refresh_turns_.ask()) start_refresh_worker();
  _update_material_info_label();
  if (const StatusRow* row = main_window->find_label("app_version")) {
    tk.call({row->value_label, "configure", "-text", std::string(APP_VERSION)});
  }
  refresh_after_id_ = tk.after(kRefreshMs, [this] {
    refresh_after_id_ = 0;
    update_dynamic_info();
  });
}

void StatusAgentApp::start_refresh_worker() {
  background.run(
      "Fehler beim Aktualisieren der Statusanzeige: ",
      [this] {
        // Cleared also when the reads throw, so that a failed worker does not stop every later refresh.
        struct Running {
          reporting::RefreshWorkerTurns& turns;
          ~Running() { turns.finished(); }
        } running{refresh_turns_};
        return _update_dynamic_info_worker();
      },
      [this](const reporting::DynamicInfo& info) {
        _update_gui_from_worker(info.network_status, info.prints_since_start, info.persistent_display_count,
                                info.total_sessions, info.sessions_since_start);
        if (refresh_turns_.take_follow_up()) start_refresh_worker();
      });
}

reporting::DynamicInfo StatusAgentApp::_update_dynamic_info_worker() {
  std::string network_status = get_network_status();
  long long print_total = get_print_job_count();
  long long session_total = get_session_count();
  const reporting::PrintBaselineSnapshot baseline = print_baseline.snapshot();
  return reporting::derive_counts(std::move(network_status), print_total, session_total, baseline.initial_print_count,
                                  initial_session_count.load(), baseline.last_reset_count);
}

void StatusAgentApp::_update_gui_from_worker(const std::string& network_status, long long prints_since_start,
                                             long long persistent_display_count, long long total_sessions,
                                             long long sessions_since_start) {
  if (!root_exists()) return;
  auto set = [this](std::string_view key, const std::string& text) {
    if (const StatusRow* row = main_window->find_label(key)) tk.call({row->value_label, "configure", "-text", text});
  };
  set("label_network", network_status);
  set("label_print_jobs", std::to_string(prints_since_start));
  set("label_persistent_prints", std::to_string(persistent_display_count));
  set("label_sessions_total", std::to_string(total_sessions));
  set("label_sessions_since_start", std::to_string(sessions_since_start));
  _update_material_info_label();
}

void StatusAgentApp::_update_material_info_label() {
  // A threshold that is not a whole number counts as 0, so the re-labelling cannot stop half-way on it.
  long long threshold = reporting::whole_number_setting(config, "material_warning_threshold");
  std::string text =
      threshold == 0 ? get_string("material_info_deactivated") : get_string("material_info_threshold", {threshold});
  if (const StatusRow* row = main_window->find_label("label_material_info")) {
    tk.call({row->value_label, "configure", "-text", text});
  }
}

} // namespace app
