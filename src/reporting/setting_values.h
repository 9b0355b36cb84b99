// The reporting settings' fixed values that the configuration file writes as defaults and migrations.
// Constants only, with no code behind them and nothing to link, so that the Tk-free configuration
// library (quorvel_app_core, which the Windows cross build carries) can use them without the rest of
// reporting.
#pragma once

#include <string_view>

namespace reporting {

/// `server_mode` of the customer's own status server.
inline constexpr std::string_view SERVER_MODE_CUSTOM = "custom";
/// `server_mode` of the maker's hosted portal.
inline constexpr std::string_view SERVER_MODE_VELISTO = "velisto";

/// The maker's manifest of the latest versions; the setting `update_manifest_url` overrides it.
inline constexpr std::string_view DEFAULT_UPDATE_MANIFEST_URL = "https://www.velisto.example/update-manifest.json";

} // namespace reporting
