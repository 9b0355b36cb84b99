// The update manifest: the latest released version of each product and the page to fetch it from.
// Its default address, DEFAULT_UPDATE_MANIFEST_URL, is a setting default and sits with the others in
// reporting/setting_values.h.
#pragma once

#include "reporting/setting_values.h"

#include <map>
#include <string>

namespace reporting {

/// One product of the manifest.
struct UpdateManifestEntry {
  std::string latest_version; ///< never empty, trimmed
  std::string open_url;       ///< the download page, else the release notes, else the manifest itself
};

/// The manifest reduced to product id -> entry ("quorvel" for this program, "velisto" for the
/// photobooth software).
using UpdateManifestProducts = std::map<std::string, UpdateManifestEntry>;

} // namespace reporting
