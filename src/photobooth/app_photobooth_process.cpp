// StatusAgentApp members of the photobooth software's life: the start mode, the start through the
// program starter with its early-exit watch, the process watch, the local interface and the stop.
#include "app/status_agent_app.h"

#include "base/clock.h"
#include "base/log.h"
#include "base/path_text.h"
#include "base/text.h"
#include "photobooth/launch_command.h"
#include "photobooth/local_interface.h"
#include "photobooth/process_watch.h"
#include "photobooth/program_starter.h"
#include "photobooth/stop.h"
#include "widgets/message_box_text.h"

#include <thread>

namespace app {

// Only remembers the mode; nothing starts here. start_photobooth_software picks it up when it is
// called without a mode of its own. An unknown name shows an error box and leaves the pending mode
// as it was.
bool StatusAgentApp::configure_photobooth_mode(std::string_view mode_name) {
  if (auto mode = photobooth::normalize_photobooth_mode(mode_name)) {
    photobooth_state.set_pending_photobooth_mode(*mode);
    return true;
  }
  show_message_box("error", get_string("error_title"), "Ungueltiger Startmodus: " + std::string(mode_name));
  return false;
}

// An empty result means success; a text is the reason for the failure, and the operator has
// already seen it in a message box.
std::optional<std::string> StatusAgentApp::start_photobooth_software(std::optional<std::string> mode_name) {
  std::string path = config.get("photobooth_path", "");
  if (path.empty()) {
    std::string message = get_string("program_not_found") + ": Photobooth path not configured.";
    show_message_box("warning", get_string("error_title"), message);
    return message;
  }
  // A mode given by the caller wins over the pending one, and an empty text counts as not given.
  // With "offline" pending, a call with "" uses "offline", while a call without any mode and
  // nothing pending ends up with an empty text.
  std::string mode = mode_name && !mode_name->empty()
                         ? *mode_name
                         : photobooth_state.pending_photobooth_mode().value_or(std::string());
  // Trimmed and lowered before the switches are chosen, so " Online " and "online" lead to the
  // same ones.
  mode = base::to_lower_ascii(base::trim(mode));
  ProgramLaunch launch = launch_external_program(path, "Photobooth Software", photobooth::start_switches(mode));
  // No second message box here: launch_external_program has shown this failure already.
  if (!launch.process) return launch.failure;
  // Recorded only once a process exists, so a failed start leaves the tracked process alone. The
  // running check and the stop both work from this state.
  photobooth_state.track_started(launch.process, base::path_from_utf8(path));
  schedule_photobooth_focus_restore(2000);
  return std::nullopt;
}

// Drops the failure text; callers of this form see a failed start as a null pointer, after the
// error box.
std::shared_ptr<platform::Process> StatusAgentApp::_start_external_program(std::string_view program_path,
                                                                           std::string_view program_name_display,
                                                                           const std::vector<std::string>& extra_args) {
  return launch_external_program(program_path, program_name_display, extra_args).process;
}

// Turns the three possible outcomes of the starter into one pair: a process with an empty text, or
// a null process with the text that was shown.
ProgramLaunch StatusAgentApp::launch_external_program(std::string_view program_path,
                                                      std::string_view program_name_display,
                                                      const std::vector<std::string>& extra_args) {
  photobooth::ProgramStart outcome =
      photobooth::start_external_program(program_path, extra_args, config, system, base::unix_time_seconds());
  auto fail = [this](std::string message) {
    show_message_box("error", get_string("error_title"), message);
    return ProgramLaunch{nullptr, std::move(message)};
  };
  if (auto* missing = std::get_if<photobooth::ProgramNotFound>(&outcome)) {
    return fail(get_string("program_not_found") + ": " + missing->path);
  }
  if (auto* failed = std::get_if<photobooth::ProgramStartFailed>(&outcome)) {
    return fail(get_string("process_start_error", {program_name_display, failed->error}));
  }
  // The two failures have returned by now, so this alternative is the one left. A further outcome
  // added to the variant needs its own branch above, or std::get throws here.
  auto& started = std::get<photobooth::StartedProgram>(outcome);
  // The early-exit watch needs a log to quote from; a program started without one is not watched.
  if (started.log_path) {
    _monitor_external_program_start(started.process, std::string(program_name_display), *started.log_path);
  }
  return ProgramLaunch{started.process, {}};
}

void StatusAgentApp::_monitor_external_program_start(std::shared_ptr<platform::Process> process,
                                                     std::string program_name_display, std::filesystem::path log_path) {
  struct EarlyExit {
    int exit_code;
    std::string excerpt;
  };
  // The worker holds only the process and the log; the texts are looked up on the GUI thread.
  background.run(
      "Fehler beim Beobachten des Programmstarts: ",
      [process, log_path = std::move(log_path), delay = timings.early_exit_watch_delay]() -> std::optional<EarlyExit> {
        std::this_thread::sleep_for(delay);
        std::optional<int> exit_code = process->poll();
        if (!exit_code) return std::nullopt;
        return EarlyExit{*exit_code, photobooth::start_log_excerpt(log_path)};
      },
      [this, name = std::move(program_name_display)](const std::optional<EarlyExit>& ended) {
        if (!ended) return;
        // A long excerpt loses its first lines, so that the box with its last line and OK fits the screen.
        tk.show_error(root, get_string("error_title"),
                      widgets::message_box_text_with_excerpt(
                          tk, root, get_string("process_unexpected_exit", {name, ended->exit_code}), ended->excerpt));
      });
}

// Passes the process tracked at the start together with config and system, so the check is not
// limited to what this app started itself.
bool StatusAgentApp::_is_photobooth_running() {
  return photobooth::_is_photobooth_running(photobooth_state.photobooth_process(), config, system);
}

bool StatusAgentApp::_is_process_running(std::string_view image_name) {
  return photobooth::_is_process_running(system, image_name);
}

std::string StatusAgentApp::_get_photobooth_backend_url() const {
  return photobooth::_get_photobooth_backend_url(config);
}

std::string StatusAgentApp::_get_photobooth_admin_pin() const { return photobooth::_get_photobooth_admin_pin(config); }

bool StatusAgentApp::_request_photobooth_graceful_shutdown() {
  return photobooth::_request_photobooth_graceful_shutdown(config, http_client_settings());
}

// The stop code knows nothing of the app: it gets the two actions as callbacks and the waiting
// times as values. The services are a local, so they serve for the length of this call only. The
// shared state goes along because it holds the tracked process.
void StatusAgentApp::_stop_photobooth_software() {
  photobooth::StopServices services;
  services.cancel_auto_lower = [this] { _cancel_auto_lower_request(); };
  services.request_graceful_shutdown = [this] { return _request_photobooth_graceful_shutdown(); };
  services.timings = timings.photobooth_stop_timings;
  photobooth::_stop_photobooth_software(config, system, photobooth_state, services);
}

} // namespace app
