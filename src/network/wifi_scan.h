// The Wi-Fi networks in range, from "netsh wlan show networks mode=Bssid": one record per network name with
// the best signal over all its access points, strongest first. Stateless; any thread.
#pragma once

#include "platform/system.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace network {

/// One Wi-Fi network of a scan, or one typed by hand (which has no signal).
struct WifiNetwork {
  /// The name as netsh prints it, blanks around it removed; never empty.
  std::string ssid;
  /// The authentication and cipher texts as printed ("Unknown" when the output gives none).
  std::string auth = "Unknown";
  std::string encryption = "Unknown";
  /// The best signal percentage of its access points; none for a network typed by hand.
  std::optional<int> signal;
  bool requires_password = true;

  bool operator==(const WifiNetwork&) const = default;
};

/// The arguments after netsh of the scan.
inline const std::vector<std::string> WIFI_SCAN_ARGUMENTS{"wlan", "show", "networks", "mode=Bssid"};

/// An Authentication, Encryption or Signal line without a colon: the output is not what the parser knows.
class WifiScanParseError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

/// True when the authentication text names an open network: it contains "open" or "none" in any case.
bool _is_open_network(std::string_view auth_value);

/// Reads the scan output (any line ends). Networks are found by their "SSID <n> : <name>" lines; a name that
/// comes again updates its first entry; an empty name is skipped with the lines below it. Only the English
/// words "Authentication", "Encryption" and "Signal" are understood, so in other languages auth and
/// encryption stay "Unknown" (and a password is asked for). Sorted by signal, highest first, equal signals
/// in the order listed. Throws WifiScanParseError for a marker line without ":".
std::vector<WifiNetwork> _parse_netsh_output(std::string_view output);

/// Runs the scan through netsh (netsh.h: time limit, UTF-8 with invalid bytes dropped) and parses it.
/// Throws CommandFailure, platform::ProcessError and WifiScanParseError.
std::vector<WifiNetwork> scan_wifi_networks(platform::System& system);

} // namespace network
