// StatusAgentApp members of messages on the booth screen: the hand-over to the photobooth software, the
// acknowledgement watch with its local fall-back, and the message dialog with its two confirmations.
#include "app/status_agent_app.h"

#include "base/log.h"
#include "photobooth/gui/message_dialog.h"
#include "photobooth/messages.h"

namespace app {

bool StatusAgentApp::_forward_message_to_photobooth(const std::string& message_id,
                                                    const nlohmann::ordered_json& message_text,
                                                    const nlohmann::ordered_json& duration_seconds,
                                                    const nlohmann::ordered_json& include_contact_info) {
  nlohmann::ordered_json body = photobooth::photobooth_message_body(
      message_id, message_text, duration_seconds, include_contact_info, get_string("command_message_received"));
  return photobooth::forward_message_to_photobooth(_get_photobooth_backend_url(), body, http_client_settings(),
                                                   timings.photobooth_message_forward_timeout);
}

// Blocks its thread until the watch ends, which is why start_photobooth_message_ack_watch calls it
// from a background task. The stop event is handed to the watch along with the timings.
void StatusAgentApp::_monitor_photobooth_message_ack(const std::string& /*computer_name*/,
                                                     const std::string& message_id,
                                                     const nlohmann::ordered_json& message_text,
                                                     bool include_contact_info, long long duration_seconds) {
  // Looked up once and used twice, so the acknowledgement label and the local dialog fall back to
  // the same text.
  const std::string fallback = get_string("command_message_received");
  const std::string status_url = photobooth::message_status_url(_get_photobooth_backend_url(), message_id);
  const std::string label = photobooth::acknowledgement_label(message_text, fallback);
  const photobooth::MessageWatchEnd end = photobooth::watch_message_acknowledgement(
      status_url, message_id, label, reporter.stop_event, http_client_settings(), timings.photobooth_message_watch);
  // Only the FallBack end leads to the local dialog; with every other end there is nothing left to
  // do here.
  if (end != photobooth::MessageWatchEnd::FallBack) return;

  base::print_line("Wechsle auf lokale Anzeige der Server-Nachricht.");
  // The dialog is built on the GUI thread; the watch does not wait for it.
  background.deliver(
      [this, text = photobooth::message_text_or(message_text, fallback), include_contact_info, duration_seconds] {
        // Runs later on the event loop, when the locals of the watch may be gone. The lambda
        // therefore owns the finished text and copies of both settings, and holds no reference to
        // message_text.
        open_photobooth_message_dialog(text, duration_seconds, include_contact_info);
      });
}

// The arguments are taken by value and moved into the task, since the caller returns long before
// the watch is over.
void StatusAgentApp::start_photobooth_message_ack_watch(std::string computer_name, std::string message_id,
                                                        nlohmann::ordered_json message_text, bool include_contact_info,
                                                        long long duration_seconds) {
  // Taken on the calling thread before any task exists, so a message that gets no place costs no
  // thread and ends here without a report.
  std::optional<photobooth::MessageWatches::Place> place = photobooth_message_watches.take(message_id);
  if (!place) return;
  // The place is given back when the watch's thread lets go of it, however the watch ends.
  background.run(
      "Fehler bei der Überwachung der Server-Nachricht: ",
      [this, place = std::move(*place), computer_name = std::move(computer_name), message_id = std::move(message_id),
       message_text = std::move(message_text), include_contact_info, duration_seconds] {
        _monitor_photobooth_message_ack(computer_name, message_id, message_text, include_contact_info,
                                        duration_seconds);
      });
}

// Must run on the GUI thread, as it builds the window. The dialog object is a local that ends with
// this call, so the caller receives the window's path as its handle.
std::string StatusAgentApp::open_photobooth_message_dialog(const std::string& message_text, long long duration_seconds,
                                                           bool include_contact_info) {
  photobooth::MessageDialogActions actions;
  actions.acknowledge_material_warning = [this] { acknowledge_material_warning(); };
  // The host name is asked for when the receipt is sent, not when the dialog opens.
  actions.send_receipt = [this](const std::string& message) {
    _send_command_execution_status(system.host_name(), "success", message);
  };
  actions.restore_focus = [this] { schedule_photobooth_focus_restore(); };
  photobooth::PhotoboothMessageDialog dialog(tk, style, root, language_getter(), config, message_text, duration_seconds,
                                             include_contact_info, std::move(actions));
  return dialog.path();
}

void StatusAgentApp::acknowledge_material_warning() {
  const long long total = get_print_job_count();
  // The live value and the cleared flag hold even when the file cannot take the value.
  print_baseline.acknowledge_warning(total);
  try {
    config_file.write_settings({{"last_material_warning_check_print_count", std::to_string(total)}}, config);
  } catch (const std::exception& e) {
    base::print_line(std::string("Fehler beim Speichern von last_material_warning_check_print_count: ") + e.what());
  }
}

} // namespace app
