// The network status text, read from the output of "netsh wlan show interfaces". netsh prints one block
// per interface, separated by empty lines, with "Name : value" lines in the language of Windows; only the
// German and English state words are understood, and the SSID line is the same in every language.
#include "network/network_status.h"

#include "base/text.h"

#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <optional>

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
    "nicht verf\xC3\xBC" "gbar",
    "<nicht verf\xC3\xBC" "gbar>",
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

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

/// Decodes the code point at `position`; none (and a length of 1) for a byte that starts no valid sequence.
std::optional<char32_t> code_point_at(std::string_view text, size_t position, size_t& length) {
  utf8proc_int32_t code_point = -1;
  const auto read = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + position),
                                     static_cast<utf8proc_ssize_t>(text.size() - position), &code_point);
  if (read <= 0 || code_point < 0) {
    length = 1;
    return std::nullopt;
  }
  length = static_cast<size_t>(read);
  return static_cast<char32_t>(code_point);
}

/// Full Unicode lower-casing, so that "Ü" becomes "ü" as well as "A" becomes "a". Bytes that are not
/// UTF-8 are kept as they are.
std::string to_lower_unicode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t length = 0;
    const auto code_point = code_point_at(text, i, length);
    if (!code_point) {
      out += text[i];
    } else if (*code_point == 0x130) {
      // The one capital whose small form is two code points: "i" and a combining dot above.
      base::append_utf8(out, U'i');
      base::append_utf8(out, 0x307);
    } else {
      base::append_utf8(out, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(*code_point))));
    }
    i += length;
  }
  return out;
}

/// White space as Unicode counts it, including the no-break space that code page 850 has at 0xFF.
bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

/// Removes white space (Unicode's, not only ASCII's) at both ends.
std::string strip(std::string_view text) {
  size_t begin = text.size();
  size_t end = 0;
  for (size_t i = 0; i < text.size();) {
    size_t length = 0;
    const auto code_point = code_point_at(text, i, length);
    if (!code_point || !is_unicode_space(*code_point)) {
      begin = std::min(begin, i);
      end = i + length;
    }
    i += length;
  }
  return begin < end ? std::string(text.substr(begin, end - begin)) : std::string();
}

/// "\r\n" and a lone "\r" become "\n".
std::string normalise_line_ends(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

/// Splits at every occurrence of `separator`; pieces may be empty.
std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  for (size_t at; (at = text.find(separator, start)) != std::string_view::npos; start = at + separator.size()) {
    pieces.push_back(text.substr(start, at - start));
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

/// A block that shows a state line with a German or English state word. "disconnected" counts too, as
/// it contains "connected"; such a block shows no SSID line, so it changes nothing.
bool is_connected_block(std::string_view block) {
  if (!contains(block, "Status") && !contains(block, "State")) return false;
  const std::string lower = to_lower_unicode(block);
  return contains(lower, "verbunden") || contains(lower, "connected");
}

struct WifiReading {
  std::optional<std::string> ssid; ///< the first real SSID of a connected interface
  bool location_blocked = false;   ///< Windows withheld the Wi-Fi details: location access is off
};

WifiReading read_interfaces_output(const std::string& output) {
  WifiReading reading;
  const std::string lower = to_lower_unicode(output);
  reading.location_blocked = std::any_of(blocked_markers.begin(), blocked_markers.end(),
                                         [&](std::string_view marker) { return contains(lower, marker); });

  const std::string text = strip(output);
  for (std::string_view block : split(text, "\n\n")) {
    if (!is_connected_block(block)) continue;
    for (std::string_view line : split(block, "\n")) {
      // Case-sensitive, so that the "BSSID" lines of the access points do not count.
      if (!strip(line).starts_with("SSID")) continue;
      const size_t colon = line.find(':');
      if (colon == std::string_view::npos) continue;
      std::string value = strip(line.substr(colon + 1)); // later colons belong to the SSID
      if (value.empty()) continue;
      const std::string lower_value = to_lower_unicode(value);
      if (std::find(blocked_ssid_values.begin(), blocked_ssid_values.end(), lower_value) !=
          blocked_ssid_values.end()) {
        reading.location_blocked = true;
        continue;
      }
      reading.ssid = std::move(value);
      return reading;
    }
  }
  return reading;
}

} // namespace

std::string get_network_status(platform::System& system,
                               const std::function<std::string(std::string_view key)>& get_string,
                               const std::function<bool()>& has_internet) {
  if (!has_internet()) return get_string("network_offline");
  if (!system.is_windows()) return get_string("network_unknown");

  platform::RunOptions options;
  options.decoding = platform::Decoding::CodePage850;
  options.capture_stderr = false;
  options.hide_window = true;
  platform::RunResult result;
  try {
    result = system.run_shell(std::string(WLAN_INTERFACES_COMMAND), options);
  } catch (const platform::ProcessError& error) {
    // No command interpreter: as with any netsh failure, nothing says Wi-Fi, so the wired text.
    if (error.kind() == platform::ProcessError::Kind::NotFound) return get_string("network_lan");
    throw;
  }
  // netsh missing, the WLAN service not running (no Wi-Fi hardware) or any other netsh error.
  if (result.exit_code != 0) return get_string("network_lan");

  const WifiReading reading = read_interfaces_output(normalise_line_ends(result.out));
  if (reading.ssid) return std::string(WIFI_STATUS_PREFIX) + *reading.ssid;
  return get_string(reading.location_blocked ? "network_wifi_location_disabled" : "network_lan");
}

} // namespace network
