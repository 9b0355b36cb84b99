/*
 * Applies an event code and a quick-settings PIN to the photobooth software, through its local web
 * interface if possible and otherwise through its files. The incoming JSON values are first turned
 * into switches and trimmed texts, and a missing text ends the call before either route is tried.
 * The backend route signs in, reads the current settings, merges the changes into a full update
 * and posts it. Its false result is the signal to use the files, so transport errors are printed
 * there and not passed on.
 */
#include "photobooth/event_link.h"

#include "base/json_truth.h"
#include "base/log.h"
#include "base/text.h"
#include "base/unicode.h"
#include "photobooth/local_interface.h"
#include "photobooth/pin_record.h"

namespace photobooth {

namespace {

// The switches an update carries over from the current settings; one missing from this list would
// not be sent back.
constexpr const char* kSwitches[] = {"email_enabled", "cloud_enabled", "print_enabled", "greenscreen_enabled",
                                     "filters_enabled"};

/// The text of a member that counts as true, else none.
std::optional<std::string> truthy_member_text(const JsonValue& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end() || !base::json_truthy(*it)) return std::nullopt;
  return json_value_text(*it);
}

// Tries name first and fallback second, and trims the chosen text last; with neither present the
// result is empty.
std::string first_text(const JsonValue& object, const char* name, const char* fallback) {
  auto text = truthy_member_text(object, name);
  if (!text) text = truthy_member_text(object, fallback);
  return base::strip_unicode(text.value_or(""));
}

} // namespace

// Null, false and an empty text all give "", which apply_event_link_settings treats as missing.
std::string event_link_text(const JsonValue& value) {
  if (!base::json_truthy(value)) return "";
  return base::strip_unicode(json_value_text(value));
}

// Hides the given texts in an answer before it is printed, since a server may echo the request in
// its error.
std::string masked_text(std::string text, const std::vector<std::string>& secrets) {
  for (const std::string& secret : secrets) {
    // An empty text has nothing to hide, and an unused PIN or code arrives here as one.
    if (secret.empty()) continue;
    const JsonValue as_json(secret);
    // The text itself, and inside a JSON text as written with and without escaped non-ASCII characters.
    for (std::string form : {secret, as_json.dump(-1, ' ', false, JsonValue::error_handler_t::replace),
                             as_json.dump(-1, ' ', true, JsonValue::error_handler_t::replace)}) {
      // A dumped string comes with its quotes, which must go so the text is also found inside a
      // longer string. The secret a"b dumps as "a\"b" and is searched for as a\"b.
      if (form.size() >= 2 && form.front() == '"') form = form.substr(1, form.size() - 2);
      text = base::replace_all(std::move(text), form, "***");
    }
  }
  return text;
}

// Builds the full settings body from what the backend holds now. Without a new code the current
// one is sent again, so changing only the PIN keeps the event; none is returned when there is no
// code at all.
std::optional<JsonValue> event_assistant_update(const JsonValue& current, const std::string& event_code,
                                                bool apply_event_code, const std::optional<std::string>& pin) {
  // Both branches give a temporary whose life the reference extends, so settings is a copy and
  // stays valid to the end of the function.
  const JsonValue& settings = current.is_object() ? current : JsonValue::object();
  // Given only {"code": "A1"}, both targets become "A1". Given only {"qr_parameter": "Q7"}, the
  // key is empty here and takes "Q7" when the body is filled.
  std::string target_code = apply_event_code ? event_code : first_text(settings, "qr_parameter", "code");
  std::string target_key = apply_event_code ? event_code : first_text(settings, "cloud_event_key", "code");
  if (target_code.empty()) return std::nullopt;

  JsonValue body = JsonValue::object();
  body["qr_parameter"] = target_code;
  body["cloud_event_key"] = target_key.empty() ? target_code : target_key;
  for (const char* name : kSwitches) {
    auto it = settings.find(name);
    // Always a real boolean: an absent switch is sent as false and a truthy value of another type
    // as true.
    body[name] = it != settings.end() && base::json_truthy(*it);
  }
  body["reset_state"] = false;
  body["reset_usage_limits"] = false;
  // Without a PIN to apply the member is still present, as null, and the clear flag below stays
  // false.
  body["quick_settings_pin"] = pin ? JsonValue(*pin) : JsonValue(nullptr);
  body["quick_settings_pin_clear"] = false;
  return body;
}

