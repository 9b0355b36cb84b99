// The remote-command dispatcher: the commands the status backend may send, how their parameters are read,
// and the confirmation sentence each outcome is reported with. The dispatcher carries a command out through
// the services it is handed, so it knows nothing of the photobooth, the window or the network itself.
//
// Thread rule: run_remote_command runs on the command's own thread and blocks there for the command's
// waits and services; the rest are pure functions. The services must hand anything on screen to the GUI
// thread and never wait for it.
#pragma once

#include "platform/power_command.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace reporting {

using CommandJson = nlohmann::ordered_json;

// --- Parameter rules ------------------------------------------------------------------------------------

/// The flag rule: false when the value's text form, trimmed and lower-cased, is empty or "0", "false",
/// "no" or "off"; true otherwise (so null, 0.0, arrays and objects are true). None: `absent_default`.
bool command_flag(const CommandJson* value, bool absent_default);
/// The whole-number rule: an integer as it is, a fractional number cut toward zero, true 1 and false 0, a
/// text holding an optional sign and decimal digits between white space; none for anything else (and for
/// a number beyond the range).
std::optional<long long> command_whole_number(const CommandJson& value);
/// `param` when it is an object; every other value counts as the empty object.
const CommandJson& command_param_object(const CommandJson& param);
/// A command or parameter value as printed and confirmed: a text as it is, any other value as JSON.
std::string command_value_text(const CommandJson& value);
/// `param` for printing: every member whose name is or ends in "pin" as a word ("pin", "admin_pin",
/// "quick_settings_pin"), at any depth, shows as "***"; the switches named "apply_..." stay readable.
CommandJson redact_pin_members(const CommandJson& param);

/// What apply_event_link_settings takes from its parameters: the two values as they came (null when
/// absent), and the two flags (the event code by default, the PIN not).
struct EventLinkParameters {
  CommandJson event_code;
  CommandJson quick_settings_pin;
  bool apply_event_code = true;
  bool apply_quick_settings_pin = false;
};
EventLinkParameters event_link_parameters(const CommandJson& param);

/// The threshold of reset_counters: `material_threshold` by the whole-number rule, raised to 0; none when
/// the member is absent or does not convert.
std::optional<long long> counter_reset_threshold(const CommandJson& param);

/// A message for the booth screen as display_message reads it.
struct DisplayMessage {
  std::string text; ///< `text` unchanged when it is a text that is not blank, else the fallback
  long long duration_seconds = 0;
  bool include_contact_info = false;
  std::string id;        ///< `id`'s text form when it counts as given, else a new random UUID
  std::string ack_label; ///< the first line of the text after trimming white space at both ends
};
DisplayMessage display_message_parameters(const CommandJson& param, std::string_view fallback_text,
                                          const std::function<std::string()>& new_id);
/// A random version-4 UUID in its 36-character lower-case form.
std::string new_message_id();

// --- The commands ------------------------------------------------------------------------------------------

enum class RemoteCommand {
  RestartPhotobooth,
  RestartPhotoboothOnline,
  RestartPhotoboothOffline,
  StopPhotobooth,
  ApplyEventLinkSettings,
  RebootOs,
  ShutdownOs,
  StartRemoteSupport,
  ResetCounters,
  DisplayMessage,
};
/// The command of this exact name (case matters, nothing is trimmed); none for any other value.
std::optional<RemoteCommand> find_remote_command(const CommandJson& name);

/// What the dispatcher carries a command out with. Every member is set.
struct RemoteCommandServices {
  std::function<void()> stop_photobooth;
  /// Starts the photobooth software with the pending start mode; none when it started, else why nothing
  /// was started (the text of the box it showed).
  std::function<std::optional<std::string>()> start_photobooth;
  std::function<bool(std::string_view mode)> configure_photobooth_mode;
  /// The success flag and the details text of applying event-link settings.
  std::function<std::pair<bool, std::string>(const EventLinkParameters&)> apply_event_link_settings;
  /// The translated sentence of "event_link_command_success" or "event_link_command_noop".
  std::function<std::string(bool success, const std::string& host, const std::string& details)> event_link_sentence;
  /// Returns the translated outcome text of the print-counter reset.
  std::function<std::string(std::optional<long long> threshold)> reset_print_counter;
  std::function<void()> reset_session_counter;
  /// Starts the remote-support tool; none when it started, else why nothing was started.
  std::function<std::optional<std::string>()> start_remote_support;
  /// The text of "command_message_received", for a message without a usable text.
  std::function<std::string()> message_fallback_text;
  std::function<bool(const DisplayMessage&)> forward_message;
  std::function<void(const DisplayMessage&)> start_message_watch;
  std::function<void(const DisplayMessage&)> show_message_locally;
  /// A message box titled "error_title" ("warning" or "error"), handed to the GUI thread without waiting.
  std::function<void(const std::string& icon, const std::string& message)> show_box;
  std::function<void(const std::string& status, const std::string& message)> confirm;
  std::function<void(platform::PowerAction)> run_power_command;
  std::function<void(std::chrono::milliseconds)> sleep;
  std::function<std::string()> new_message_id = reporting::new_message_id;
  /// The pause between a restart's stop and its start, and before a reboot or shut-down.
  std::chrono::milliseconds restart_pause{2000};
  std::chrono::milliseconds power_pause{1000};
};

/// Runs one command record to its end, its confirmation included. A record that is no object carries no
/// command: it throws std::invalid_argument and nothing is confirmed. Every failure while the command is
/// carried out is printed, shown in an error box and confirmed as "error".
void run_remote_command(const std::string& computer_name, const CommandJson& command_data,
                        const RemoteCommandServices& services);

/// Answers a command record that finds every one of the `running` command workers busy: nothing is carried
/// out, and it is confirmed once through `confirm` as a command that failed, with "Fehler bei der
/// Ausführung des Befehls '" + the command + "': " and the reason, printed first; no error box, as for an
/// unknown command. A record that is no object, or whose command is empty, is answered as
/// run_remote_command answers it.
void refuse_remote_command(const CommandJson& command_data, std::size_t running,
                           const std::function<void(const std::string& status, const std::string& message)>& confirm);

} // namespace reporting
