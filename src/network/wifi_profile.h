// The Windows Wi-Fi profile of a network: a WLANProfile document (schema version 1) with an open security
// section or an unprotected pass-phrase key, written to a new temporary file for "netsh wlan add profile".
// Stateless; any thread.
#pragma once

#include "network/wifi_scan.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

namespace network {

/// The default namespace of version 1 of the WLANProfile schema.
inline constexpr std::string_view WLAN_PROFILE_NAMESPACE = "http://www.microsoft.com/networking/WLAN/profile/v1";

/// The profile's (authentication, cipher) for the scanned texts: WPA3 "WPA3SAE", WPA2 "WPA2PSK", WPA
/// "WPAPSK", open/none ("open", "none"), anything else "WPA2PSK"; the cipher "AES" for aes/ccmp, else
/// "TKIP" for tkip, else "AES". Letter case does not count; the first matching rule decides.
std::pair<std::string, std::string> _map_authentication(std::string_view auth_value, std::string_view encryption_value);

/// `value` with &, <, >, " and ' replaced by their predefined XML entity references.
std::string _escape_xml(std::string_view value);

/// The profile document: profile name and SSID name are the network's name, connection mode "auto" or
/// "manual", and for any authentication but open a shared pass-phrase key holding `password`. An open
/// network's document carries no key, whatever `password` holds.
std::string wlan_profile_document(const WifiNetwork& network, std::string_view password, bool auto_connect);

/// Writes the profile document to a new file ending in ".xml", created exclusively in `temp_folder`, as
/// UTF-8 without a byte-order mark, and returns its path. Throws std::filesystem::filesystem_error (the
/// pass-phrase never in its text); a partly written file is removed first.
std::filesystem::path _create_profile(const std::filesystem::path& temp_folder, const WifiNetwork& network,
                                      std::string_view password, bool auto_connect);

} // namespace network