bool _apply_event_link_settings_via_backend(const base::SettingsSection& settings, const base::HttpClientSettings& http,
                                            const std::string& event_code, const std::string& quick_settings_pin,
                                            bool apply_event_code, bool apply_quick_settings_pin) {
  const std::string base_url = _get_photobooth_backend_url(settings);
  // Without an address or an admin PIN no sign-in is possible, so this ends before any request.
  if (base_url.empty() || _get_photobooth_admin_pin(settings).empty()) return false;
  const std::string url = base_url + std::string(EVENT_ASSISTANT_READ_ENDPOINT.path);
  try {
    std::optional<base::HttpClient> client = sign_in_to_photobooth(settings, http);
    if (!client) return false;

    const base::HttpResponse read = client->get(url, endpoint_options(EVENT_ASSISTANT_READ_ENDPOINT));
    if (read.status != 200) {
      base::print_line("Failed to load event assistant settings (HTTP " + std::to_string(read.status) + ").");
      return false;
    }
    // A 200 answer with an empty body counts as empty settings. An update can then be built only
    // if a new event code is applied.
    JsonValue current = JsonValue::object();
    if (!read.body.empty()) {
      try {
        current = read.json();
      } catch (const base::HttpJsonError&) {
        // The parser's own text quotes the answer, which holds the current event code.
        throw base::HttpTransportError(base::HttpTransportError::Kind::Other,
                                       "the event assistant answered with no JSON");
      }
    }
    std::optional<std::string> pin;
    if (apply_quick_settings_pin) pin = quick_settings_pin;
    std::optional<JsonValue> update = event_assistant_update(current, event_code, apply_event_code, pin);
    // No event code is known, neither given nor current, so nothing is posted.
    if (!update) return false;

    const base::HttpResponse written = client->post_json(base_url + std::string(EVENT_ASSISTANT_WRITE_ENDPOINT.path),
                                                         *update, endpoint_options(EVENT_ASSISTANT_WRITE_ENDPOINT));
    if (written.status == 200) return true;
    // The codes are taken from the body too, because with only a PIN to apply they come from the
    // backend's answer and not from the arguments.
    const std::vector<std::string> secrets = {quick_settings_pin, event_code,
                                              (*update)["qr_parameter"].get<std::string>(),
                                              (*update)["cloud_event_key"].get<std::string>()};
    base::print_line("Photobooth event assistant update failed (HTTP " + std::to_string(written.status) +
                     "): " + masked_text(written.text(), secrets));
    return false;
  } catch (const base::HttpTransportError& e) {
    base::print_line(std::string("Could not reach photobooth backend for event link sync: ") + e.what());
    return false;
  }
}

// Nothing switched on is an ordinary result with false, while a switched-on value without text
// throws EventLinkError. Both are settled before any route runs.
EventLinkResult apply_event_link_settings(const JsonValue& event_code, const JsonValue& quick_settings_pin,
                                          const JsonValue& apply_event_code, const JsonValue& apply_quick_settings_pin,
                                          const i18n::TextLookup& texts, const EventLinkRoutes& routes) {
  const bool apply_code = base::json_truthy(apply_event_code);
  const bool apply_pin = base::json_truthy(apply_quick_settings_pin);
  if (!apply_code && !apply_pin) return {false, texts("event_link_nothing_to_apply")};

  const std::string code = event_link_text(event_code);
  const std::string pin = event_link_text(quick_settings_pin);
  // Only a switched-on value has to be present; an empty PIN is no error when just the code is
  // applied.
  if (apply_code && code.empty()) throw EventLinkError(texts("event_link_event_code_missing"));
  if (apply_pin && pin.empty()) throw EventLinkError(texts("event_link_quick_pin_missing"));

  // Names what was applied for the result text: one part alone, or both joined by ", " with the
  // event code first.
  std::string parts;
  if (apply_code) parts = texts("event_link_part_event_code");
  if (apply_pin) {
    if (!parts.empty()) parts += ", ";
    parts += texts("event_link_part_quick_pin");
  }

  if (routes.backend(code, pin, apply_code, apply_pin)) {
    return {true, texts("event_link_details_backend_synced", {parts})};
  }
  // Reached only when the backend did not take the settings. An exception from here goes to the
  // caller, so the success text below means the route returned normally.
  routes.files(code, pin, apply_code, apply_pin);
  return {true, texts("event_link_details_config_written", {parts})};
}

} // namespace photobooth
