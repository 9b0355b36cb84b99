// StatusAgentApp members of the reporting loop: one long-lived thread that reports the booth's state to
// the status backend, polls for a command after every report and hands each command to a thread of its
// own. The thread touches no widget; every row change and the material-warning dialog go to the GUI
// thread in the order they happen.
#include "app/status_agent_app.h"

#include "app/main_window.h"
#include "base/json_text.h"
#include "base/log.h"
#include "reporting/status_refresh.h"
#include "reporting/status_report.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <exception>

namespace app {

namespace {

constexpr std::string_view kRequestErrorPrefix = "Request Error (Status or Commands): ";

} // namespace

void StatusAgentApp::start_reporting_thread() {
  reporter.start([this] { _reporting_loop(); });
}

bool StatusAgentApp::stop_reporting_thread(std::chrono::milliseconds timeout) { return reporter.stop(timeout); }

void StatusAgentApp::_reporting_loop() {
  // The poll and every command thread carry the host name of the thread's start.
  const std::string computer_name = system.host_name();
  std::optional<std::string> reported_bad_interval;
  while (!reporter.stop_event.is_set()) {
    _report_once(computer_name);

    // The interval is read after the exchange, so a change takes effect at this wait.
    reporting::ReportInterval interval = reporting::report_interval(config);
    std::string interval_text = config.get("report_interval_seconds", "");
    if (interval.fell_back && reported_bad_interval != interval_text) {
      base::print_line("Ungültiges Berichtsintervall '" + interval_text + "': es gelten " +
                       std::to_string(reporting::DEFAULT_REPORT_INTERVAL_SECONDS) + " Sekunden.");
    }
    reported_bad_interval = interval.fell_back ? std::optional<std::string>(interval_text) : std::nullopt;
    // Waited in bounded steps: an interval beyond what one wait can express must not end the thread.
    for (long long remaining = interval.seconds; remaining > 0;) {
      long long step = std::min(remaining, reporting::MAX_WAIT_STEP_SECONDS);
      if (reporter.stop_event.wait_for(static_cast<double>(step))) break;
      remaining -= step;
    }
  }
}

void StatusAgentApp::_report_once(const std::string& computer_name) {
    try {
      background.deliver([this] { update_gui_status("status_sending", "orange"); });

      long long current_total_prints = get_print_job_count();
      long long current_total_sessions = get_session_count();
      // The consumables check comes before the report, whatever the state of the network. It sets or
      // clears the warning's flag in the step that reads the baseline, and the counts use that baseline.
      const auto [baseline, warning_step] = print_baseline.check_material_warning(current_total_prints);
      reporting::ReportCounts counts =
          reporting::derive_report_counts(current_total_prints, baseline.initial_print_count, baseline.last_reset_count,
                                          current_total_sessions, initial_session_count.load());
      if (warning_step == reporting::MaterialWarningStep::Show) {
        background.deliver([this] { _show_material_warning_dialog(); });
      }

      nlohmann::ordered_json payload = gather_data(counts.total_print_jobs, counts.print_jobs_since_start,
                                                   counts.sessions_total, counts.sessions_since_start);
      const std::string api_key = get_effective_api_key();
      payload["api_key"] = api_key;
      const std::string server_url = get_effective_server_url();

      // Transport failures of either request and a poll answer that is no JSON end the exchange alike.
      auto network_error = [&](const std::string& error) {
        base::print_line(std::string(kRequestErrorPrefix) + reporting::redact(error, api_key));
        background.deliver([this] {
          update_gui_status("status_sent_fail", "red");
          update_last_report("Network Error");
        });
      };
      const base::HttpClientSettings client_settings = http_client_settings();
      try {
      base::HttpResponse report = base::HttpClient(client_settings)
                .post_json_text(server_url, reporting::json_request_body(payload),
                                reporting::backend_request(timings.status_report_timeout.load()));
        if (report.status == 200) {
          std::string text = get_string("status_sent_ok", {reporting::local_clock_text(std::time(nullptr))});
          background.deliver([this, text] {
            update_gui_status("status_running", "green");
            update_last_report(text);
          });
        } else {
          std::string code = std::to_string(report.status);
          background.deliver([this, code] {
            update_gui_status("status_sent_fail", "red");
            update_last_report("HTTP " + code);
          });
          base::print_line("Status update error: HTTP " + code +
                           ", Response: " + reporting::redact(report.text(), api_key));
        }

        base::HttpResponse poll = base::HttpClient(client_settings)
                                      .get(reporting::command_poll_url(server_url, computer_name),
                                           reporting::backend_request(timings.command_poll_timeout.load()));
        if (poll.status == 200) {
          if (std::optional<nlohmann::ordered_json> command = reporting::command_from_poll_body(poll.body)) {
            // One worker per answer, a bounded few at once; the loop waits for none of them. A worker runs
            // its command to the end, confirmation included, whether or not the main window is still there.
            start_remote_command_worker(computer_name, std::move(*command));
          }
        } else {
          base::print_line("Fehler beim Abrufen von Befehlen: HTTP " + std::to_string(poll.status) +
                           ", Response: " + reporting::redact(poll.text(), api_key));
        }
      } catch (const base::HttpTransportError& e) {
        network_error(e.what());
      } catch (const base::JsonTextError& e) {
        network_error(e.what());
      }
    } catch (const std::exception& e) {
      // Anything else that breaks one cycle is printed; the next cycle tries again.
      base::print_line(std::string("Fehler im Statusbericht: ") + e.what());
    }
}

nlohmann::ordered_json StatusAgentApp::gather_data(long long total_print_jobs, long long prints_since_start,
                                                   long long sessions_total, long long sessions_since_start) {
  std::string computer_name = system.host_name();
  std::string network_status = get_network_status();
  auto elapsed = static_cast<std::int64_t>(base::unix_time_seconds() - start_time);
  nlohmann::ordered_json report =
      reporting::status_report_head(computer_name, network_status, reporting::uptime_text(elapsed),
                                    {total_print_jobs, prints_since_start, sessions_total, sessions_since_start});
  const photobooth::JsonValue facts = get_photobooth_status_snapshot().to_json();
  for (const auto& [key, value] : facts.items()) report[key] = value;
  return report;
}

void StatusAgentApp::_show_material_warning_dialog() {
  std::string dialog = open_photobooth_message_dialog(get_string("material_warning_message"), 0, true);
  tk.wait_window(dialog);
}

void StatusAgentApp::update_last_report(const std::string& text) {
  if (const StatusRow* row = main_window->find_label("label_last_report")) {
    tk.call({row->value_label, "configure", "-text", text});
  }
}

void StatusAgentApp::_execute_remote_command_thread(const std::string& computer_name,
                                                    const nlohmann::ordered_json& command_data) {
  _execute_remote_command(computer_name, command_data);
}

} // namespace app
