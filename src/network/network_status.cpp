#include "network/network_status.h"

#include "base/text.h"
#include "base/unicode.h"
#include "network/netsh.h"

#include <algorithm>
#include <array>

namespace network {

namespace {

// Texts that netsh prints instead of the Wi-Fi details when Windows withholds them because location
// access is off. Compared with the lower-cased output.
constexpr std::array<std::string_view, 4> blocked_markers{
    "standortberechtigungen",
    "location permissions are turned off",
    "because location is turned off",
    "since your location is turned off",
};

// SSID values with which Windows hides the real SSID, lower-cased. The empty text is kept for
// completeness, although an empty value is skipped before this comparison.
constexpr std::array<std::string_view, 19> blocked_ssid_values{
    "",
    "n/a",
    "not available",
    "<not available>",
    "location is turned off",
    "nicht verf\xC3\xBC"
    "gbar",
    "<nicht verf\xC3\xBC"
    "gbar>",
    "nicht verfugbar",
    "<nicht verfugbar>",
    "non disponibile",
    "<non disponibile>",
    "non disponible",
    "<non disponible>",
    "niet beschikbaar",
    "<niet beschikbaar>",
    "niedost\xC4\x99pna",
    "<niedost\xC4\x99pna>",
    "niedostepna",
    "<niedostepna>",
};

bool is_placeholder_ssid(std::string_view value) {
  const std::string lower_value = base::to_lower_unicode(value);
  return std::find(blocked_ssid_values.begin(), blocked_ssid_values.end(), lower_value) != blocked_ssid_values.end();
}

/// A block that shows a state line with a German or English state word. "disconnected" counts too, as
/// it contains "connected"; such a block shows no SSID line, so it changes nothing.
bool is_connected_block(std::string_view block) {
  if (!base::contains(block, "Status") && !base::contains(block, "State")) return false;
  const std::string lower = base::to_lower_unicode(block);
  return base::contains(lower, "verbunden") || base::contains(lower, "connected");
}

} // namespace

WifiReading parse_wlan_interfaces(std::string_view raw_output) {
  const std::string output = base::normalise_line_ends(raw_output);
  WifiReading reading;
  const std::string lower = base::to_lower_unicode(output);
  reading.location_blocked = std::any_of(blocked_markers.begin(), blocked_markers.end(),
                                         [&](std::string_view marker) { return base::contains(lower, marker); });

  const std::string text = base::strip_unicode(output);
  for (std::string_view block : base::split(text, "\n\n")) {
    if (!is_connected_block(block)) continue;
    for (std::string_view line : base::split(block, "\n")) {
      // Case-sensitive, so that the "BSSID" lines of the access points do not count.
      if (!base::strip_unicode(line).starts_with("SSID")) continue;
      const size_t colon = line.find(':');
      if (colon == std::string_view::npos) continue;
      std::string value = base::strip_unicode(line.substr(colon + 1)); // later colons belong to the SSID
      if (value.empty()) continue;
      if (is_placeholder_ssid(value)) {
        reading.location_blocked = true;
        continue;
      }
      reading.ssid = std::move(value);
      return reading;
    }
  }
  return reading;
}

std::vector<WlanInterface> read_wlan_interfaces(std::string_view raw_output) {
  std::vector<WlanInterface> interfaces;
  const std::string text = base::strip_unicode(base::normalise_line_ends(raw_output));
  for (std::string_view block : base::split(text, "\n\n")) {
    WlanInterface adapter;
    bool has_state = false;
    bool has_ssid = false;
    for (std::string_view line : base::split(block, "\n")) {
      const size_t colon = line.find(':');
      if (colon == std::string_view::npos) continue;
      const std::string label = base::strip_unicode(line.substr(0, colon));
      std::string value = base::strip_unicode(line.substr(colon + 1)); // later colons belong to the value
      if ((label == "State" || label == "Status") && !has_state) {
        adapter.state = std::move(value);
        has_state = true;
      } else if (label == "SSID" && !has_ssid && !value.empty()) {
        has_ssid = true;
        adapter.ssid_hidden = is_placeholder_ssid(value);
        if (!adapter.ssid_hidden) adapter.ssid = std::move(value);
      }
    }
    if (has_state) interfaces.push_back(std::move(adapter));
  }
  return interfaces;
}

std::string get_network_status(platform::System& system, const i18n::TextLookup& get_string,
                               const std::function<bool()>& has_internet) {
  if (!has_internet()) return get_string("network_offline");
  if (!system.is_windows()) return get_string("network_unknown");

  platform::RunOptions options;
  options.decoding = platform::Decoding::CodePage850;
  options.capture_stderr = false;
  options.hide_window = true;
  // The Wi-Fi assistant's limit: a hung netsh must not hold up the status refresh or the report for ever.
  options.timeout = NETSH_TIME_LIMIT;
  platform::RunResult result;
  try {
    result = system.run_shell(std::string(WLAN_INTERFACES_COMMAND), options);
  } catch (const platform::ProcessError& error) {
    // No command interpreter, or no answer in time: as with any netsh failure, nothing says Wi-Fi, so the
    // wired text.
    if (error.kind() == platform::ProcessError::Kind::NotFound ||
        error.kind() == platform::ProcessError::Kind::TimedOut) {
      return get_string("network_lan");
    }
    throw;
  }
  // netsh missing, the WLAN service not running (no Wi-Fi hardware) or any other netsh error.
  if (result.exit_code != 0) return get_string("network_lan");

  const WifiReading reading = parse_wlan_interfaces(result.out);
  if (reading.ssid) return std::string(WIFI_STATUS_PREFIX) + *reading.ssid;
  return get_string(reading.location_blocked ? "network_wifi_location_disabled" : "network_lan");
}

} // namespace network
