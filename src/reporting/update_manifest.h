// The update manifest: the latest released version of each product and the page to fetch it from, read
// from a small JSON document on the maker's web site, and the comparison of version texts.
// Its default address, DEFAULT_UPDATE_MANIFEST_URL, is a setting default and sits with the others in
// reporting/setting_values.h.
//
// Thread rule: pure functions, any thread; fetch_update_manifest blocks for the request.
#pragma once

#include "base/clock.h"
#include "base/http_client.h"
#include "reporting/setting_values.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace reporting {

/// This program's product id in the manifest.
inline constexpr std::string_view UPDATE_MANIFEST_PRODUCT_ID = "quorvel";
/// The photobooth software's product id in the manifest.
inline constexpr std::string_view PHOTOBOOTH_PRODUCT_ID = "velisto";
/// How long fetched products are served from the cache, in seconds.
inline constexpr double UPDATE_MANIFEST_CACHE_TTL_SECONDS = 900;
/// Bounds connecting and each wait for data of the manifest request; the whole request ends by twice it.
inline constexpr std::chrono::milliseconds UPDATE_MANIFEST_TIMEOUT{6000};
/// The most body bytes read of the manifest, a few product entries.
inline constexpr std::size_t UPDATE_MANIFEST_MAX_BYTES = 1024 * 1024;

/// One product of the manifest.
struct UpdateManifestEntry {
  std::string latest_version; ///< never empty, trimmed
  std::string open_url;       ///< the download page, else the release notes, else the manifest itself

  bool operator==(const UpdateManifestEntry&) const = default;
};

/// The manifest reduced to product id -> entry ("quorvel" for this program, "velisto" for the
/// photobooth software). Never empty; never changed once built.
using UpdateManifestProducts = std::map<std::string, UpdateManifestEntry>;

/// The products of the last successful fetch and when it ended (seconds since the Unix epoch).
struct UpdateManifestCacheRecord {
  double fetched_at = 0;
  UpdateManifestProducts products;
};

/// Fresh while less than UPDATE_MANIFEST_CACHE_TTL_SECONDS have passed since the fetch.
bool is_fresh(const UpdateManifestCacheRecord& record, double now);

/// The last successful fetch, one record for every manifest address; none before the first.
///
/// Thread rule: any thread. The record is read and replaced under the cache's own lock, which is never held
/// across a request; the fetch that replaces last leaves its record.
class ManifestCache {
public:
  /// Test seam: the wall clock of the record's age; tests set it before any fetch.
  std::function<double()> clock = base::unix_time_seconds;

  /// The cached products while the record is fresh at `now`; none before the first fetch or once it expired.
  std::optional<UpdateManifestProducts> fresh(double now) const;
  /// Makes `record` the cached one.
  void replace(std::shared_ptr<const UpdateManifestCacheRecord> record);
  /// The cached record, fresh or not; none before the first fetch.
  std::shared_ptr<const UpdateManifestCacheRecord> record() const;

private:
  mutable std::mutex mutex_;
  std::shared_ptr<const UpdateManifestCacheRecord> record_;
};

/// A manifest that is no usable document; what() is the text shown to the user. The texts of the
/// manifest's own faults are fixed German sentences; a body that is no JSON carries the parser's words.
class UpdateManifestError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

/// The manifest address: the setting `update_manifest_url` trimmed, else DEFAULT_UPDATE_MANIFEST_URL.
std::string update_manifest_url(const std::optional<std::string>& setting);

/// Parses an answer's body: first as text in the character set that `content_type` declares (ISO-8859-1
/// and windows-1252 are transcoded; UTF-8, no declaration and any other one read as UTF-8 with invalid
/// bytes replaced), then, when that fails, as strict UTF-8 after a leading byte-order mark. Throws
/// UpdateManifestError with the parser's message when both fail.
nlohmann::ordered_json parse_update_manifest_body(std::string_view body,
                                                  const std::optional<std::string>& content_type);

/// Reduces a parsed manifest to its products. A `products` member that is an object gives the product-list
/// form (the top level is not read); any other object is the single-product form, this program's entry
/// alone. Links are resolved against `manifest_url` (RFC 3986). Throws UpdateManifestError.
UpdateManifestProducts normalize_update_manifest(const nlohmann::ordered_json& document, std::string_view manifest_url);

/// GETs the manifest with "Accept: application/json" and "Cache-Control: no-cache", following redirects,
/// and reduces it to its products; links resolve against `manifest_url`, not a redirect's target. Throws
/// base::HttpTransportError, base::HttpStatusError (a final status from 400 to 599) or UpdateManifestError.
UpdateManifestProducts fetch_update_manifest(base::HttpClient& client, const std::string& manifest_url,
                                             std::chrono::milliseconds timeout = UPDATE_MANIFEST_TIMEOUT);

/// This program's entry; throws UpdateManifestError "Produkt 'quorvel' fehlt." when the manifest lacks it.
UpdateManifestEntry own_manifest_entry(const UpdateManifestProducts& products);

/// The numbers of a version text: every run of the ASCII digits 0-9, in order, each given as its decimal
/// digits without leading zeros ("0" for zero) so that numbers of any length compare.
std::vector<std::string> _extract_version_numbers(std::string_view version_value);

/// What follows the numbers: the text trimmed, one leading "v" or "V" dropped, the leading run of digits,
/// dots, hyphens and underscores removed, lower-cased. A blank after the numbers stays at its front.
std::string _extract_version_suffix(std::string_view version_value);

/// -1 when `remote_version` is newer than `local_version`, 1 when it is older, 0 when they count as equal
/// (also when either has no digits). Numbers are compared padded with zeros; at equal numbers a version
/// with a suffix ranks below the one without, and two suffixes compare by character code.
int _compare_versions(std::string_view local_version, std::string_view remote_version);

} // namespace reporting
