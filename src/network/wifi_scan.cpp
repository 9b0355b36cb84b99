/*
 * Turns netsh's network list into one entry for each SSID, strongest signal first.
 * _parse_netsh_output works as a small state machine: an SSID line selects the current network,
 * and the detail lines below it fill that entry until the next SSID line. The password flag and
 * the sorting wait until the last line is read, because later lines can still change an entry and
 * index_of holds positions in the unsorted list.
 */
#include "network/wifi_scan.h"

#include "base/text.h"
#include "network/netsh.h"

#include <algorithm>
#include <map>

namespace network {

namespace {

/// Lines split at LF, CR LF and a lone CR.
std::vector<std::string_view> universal_lines(std::string_view text) {
  // The views point into `text`, which must outlive them.
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n' && text[i] != '\r') continue;
    lines.push_back(text.substr(start, i - start));
    // Steps over the LF of a CR LF pair, which would otherwise yield an extra empty line.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::string after_first_colon(const std::string& line) {
  const auto colon = line.find(':');
  // The exception leaves the whole parse, so no partial list is returned.
  if (colon == std::string::npos) throw WifiScanParseError("Unexpected line in the network list: " + line);
  return base::trim(std::string_view(line).substr(colon + 1));
}

int signal_value(const std::string& line) {
  std::string value = after_first_colon(line);
  while (!value.empty() && value.back() == '%') value.pop_back();
  const std::optional<long long> number = base::parse_whole_number(value);
  // The range is tested before the cast, so the value fits an int; "87%" gives 87, and a text
  // without a readable number gives 0.
  if (!number || *number > 100000 || *number < -100000) return 0;
  return static_cast<int>(*number);
}

} // namespace

bool _is_open_network(std::string_view auth_value) {
  const std::string lowered = base::to_lower_ascii(auth_value);
  return base::contains(lowered, "open") || base::contains(lowered, "none");
}

std::vector<WifiNetwork> _parse_netsh_output(std::string_view output) {
  std::vector<WifiNetwork> networks; // in order of first appearance
  std::map<std::string, std::size_t> index_of;
  std::optional<std::size_t> current;
  for (std::string_view raw : universal_lines(output)) {
    const std::string line = base::trim(raw);
    if (line.empty()) continue;
    // Matched at the start of the line only, so a "BSSID 1" line does not begin a new network.
    if (line.rfind("SSID ", 0) == 0) {
      // Cleared first, so the details below a skipped SSID line are dropped and not credited to
      // the network before it. A nameless "SSID 3 : " loses its last blank in the trim, so the
      // separator is not found and the line is skipped.
      current.reset();
      const auto separator = line.find(" : ");
      if (separator == std::string::npos) continue;
      std::string name = base::trim(std::string_view(line).substr(separator + 3));
      if (name.empty()) continue;
      // A repeated SSID leads back to its first entry. For a new one, the size before push_back is
      // the index it will get.
      auto [it, inserted] = index_of.emplace(name, networks.size());
      if (inserted) {
        WifiNetwork network;
        network.ssid = std::move(name);
        network.signal = 0;
        networks.push_back(std::move(network));
      }
      current = it->second;
      continue;
    }
    if (!current) continue;
    WifiNetwork& network = networks[*current];
    if (base::contains(line, "Authentication")) {
      network.auth = after_first_colon(line);
    } else if (base::contains(line, "Encryption")) {
      network.encryption = after_first_colon(line);
    } else if (line.rfind("Signal", 0) == 0) {
      // Keeps the strongest of several access points: 40%, 75% and 60% leave 75.
      network.signal = std::max(network.signal.value_or(0), signal_value(line));
    }
  }
  // An entry without an authentication text counts as needing a password.
  for (WifiNetwork& network : networks) network.requires_password = !_is_open_network(network.auth);
  // The stable sort keeps networks of equal signal in the order netsh listed them.
  std::stable_sort(networks.begin(), networks.end(), [](const WifiNetwork& a, const WifiNetwork& b) {
    return a.signal.value_or(0) > b.signal.value_or(0);
  });
  return networks;
}

std::vector<WifiNetwork> scan_wifi_networks(platform::System& system) {
  return _parse_netsh_output(run_netsh(system, WIFI_SCAN_ARGUMENTS).out);
}

} // namespace network
