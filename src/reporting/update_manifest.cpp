/*
 * Fetches the update manifest, reduces its two layouts to one map of entries by product id, and
 * orders version texts. A response goes through parse_update_manifest_body for bytes to JSON and
 * normalize_update_manifest for JSON to entries; own_manifest_entry then picks this program's
 * entry. Content that cannot be used is reported as UpdateManifestError. The cache is separate:
 * fetch_update_manifest neither reads nor fills it, so its caller has to ask fresh() before and
 * call replace() after. Records in it are shared as const, and its mutex guards only the pointer.
 */
#include "reporting/update_manifest.h"

#include "base/json_text.h"
#include "base/json_truth.h"
#include "base/text.h"
#include "base/unicode.h"

#include <array>

namespace reporting {

namespace {

using Json = nlohmann::ordered_json;

// The characters 0x80 to 0x9F of windows-1252; 0 marks the five bytes it leaves undefined.
constexpr std::array<char32_t, 32> kWindows1252High = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                                       0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

enum class Charset { Utf8, Latin1, Windows1252 };

// The charset parameter of a Content-Type value, lower-cased; empty when there is none.
std::string declared_charset(const std::optional<std::string>& content_type) {
  if (!content_type) return {};
  for (std::string_view parameter : base::split(*content_type, ";")) {
    std::string item = base::trim(parameter);
    std::size_t equals = item.find('=');
    // The media type itself has no "=" and is passed over; the first charset parameter wins.
    // `text/plain; Charset="Latin1"` gives "latin1".
    if (equals == std::string::npos || base::to_lower_ascii(base::trim(item.substr(0, equals))) != "charset") continue;
    std::string value = base::trim(item.substr(equals + 1));
    // The length test keeps a lone quote from serving as both the opening and the closing one.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    return base::to_lower_ascii(value);
  }
  return {};
}

Charset charset_of(const std::string& name) {
  for (std::string_view latin1 : {"iso-8859-1", "iso8859-1", "iso_8859-1", "latin-1", "latin1", "l1"}) {
    if (name == latin1) return Charset::Latin1;
  }
  if (name == "windows-1252" || name == "cp1252") return Charset::Windows1252;
  // No declaration and an unknown name both mean UTF-8.
  return Charset::Utf8;
}

std::string decode_single_byte(std::string_view body, Charset charset) {
  std::string text;
  // Two bytes hold any code point up to U+07FF; the windows-1252 characters that need three just
  // make the string grow.
  text.reserve(body.size() * 2);
  for (char c : body) {
    auto byte = static_cast<unsigned char>(c);
    char32_t code_point = byte;
    // Only this range differs from Latin-1: byte 0x93 is index 19 and becomes U+201C, while under
    // Latin-1 it stays U+0093.
    if (charset == Charset::Windows1252 && byte >= 0x80 && byte <= 0x9F) {
      code_point = kWindows1252High[byte - 0x80];
      if (code_point == 0) code_point = 0xFFFD;
    }
    base::append_utf8(text, code_point);
  }
  return text;
}

// The text form of a manifest value that is given (truthy): a text as it is, a number in decimal, a
// flag as "True"/"False", an array or object as compact JSON.
std::string value_text(const Json& value) {
  switch (value.type()) {
  case Json::value_t::string:
    return value.get<std::string>();
  case Json::value_t::boolean:
    return value.get<bool>() ? "True" : "False";
  case Json::value_t::number_integer:
    return std::to_string(value.get<std::int64_t>());
  case Json::value_t::number_unsigned:
    return std::to_string(value.get<std::uint64_t>());
  default:
    // Floats come out as the shortest text that reads back the same ("2.0", "1e+16").
    return value.dump();
  }
}

// The first of `name` and `fallback` that is present and given, as trimmed text; empty when neither is.
// A text of blanks is given: it is taken, and trims to empty.
std::string read_member(const Json& object, const std::string& name, const std::string& fallback = {}) {
  for (const std::string* key : {&name, &fallback}) {
    // Skips the default fallback, so that a member whose name is empty is never looked up.
    if (key->empty()) continue;
    auto it = object.find(*key);
    // A member that is null, false, 0 or empty counts as not given, and the search goes on:
    // {"latest_version": null, "version": 2.0} yields "2.0".
    if (it != object.end() && base::json_truthy(*it)) return base::strip_unicode(value_text(*it));
  }
  return {};
}

std::string resolve_link(std::string_view manifest_url, const std::string& link) {
  // A link that cannot be parsed as a reference (blanks, control characters) stays as written; the
  // browser check of the update question decides about it.
  std::optional<std::string> resolved = base::resolve_url(manifest_url, link);
  return resolved ? *resolved : link;
}

UpdateManifestEntry entry_of(const Json& product, std::string version, std::string_view manifest_url) {
  std::string download = read_member(product, "download_url", "url");
  std::string changelog = read_member(product, "changelog_url");
  UpdateManifestEntry entry{std::move(version), std::string(manifest_url)};
  // The download link wins; the changelog is used only when there is no download link.
  if (!download.empty()) {
    entry.open_url = resolve_link(manifest_url, download);
  } else if (!changelog.empty()) {
    entry.open_url = resolve_link(manifest_url, changelog);
  }
  return entry;
}

// A number's digits without leading zeros: shorter means smaller, equal lengths compare as text.
int compare_numbers(const std::string& a, const std::string& b) {
  // Comparing digits as text works for numbers of any length without overflow, but relies on
  // stripped leading zeros: "9" is below "10" because it is shorter, whereas "09" would be
  // compared as text.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  int order = a.compare(b);
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

} // namespace

bool is_fresh(const UpdateManifestCacheRecord& record, double now) {
  // A record exactly as old as the limit is stale. `now` must come from the same clock as
  // `fetched_at`, in seconds.
  return now - record.fetched_at < UPDATE_MANIFEST_CACHE_TTL_SECONDS;
}

std::optional<UpdateManifestProducts> ManifestCache::fresh(double now) const {
  // Takes one reference and uses it for both the age check and the copy, so a replace() in between
  // cannot pair one record's age with another's products.
  std::shared_ptr<const UpdateManifestCacheRecord> current = record();
  if (!current || !is_fresh(*current, now)) return std::nullopt;
  return current->products;
}

void ManifestCache::replace(std::shared_ptr<const UpdateManifestCacheRecord> record) {
  // Readers that already hold the previous record keep it alive; they are not affected by the
  // swap.
  std::lock_guard lock(mutex_);
  record_ = std::move(record);
}

std::shared_ptr<const UpdateManifestCacheRecord> ManifestCache::record() const {
  std::lock_guard lock(mutex_);
  return record_;
}

std::string update_manifest_url(const std::optional<std::string>& setting) {
  // An absent setting and one of blanks only both select the default address.
  std::string url = setting ? base::strip_unicode(*setting) : std::string();
  return url.empty() ? std::string(DEFAULT_UPDATE_MANIFEST_URL) : url;
}

Json parse_update_manifest_body(std::string_view body, const std::optional<std::string>& content_type) {
  Charset charset = charset_of(declared_charset(content_type));
  std::string text = charset == Charset::Utf8 ? base::utf8_with_replacement(body) : decode_single_byte(body, charset);
  try {
    // The first reading that parses is taken, even when the declared charset was wrong and only
    // garbled some letters; the second reading runs only after a JSON error.
    return base::parse_json_text(text);
  } catch (const base::JsonTextError&) {
    // The declaration may be wrong: read the bytes as UTF-8, with or without a byte-order mark.
  }
  std::string_view utf8 = body;
  // Decoded as Latin-1, these three bytes become ordinary characters ahead of the JSON text and
  // make the first reading fail. Here they are dropped.
  if (utf8.substr(0, 3) == "\xEF\xBB\xBF") utf8.remove_prefix(3);
  try {
    return base::parse_json_text(utf8);
  } catch (const base::JsonTextError& e) {
    // The message describes the UTF-8 reading; the error of the declared charset is dropped.
    throw UpdateManifestError(e.what());
  }
}

UpdateManifestProducts normalize_update_manifest(const Json& document, std::string_view manifest_url) {
  if (!document.is_object()) throw UpdateManifestError("Ungültiges Update-Manifest (JSON-Objekt erwartet).");
  UpdateManifestProducts products;
  auto listed = document.find("products");
  // A "products" member that is not an object is ignored, and the document is read as the
  // single-product layout below.
  if (listed != document.end() && listed->is_object()) {
    for (const auto& [id, product] : listed->items()) {
      if (!product.is_object()) continue;
      std::string version = read_member(product, "latest_version", "version");
      // One unusable product is left out without voiding the others.
      if (version.empty()) continue;
      products[id] = entry_of(product, std::move(version), manifest_url);
    }
    // Once a products object exists, the top-level version is not consulted, so an empty object is
    // an error as well.
    if (products.empty()) {
      throw UpdateManifestError("Ungültiges Update-Manifest: Keine gültigen Produktdaten gefunden.");
    }
    return products;
  }
  std::string version = read_member(document, "latest_version", "version");
  if (version.empty()) throw UpdateManifestError("Ungültiges Update-Manifest: Feld 'latest_version' fehlt.");
  // The single-product layout names no product; filing it under this program's id lets
  // own_manifest_entry find it the same way.
  products[std::string(UPDATE_MANIFEST_PRODUCT_ID)] = entry_of(document, std::move(version), manifest_url);
  return products;
}

UpdateManifestProducts fetch_update_manifest(base::HttpClient& client, const std::string& manifest_url,
                                             std::chrono::milliseconds timeout) {
  base::HttpRequestOptions options;
  options.timeout = timeout;
  options.headers = {{"Accept", "application/json"}, {"Cache-Control", "no-cache"}};
  options.follow_redirects = true;
  options.max_body_bytes = UPDATE_MANIFEST_MAX_BYTES;
  base::HttpResponse response = client.get(manifest_url, options);
  // Has to precede the parsing, so that a failed request is reported by its status and not as a
  // malformed manifest.
  response.raise_for_status();
  // Relative links are resolved against the address that was asked for, also when a redirect led
  // elsewhere.
  return normalize_update_manifest(parse_update_manifest_body(response.body, response.header("Content-Type")),
                                   manifest_url);
}

UpdateManifestEntry own_manifest_entry(const UpdateManifestProducts& products) {
  auto it = products.find(std::string(UPDATE_MANIFEST_PRODUCT_ID));
  // normalize_update_manifest accepts a manifest that lists only other products, so this program's
  // absence shows up only here.
  if (it == products.end()) throw UpdateManifestError("Ungültiges Update-Manifest: Produkt 'quorvel' fehlt.");
  return it->second;
}

// Collects each run of digits wherever it stands and keeps it as text, so a long build number
// cannot overflow: "v2024.007" gives "2024" and "7".
std::vector<std::string> _extract_version_numbers(std::string_view version_value) {
  std::vector<std::string> numbers;
  std::size_t i = 0;
  while (i < version_value.size()) {
    if (version_value[i] < '0' || version_value[i] > '9') {
      ++i;
      continue;
    }
    std::size_t start = i;
    while (i < version_value.size() && version_value[i] >= '0' && version_value[i] <= '9') ++i;
    std::string_view run = version_value.substr(start, i - start);
    std::size_t first = run.find_first_not_of('0');
    // A run of zeros alone would strip to nothing; it is kept as "0".
    numbers.emplace_back(first == std::string_view::npos ? std::string_view("0") : run.substr(first));
  }
  return numbers;
}

// Returns what follows the leading digits and separators, in lower case so that case does not
// matter later: "v1.2-Beta" gives "beta" and "1.2" gives an empty text.
std::string _extract_version_suffix(std::string_view version_value) {
  std::string text = base::strip_unicode(version_value);
  std::string_view rest = text;
  if (!rest.empty() && (rest.front() == 'v' || rest.front() == 'V')) rest.remove_prefix(1);
  std::size_t start = rest.find_first_not_of("0123456789._-");
  rest = start == std::string_view::npos ? std::string_view() : rest.substr(start);
  return base::to_lower_unicode(rest);
}

int _compare_versions(std::string_view local_version, std::string_view remote_version) {
  std::vector<std::string> local = _extract_version_numbers(local_version);
  std::vector<std::string> remote = _extract_version_numbers(remote_version);
  // A version without digits cannot be ordered; 0 means that no update is offered.
  if (local.empty() || remote.empty()) return 0;
  std::size_t length = std::max(local.size(), remote.size());
  // Missing parts count as zero, which makes "1.2" equal to "1.2.0".
  local.resize(length, "0");
  remote.resize(length, "0");
  for (std::size_t i = 0; i < length; ++i) {
    // The first differing part decides, by value and not as text: "1.10" is above "1.9".
    if (int order = compare_numbers(local[i], remote[i]); order != 0) return order;
  }
  std::string local_suffix = _extract_version_suffix(local_version);
  std::string remote_suffix = _extract_version_suffix(remote_version);
  if (local_suffix == remote_suffix) return 0;
  // The numbers are equal and the suffixes differ from here on. The version without a suffix is
  // the newer one, so "1.2-beta" against "1.2" gives -1.
  if (remote_suffix.empty()) return -1;
  if (local_suffix.empty()) return 1;
  // Byte order of UTF-8 is the order of the code points.
  return local_suffix < remote_suffix ? -1 : 1;
}

} // namespace reporting
