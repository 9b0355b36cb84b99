// Joining a Wi-Fi network: the choice between a scanned network and a typed name, the profile import and
// the connect request through netsh, and the wait for Windows to show the network connected. Stateless;
// any thread (the connection blocks for up to the time it waits).
#pragma once

#include "network/wifi_scan.h"
#include "platform/system.h"

#include <chrono>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace network {

/// How long the connection waits for Windows to show the network connected, how often it asks, and how
/// much longer it waits while an interface is still associating or authenticating at the end.
struct ConnectTimings {
  std::chrono::milliseconds connect_check{15000};
  std::chrono::milliseconds poll_interval{1000};
  std::chrono::milliseconds joining_extension{30000};
};

/// netsh accepted the connect request, but the interfaces clearly showed the network not connected.
class NetworkNotConnected : public std::runtime_error {
public:
  explicit NetworkNotConnected(std::string ssid);
  const std::string& ssid() const { return ssid_; }

private:
  std::string ssid_;
};

/// A network typed by hand: the name trimmed, WPA2-Personal with AES, a password required, no signal.
WifiNetwork manual_network(std::string_view ssid_text);

/// The network Connect works with: the chosen list row when `selected_index` lies inside `networks`, else
/// the typed name when it holds more than blanks, else none.
std::optional<WifiNetwork> choose_network(std::optional<std::size_t> selected_index,
                                          const std::vector<WifiNetwork>& networks, std::string_view manual_ssid);

/// The arguments after netsh that import the profile file for the current user, and that connect to it.
std::vector<std::string> add_profile_arguments(const std::filesystem::path& profile_file);
std::vector<std::string> connect_arguments(std::string_view ssid);
/// The arguments after netsh that report the Wi-Fi interfaces.
inline const std::vector<std::string> SHOW_INTERFACES_ARGUMENTS{"wlan", "show", "interfaces"};

/// Whether an SSID as netsh shows it may be `ssid`. netsh prints in a code page of the system, which
/// keeps ASCII as it is but may show a character outside ASCII as one to four other characters outside
/// ASCII, or as a question mark.
bool may_show_ssid(std::string_view shown, std::string_view ssid);

/// Asks netsh for the interfaces (network_status.h reads them) until one shows `ssid` connected, or
/// `timings.connect_check` has passed, or longer while an interface is still joining. False only when
/// the last answer clearly shows the network not connected: every interface disconnected, connected to
/// another network or, after the extension, still joining. Where it cannot tell (the SSID withheld, a
/// state word of another language, no interface listed, netsh failed or hung) the result is true.
bool wait_until_connected(platform::System& system, const std::string& ssid, const ConnectTimings& timings);

/// The whole connection: writes the profile to a new file in the system's temporary folder, imports it,
/// removes the file whatever happened, asks netsh to connect (the name unescaped, one argument each) and
/// waits for the network with wait_until_connected. Throws CommandFailure (import or connect refused),
/// platform::ProcessError (netsh missing or out of time), std::filesystem::filesystem_error (the file)
/// and NetworkNotConnected; no failure text contains the password.
void connect_to_network(platform::System& system, const WifiNetwork& network, const std::string& password,
                        bool auto_connect, const ConnectTimings& timings = {});

/// The details of a failed connection for its error box: for a CommandFailure its error output when not
/// empty, else its standard output, trimmed, and its own text when nothing is left; for any other error
/// its text.
std::string connection_failure_details(const std::exception& error);

} // namespace network
