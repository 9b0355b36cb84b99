// How the booth computer is connected: the reachability test (a plain TCP connection to public DNS
// resolvers) and the one-line network status text of the status card and of every status report, read
// from "netsh wlan show interfaces" on Windows. Stateless and blocking; any thread, several at once.
#pragma once

#include "i18n/text_lookup.h"
#include "platform/system.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace network {

/// An IPv4 address in dotted form and a TCP port.
using ConnectionTarget = std::pair<std::string, int>;

/// The time-out of one connection attempt that every caller of the reachability test uses.
inline constexpr std::chrono::milliseconds DEFAULT_CONNECTION_TIMEOUT{2000};

/// The command line, run through the command interpreter, that reports the Wi-Fi interfaces.
inline constexpr std::string_view WLAN_INTERFACES_COMMAND = "netsh wlan show interfaces";

/// The prefix of the Wi-Fi result, the same in every language and never looked up (so its space stays an
/// ordinary space): U+1F4F6, a space, "WiFi:", a space.
inline constexpr std::string_view WIFI_STATUS_PREFIX = "\xF0\x9F\x93\xB6 WiFi: ";

/// The reachability targets in the order they are tried: the DNS port of three public resolvers run by
/// three different operators.
const std::vector<ConnectionTarget>& connection_targets();

/// Opens a TCP connection to each target in turn with System::tcp_connect, `timeout` covering each
/// connection attempt, and closes it at once without sending anything. True on the first target that
/// accepts, and no later target is tried; false when all failed. Every socket failure (refused,
/// unreachable, timed out, a malformed address) only makes that target unreachable; nothing is reported
/// or thrown.
bool _has_internet_connection(platform::System& system, const std::vector<ConnectionTarget>& targets,
                              std::chrono::milliseconds timeout);

/// What the output of WLAN_INTERFACES_COMMAND says about Wi-Fi.
struct WifiReading {
  std::optional<std::string> ssid; ///< the first real SSID of a connected interface
  bool location_blocked = false;   ///< Windows withheld the Wi-Fi details: location access is off

  bool operator==(const WifiReading&) const = default;
};

/// Reads the output of WLAN_INTERFACES_COMMAND, with any line ends. netsh prints one block per interface,
/// separated by empty lines, with "Name : value" lines in the language of Windows; only the German and
/// English state words are understood, and the SSID line is the same in every language. The SSID is taken
/// from the first connected block that shows a real one (everything after the first colon, stripped);
/// a placeholder SSID or a notice about location access sets `location_blocked` instead.
WifiReading parse_wlan_interfaces(std::string_view output);

/// One Wi-Fi interface as WLAN_INTERFACES_COMMAND shows it.
struct WlanInterface {
  std::string state;               ///< the value of its "State" or "Status" line, stripped, as shown
  std::optional<std::string> ssid; ///< the value of its "SSID" line when that is a real one
  bool ssid_hidden = false;        ///< its SSID line shows a placeholder: Windows withholds the name

  bool operator==(const WlanInterface&) const = default;
};

/// The interfaces of the output of WLAN_INTERFACES_COMMAND, in their order: every block with a line
/// labelled exactly "State" or "Status" (the header and the hosted network's block have none).
std::vector<WlanInterface> read_wlan_interfaces(std::string_view output);

/// The network status text in the current language: `network_offline` when `has_internet` says no (no
/// command is run), `network_unknown` when the system is not Windows, WIFI_STATUS_PREFIX followed by the
/// SSID of the first connected Wi-Fi interface that shows a real one, `network_wifi_location_disabled`
/// when Windows hides the SSID because location access is off, and `network_lan` otherwise, also when
/// netsh ends with a non-zero status, runs past NETSH_TIME_LIMIT (it is then ended) or the command
/// interpreter is missing. `get_string` looks up a translation key. Any other failure to start the command
/// reaches the caller as platform::ProcessError.
std::string get_network_status(platform::System& system, const i18n::TextLookup& get_string,
                               const std::function<bool()>& has_internet);

} // namespace network
