#include "reporting/remote_command.h"

#include "base/crypto.h"
#include "base/json_number.h"
#include "base/json_truth.h"
#include "base/log.h"
#include "base/text.h"
#include "base/unicode.h"

#include <stdexcept>

namespace reporting {

namespace {

using Json = CommandJson;

// The replace handler substitutes invalid UTF-8 instead of throwing, so a damaged text can still
// be logged or quoted in an error.
std::string dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Gives null for an absent member, whereas a member holding JSON null gives a valid pointer. The
// pointer refers into the object and must not outlive it.
const Json* member(const Json& object, std::string_view key) {
  auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

// Matches "pin" itself or a name ending in "_pin", in any ASCII case: "quick_settings_pin"
// matches, "spin" does not.
bool is_pin_name(std::string_view key) {
  std::string lower = base::to_lower_ascii(key);
  // "apply_quick_settings_pin" is the switch that says whether to apply the PIN, not the PIN.
  if (lower.rfind("apply_", 0) == 0) return false;
  return lower == "pin" || (lower.size() > 4 && lower.compare(lower.size() - 4, 4, "_pin") == 0);
}

} // namespace

// The default applies only when the member is absent. A present value decides for itself: the
// number 0 is false, and the text " Off " is stripped and lowered to "off", also false.
bool command_flag(const Json* value, bool absent_default) {
  if (!value) return absent_default;
  switch (value->type()) {
  case Json::value_t::boolean:
    return value->get<bool>();
  case Json::value_t::number_integer:
    return value->get<std::int64_t>() != 0;
  case Json::value_t::number_unsigned:
    return value->get<std::uint64_t>() != 0;
  case Json::value_t::string: {
    // Only a text can spell one of the false words; every number written with a point reads as true.
    std::string word = base::to_lower_ascii(base::strip_unicode(value->get_ref<const std::string&>()));
    return !(word.empty() || word == "0" || word == "false" || word == "no" || word == "off");
  }
  // JSON null, arrays and objects land here too, so a member sent as null reads as true rather
  // than as absent.
  default:
    return true;
  }
}

// Accepts a number sent as text as well as a JSON number; without a usable whole number the result
// is empty and the caller picks the substitute.
std::optional<long long> command_whole_number(const Json& value) {
  if (value.is_string()) return base::parse_whole_number(base::strip_unicode(value.get_ref<const std::string&>()));
  return base::json_whole_number(value, base::WholeNumberOverflow::Refuse);
}

const Json& command_param_object(const Json& param) {
  // Static, so the returned reference stays valid after the call. A param that is missing or no
  // object thus behaves like one without members.
  static const Json empty = Json::object();
  return param.is_object() ? param : empty;
}

// A text comes back without JSON quotes, anything else in its JSON form, so the number 42 becomes
// "42".
std::string command_value_text(const Json& value) { return value.is_string() ? value.get<std::string>() : dump(value); }

// Works on a copy at every depth, leaving the caller's data intact for execution. With
// {"event_code":"A1","quick_settings_pin":"1234"} only the second value becomes "***"; a PIN
// member holding an object or array is masked whole.
Json redact_pin_members(const Json& param) {
  if (param.is_array()) {
    Json out = Json::array();
    for (const Json& item : param) out.push_back(redact_pin_members(item));
    return out;
  }
  if (!param.is_object()) return param;
  Json out = Json::object();
  for (const auto& [key, value] : param.items()) out[key] = is_pin_name(key) ? Json("***") : redact_pin_members(value);
  return out;
}

EventLinkParameters event_link_parameters(const Json& param) {
  const Json& object = command_param_object(param);
  EventLinkParameters parameters;
  if (const Json* code = member(object, "event_code")) parameters.event_code = *code;
  if (const Json* pin = member(object, "quick_settings_pin")) parameters.quick_settings_pin = *pin;
  // The two switches default differently: without them the event code is applied, but the PIN is
  // left alone unless asked for.
  parameters.apply_event_code = command_flag(member(object, "apply_event_code"), true);
  parameters.apply_quick_settings_pin = command_flag(member(object, "apply_quick_settings_pin"), false);
  return parameters;
}

// An absent threshold and one that is no whole number both give an empty result; a negative one is
// raised to 0, so -5 becomes 0.
std::optional<long long> counter_reset_threshold(const Json& param) {
  const Json* value = member(command_param_object(param), "material_threshold");
  if (!value) return std::nullopt;
  std::optional<long long> threshold = command_whole_number(*value);
  if (threshold && *threshold < 0) threshold = 0;
  return threshold;
}

DisplayMessage display_message_parameters(const Json& param, std::string_view fallback_text,
                                          const std::function<std::string()>& new_id) {
  const Json& object = command_param_object(param);
  DisplayMessage message;
  const Json* text = member(object, "text");
  // A text of nothing but white space counts as missing, but an accepted text keeps its outer
  // white space.
  if (text && text->is_string() && !base::strip_unicode(text->get_ref<const std::string&>()).empty()) {
    message.text = text->get<std::string>();
  } else {
    message.text = std::string(fallback_text);
  }
  if (const Json* duration = member(object, "duration")) {
    // An unreadable or negative duration becomes 0; an absent one keeps the default of
    // DisplayMessage.
    message.duration_seconds = std::max(0LL, command_whole_number(*duration).value_or(0));
  }
  if (const Json* contact = member(object, "include_contact_info"))
    message.include_contact_info = base::json_truthy(*contact);
  const Json* id = member(object, "id");
  // A missing or falsy id, such as an empty text, gets a generated one. Other ids are kept as
  // text, so that a numeric 42 becomes "42".
  message.id = id && base::json_truthy(*id) ? command_value_text(*id) : new_id();
  // Only the first line of the stripped text serves as the label: "Hallo\nWelt" gives "Hallo".
  message.ack_label = std::string(base::first_line(base::strip_unicode(message.text)));
  return message;
}

std::string new_message_id() {
  std::string bytes = base::secure_random_bytes(16);
  // These two lines set the version and variant bits of a random (version 4) UUID. A byte 6 of
  // 0xAB becomes 0x4B, so the third group starts with 4; a byte 8 of 0xFF becomes 0xBF.
  bytes[6] = static_cast<char>((static_cast<unsigned char>(bytes[6]) & 0x0F) | 0x40);
  bytes[8] = static_cast<char>((static_cast<unsigned char>(bytes[8]) & 0x3F) | 0x80);
  std::string hex = base::to_hex(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
         hex.substr(20);
}

// The comparison is exact, including case. A new command needs an entry in this table and a case
// in carry_out; without the entry it is answered as unknown.
std::optional<RemoteCommand> find_remote_command(const Json& name) {
  if (!name.is_string()) return std::nullopt;
  static const std::pair<std::string_view, RemoteCommand> kCommands[] = {
      {"restart_photobooth", RemoteCommand::RestartPhotobooth},
      {"restart_photobooth_online", RemoteCommand::RestartPhotoboothOnline},
      {"restart_photobooth_offline", RemoteCommand::RestartPhotoboothOffline},
      {"stop_photobooth", RemoteCommand::StopPhotobooth},
      {"apply_event_link_settings", RemoteCommand::ApplyEventLinkSettings},
      {"reboot_os", RemoteCommand::RebootOs},
      {"shutdown_os", RemoteCommand::ShutdownOs},
      {"start_remote_support", RemoteCommand::StartRemoteSupport},
      {"reset_counters", RemoteCommand::ResetCounters},
      {"display_message", RemoteCommand::DisplayMessage},
  };
  const std::string& text = name.get_ref<const std::string&>();
  for (const auto& [command_name, command] : kCommands) {
    if (text == command_name) return command;
  }
  return std::nullopt;
}

namespace {

struct Outcome {
  std::string status;
  std::string message;
};

/// A restart in its mode ("" for the plain one): stop, pause, set the mode, start.
Outcome restart(const std::string& host, std::string_view mode, const RemoteCommandServices& services) {
  // The pause gives the stopped software time to end before its mode is changed and it is started
  // again.
  services.stop_photobooth();
  services.sleep(services.restart_pause);
  // For the plain restart this holds the offline name, but it is not used, since both uses depend
  // on a non-empty mode.
  const std::string mode_name = mode == "online" ? "Online-Modus" : "Offline-Modus";
  if (!mode.empty() && !services.configure_photobooth_mode(mode)) {
    return {"error", "Fehler beim Umschalten auf den " + mode_name + " auf " + host +
                         ": Startmodus konnte nicht gesetzt werden."};
  }
  const std::string in_mode = mode.empty() ? "" : " im " + mode_name;
  // A returned text is the reason for the failure; an empty optional means the start succeeded.
  if (std::optional<std::string> failure = services.start_photobooth()) {
    return {"error",
            "Photobooth Software auf " + host + " konnte nicht" + in_mode + " neu gestartet werden: " + *failure};
  }
  return {"success", "Photobooth Software auf " + host + in_mode + " neu gestartet."};
}

void power(const std::string& host, platform::PowerAction action, const RemoteCommandServices& services) {
  const bool reboot = action == platform::PowerAction::Reboot;
  services.show_box("warning", "Betriebssystem auf " + host +
                                   (reboot ? " wird jetzt neu gestartet!" : " wird jetzt heruntergefahren!"));
  // Confirmed first: the backend has it before the computer goes down.
  services.confirm("success", reboot ? "OS Neustart eingeleitet." : "OS Herunterfahren eingeleitet.");
  services.sleep(services.power_pause);
  // If this throws, run_remote_command sends an error confirmation after the success already sent.
  services.run_power_command(action);
}

void display(const Json& param, const RemoteCommandServices& services) {
  DisplayMessage message = display_message_parameters(param, services.message_fallback_text(), services.new_message_id);
  if (services.forward_message(message)) {
    services.confirm("success",
                     "Nachricht '" + message.ack_label + "' zur Anzeige an die Fotobox-Software weitergeleitet.");
    // Started after the confirmation's exchange has ended, so whatever the watch reports comes
    // later than the forwarding notice.
    services.start_message_watch(message);
  } else {
    services.confirm("success", "Nachricht '" + message.ack_label + "' lokal im Quorvel angezeigt.");
    services.show_message_locally(message);
  }
}

/// Carries the command out; none when it has confirmed itself.
std::optional<Outcome> carry_out(const std::string& host, const Json& name, const Json& param,
                                 const RemoteCommandServices& services) {
  std::optional<RemoteCommand> command = find_remote_command(name);
  // Also reached by a name that is no text: the number 5 is reported as "Unbekannter Befehl: 5".
  if (!command) return Outcome{"error", "Unbekannter Befehl: " + command_value_text(name)};
  switch (*command) {
  case RemoteCommand::RestartPhotobooth:
    return restart(host, "", services);
  case RemoteCommand::RestartPhotoboothOnline:
    return restart(host, "online", services);
  case RemoteCommand::RestartPhotoboothOffline:
    return restart(host, "offline", services);
  case RemoteCommand::StopPhotobooth:
    services.stop_photobooth();
    return Outcome{"success", "Photobooth Software auf " + host + " beendet."};
  case RemoteCommand::ApplyEventLinkSettings: {
    auto [success, details] = services.apply_event_link_settings(event_link_parameters(param));
    return Outcome{success ? "success" : "error", services.event_link_sentence(success, host, details)};
  }
  case RemoteCommand::RebootOs:
    power(host, platform::PowerAction::Reboot, services);
    return std::nullopt;
  case RemoteCommand::ShutdownOs:
    power(host, platform::PowerAction::Shutdown, services);
    return std::nullopt;
  case RemoteCommand::StartRemoteSupport:
    if (std::optional<std::string> failure = services.start_remote_support()) {
      return Outcome{"error", "Fernwartung auf " + host + " konnte nicht gestartet werden: " + *failure};
    }
    return Outcome{"success", "Fernwartung auf " + host + " gestartet."};
  case RemoteCommand::ResetCounters: {
    std::string material = services.reset_print_counter(counter_reset_threshold(param));
    services.reset_session_counter();
    std::string message = "Druck- und Session-Zähler auf " + host + " zurückgesetzt.";
    // The print counter's reset may return a sentence about the material threshold, which is
    // appended only when there is one.
    if (!material.empty()) message += " " + material;
    return Outcome{"success", message};
  }
  case RemoteCommand::DisplayMessage:
    display(param, services);
    return std::nullopt;
  }
  return std::nullopt;
}

// The command of a record, or none after the empty command was printed and confirmed. Throws for a record
// that is no object.
const Json* command_name(const Json& command_data,
                         const std::function<void(const std::string&, const std::string&)>& confirm) {
  if (!command_data.is_object()) {
    throw std::invalid_argument("Befehlsdaten sind kein Objekt: " + dump(redact_pin_members(command_data)));
  }
  const Json* name = member(command_data, "command");
  if (!name || !base::json_truthy(*name)) {
    base::print_line("Received empty command.");
    confirm("error", "Empty command received.");
    return nullptr;
  }
  return name;
}

} // namespace

void refuse_remote_command(const Json& command_data, std::size_t running,
                           const std::function<void(const std::string&, const std::string&)>& confirm) {
  const Json* name = command_name(command_data, confirm);
  if (!name) return;
  const std::string error_message = "Fehler bei der Ausführung des Befehls '" + command_value_text(*name) +
                                    "': Es laufen schon " + std::to_string(running) +
                                    " Befehle; dieser wurde nicht ausgeführt.";
  base::print_line(error_message);
  confirm("error", error_message);
}

void run_remote_command(const std::string& computer_name, const Json& command_data,
                        const RemoteCommandServices& services) {
  const Json* name = command_name(command_data, services.confirm);
  if (!name) return;
  const Json* given_param = member(command_data, "param");
  const Json param = given_param ? *given_param : Json();
  const std::string command_text = command_value_text(*name);
  base::print_line("Executing remote command: " + command_text +
                   " with param: " + command_value_text(redact_pin_members(param)));

  std::string error_message;
  try {
    if (std::optional<Outcome> outcome = carry_out(computer_name, *name, param, services)) {
      services.confirm(outcome->status, outcome->message);
    }
    return;
  } catch (const platform::SystemCommandError& e) {
    error_message = "Fehler bei der Ausführung von Systembefehl für '" + command_text + "': " + e.what() +
                    ". Stellen Sie sicher, dass das Quorvel mit Administratorrechten läuft.";
  } catch (const std::exception& e) {
    error_message = "Fehler bei der Ausführung des Befehls '" + command_text + "': " + e.what();
  }
  base::print_line(error_message);
  services.show_box("error", error_message);
  services.confirm("error", error_message);
}

} // namespace reporting
