// The update manifest: where it is fetched from by default.
#pragma once

#include <string_view>

namespace reporting {

/// The maker's manifest of the latest versions; the setting `update_manifest_url` overrides it.
inline constexpr std::string_view DEFAULT_UPDATE_MANIFEST_URL = "https://www.velisto.example/update-manifest.json";

} // namespace reporting
