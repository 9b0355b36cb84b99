// StatusAgentApp members of the remote commands: the dispatcher's services bound to this application.
// A command runs on its own thread, one of a bounded few; everything it shows goes to the GUI thread
// without waiting.
#include "app/status_agent_app.h"

#include "base/log.h"
#include "reporting/remote_command.h"

#include <thread>

namespace app {

// Each service captures this, so the returned struct is usable only while the application object
// lives. The two services that report under the host name copy computer_name and so don't depend
// on the caller's string.
reporting::RemoteCommandServices StatusAgentApp::remote_command_services(const std::string& computer_name) {
  reporting::RemoteCommandServices services;
  services.stop_photobooth = [this] { _stop_photobooth_software(); };
  services.start_photobooth = [this] { return start_photobooth_software(); };
  services.configure_photobooth_mode = [this](std::string_view mode) { return configure_photobooth_mode(mode); };
  services.apply_event_link_settings = [this](const reporting::EventLinkParameters& parameters) {
    // The result is reduced to a pair of success and details, which carry_out unpacks to choose
    // the status and to build the sentence through event_link_sentence.
    photobooth::EventLinkResult result =
        apply_event_link_settings(parameters.event_code, parameters.quick_settings_pin, parameters.apply_event_code,
                                  parameters.apply_quick_settings_pin);
    return std::make_pair(result.success, result.details);
  };
  services.event_link_sentence = [this](bool success, const std::string& host, const std::string& details) {
    return get_string(success ? "event_link_command_success" : "event_link_command_noop", {host, details});
  };
  services.reset_print_counter = [this](std::optional<long long> threshold) {
    return reset_print_counter_state(threshold);
  };
  services.reset_session_counter = [this] { reset_session_counter_state(); };
  services.start_remote_support = [this] { return launch_remote_support(); };
  services.message_fallback_text = [this] { return get_string("command_message_received"); };
  services.forward_message = [this](const reporting::DisplayMessage& message) {
    return _forward_message_to_photobooth(message.id, message.text, message.duration_seconds,
                                          message.include_contact_info);
  };
  // Called by display only after forward_message returned true and the forwarding was confirmed.
  services.start_message_watch = [this, computer_name](const reporting::DisplayMessage& message) {
    start_photobooth_message_ack_watch(computer_name, message.id, message.text, message.include_contact_info,
                                       message.duration_seconds);
  };
  services.show_message_locally = [this](const reporting::DisplayMessage& message) {
    // The message is captured by copy because the dialog is opened later on the GUI thread, when
    // the command's own DisplayMessage may already be gone.
    background.deliver([this, message] {
      open_photobooth_message_dialog(message.text, message.duration_seconds, message.include_contact_info);
    });
  };
  services.show_box = [this](const std::string& icon, const std::string& message) {
    show_message_box(icon, get_string("error_title"), message);
  };
  // The confirmation is posted on the calling command thread, so this returns only once the
  // exchange has been answered, failed or timed out.
  services.confirm = [this, computer_name](const std::string& status, const std::string& message) {
    _send_command_execution_status(computer_name, status, message);
  };
  services.run_power_command = [this](platform::PowerAction action) {
    // An exception thrown here travels through power and carry_out into the handlers of
    // run_remote_command, which turn it into an error confirmation.
    platform::run_checked(system, platform::power_command(system, action));
  };
  services.sleep = [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); };
  // Both pauses are copied when the services are built, so a change to timings does not reach a
  // command that is already running.
  services.restart_pause = timings.remote_command_restart_pause.load();
  services.power_pause = timings.remote_command_power_pause.load();
  return services;
}

void StatusAgentApp::start_remote_command_worker(const std::string& computer_name,
                                                 nlohmann::ordered_json command_data) {
  std::optional<reporting::CommandWorkers::Place> place = command_workers.take();
  if (!place) {
    // No thread more for a command that is not carried out: its confirmation goes out from here.
    try {
      reporting::refuse_remote_command(command_data, command_workers.limit(),
                                       [this, &computer_name](const std::string& status, const std::string& message) {
                                         _send_command_execution_status(computer_name, status, message);
                                       });
    } catch (const std::exception& e) {
      base::print_line(std::string("Fehler im Befehls-Thread: ") + e.what());
    }
    return;
  }
  // The place is given back when the worker's thread lets go of it, however the command ends.
  background.run("Fehler im Befehls-Thread: ",
                 [this, place = std::move(*place), computer_name, data = std::move(command_data)] {
                   _execute_remote_command_thread(computer_name, data);
                 });
}

void StatusAgentApp::_execute_remote_command(const std::string& computer_name,
                                             const nlohmann::ordered_json& command_data) {
  // The services are built anew for each command, which gives it the current pauses and its own
  // host name.
  reporting::run_remote_command(computer_name, command_data, remote_command_services(computer_name));
}

} // namespace app
