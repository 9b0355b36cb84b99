// Linking the booth to an event: an event code (the gallery QR link's parameter and the cloud event key)
// and a quick-settings PIN, each applied on request. They go first to the running photobooth software
// through the event assistant of its local interface (sign-in, read, update, on one client of their own);
// when that does not succeed for any reason, straight into its configuration files (photobooth/pin_record.h).
//
// No PIN, PIN record or event code is ever printed: the printed lines name statuses and errors only, and
// an answer body that is printed has every such value masked first. Blocking; any thread; no state.
#pragma once

#include "base/http_client.h"
#include "base/settings_section.h"
#include "i18n/text_lookup.h"
#include "photobooth/json_file.h"

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace photobooth {

/// What applying the event link did: success false when there was nothing to apply; `details` is a
/// translated text saying what was applied and by which route.
struct EventLinkResult {
  bool success = false;
  std::string details;

  bool operator==(const EventLinkResult&) const = default;
};

/// A request that cannot be applied: a value that is to be applied is empty. what() is the translated text.
class EventLinkError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

/// The text of a received value: empty when the value counts as false, else its text form
/// (json_value_text) without white space around it.
std::string event_link_text(const JsonValue& value);

/// Replaces every occurrence of each non-empty secret in `text`, also in the escaped forms a JSON writer
/// gives it, by "***".
std::string masked_text(std::string text, const std::vector<std::string>& secrets);

/// The update sent to the event assistant, from its current settings (an object, else counted as empty):
/// exactly its 11 members in order. The event code and cloud key are `event_code` when `apply_event_code`,
/// else the current ones; none when that leaves no event code (nothing is sent then). `pin` is sent when
/// it is to be applied, null otherwise.
std::optional<JsonValue> event_assistant_update(const JsonValue& current, const std::string& event_code,
                                                bool apply_event_code, const std::optional<std::string>& pin);

/// Hands the settings to the photobooth software's event assistant; true only when its update was
/// answered with 200. Every refusal and transport failure is one printed line and false; no request is
/// made without an admin PIN. Other failures pass to the caller.
bool _apply_event_link_settings_via_backend(const base::SettingsSection& settings, const base::HttpClientSettings& http,
                                            const std::string& event_code, const std::string& quick_settings_pin,
                                            bool apply_event_code, bool apply_quick_settings_pin);

/// The two routes, called with the trimmed texts and the flags.
struct EventLinkRoutes {
  std::function<bool(const std::string& event_code, const std::string& pin, bool apply_code, bool apply_pin)> backend;
  std::function<void(const std::string& event_code, const std::string& pin, bool apply_code, bool apply_pin)> files;
};

/// Validates a request as it was received (the flags count by their truth value) and applies it by the
/// interface route, else the file route. Throws EventLinkError before anything is contacted for an empty
/// value that is to be applied; the file route's failures pass through. `texts` gives the outcomes' texts.
EventLinkResult apply_event_link_settings(const JsonValue& event_code, const JsonValue& quick_settings_pin,
                                          const JsonValue& apply_event_code, const JsonValue& apply_quick_settings_pin,
                                          const i18n::TextLookup& texts, const EventLinkRoutes& routes);

} // namespace photobooth
