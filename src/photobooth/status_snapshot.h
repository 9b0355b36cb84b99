// The photobooth facts of every status report: the feature switches of the photobooth software, when its
// newest photo session began and when its picture was taken, whether it runs, its installed version, the
// version of this program and the latest versions the update manifest offers for both. Every call reads
// the files and the session folders anew; only the installed version and the manifest come from caches,
// which the callers own. Runs on the reporting thread, once per report; each fact degrades to null on
// its own and the snapshot always holds all ten.
#pragma once

#include "photobooth/json_file.h"

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace photobooth {

/// The e-mail, print and cloud switches: true, false or none.
struct PhotoboothFeatureFlags {
  std::optional<bool> email_enabled;
  std::optional<bool> print_enabled;
  std::optional<bool> cloud_enabled;
  bool operator==(const PhotoboothFeatureFlags&) const = default;
};

/// The start of the newest photo session and the capture time of its picture, as UTC time texts.
struct SessionActivity {
  std::optional<std::string> last_session_at;
  std::optional<std::string> last_capture_at;
  bool operator==(const SessionActivity&) const = default;
};

/// The photobooth facts of one status report.
struct PhotoboothStatusSnapshot {
  std::optional<bool> email_enabled;
  std::optional<bool> print_enabled;
  std::optional<bool> cloud_enabled;
  std::optional<std::string> last_session_at;
  std::optional<std::string> last_capture_at;
  bool photobooth_running = false;
  std::optional<std::string> velisto_version;
  std::string quorvel_version;
  std::optional<std::string> velisto_latest_version;
  std::optional<std::string> quorvel_latest_version;

  /// The ten members as a JSON object, in the order above (none as null), for the status report.
  JsonValue to_json() const;
};

/// The manifest's latest version text of each product id, as the manifest gives it.
using LatestVersionsByProduct = std::map<std::string, std::string>;

/// Where the snapshot takes what it does not read itself. The callables run in the order of the members
/// they fill, each once per snapshot.
struct SnapshotSources {
  std::optional<std::filesystem::path> config_dir;  ///< the photobooth configuration folder, if known
  std::optional<std::filesystem::path> storage_dir; ///< the photobooth storage folder, if known
  std::function<bool()> is_photobooth_running;
  std::function<std::optional<std::string>()> installed_version;
  std::string app_version;
  /// The update manifest's products; throws when the manifest cannot be had.
  std::function<LatestVersionsByProduct()> latest_versions;
};

/// The manifest product ids of the photobooth software and of this program.
inline constexpr std::string_view VELISTO_PRODUCT_ID = "velisto";
inline constexpr std::string_view QUORVEL_PRODUCT_ID = "quorvel";

/// Gathers the snapshot. A manifest that cannot be had prints
/// "Update-Manifest konnte fuer Statusdaten nicht geladen werden: <error>" and leaves both latest versions
/// null; the unreadable files and folders print what their readers print.
PhotoboothStatusSnapshot get_photobooth_status_snapshot(const SnapshotSources& sources);

/// The three switches: each feature's own file ("email.json", "print.json", "cloud.json") decides through
/// its `enabled`, unless that is missing or null; then `enabled` under the feature's key in
/// "app_config.json" does. All none without a configuration folder.
PhotoboothFeatureFlags _get_photobooth_feature_flags(const std::optional<std::filesystem::path>& config_dir);

/// The times of the newest photo session in "sessions" of the storage folder: the digit-named folder with
/// the greatest name (compared as text), else the folder changed last. Falls back from "session.json" to
/// the modification times of the picture, the session file and the folder.
SessionActivity _get_latest_session_activity(const std::optional<std::filesystem::path>& storage_dir);

/// The value reached by following `keys` through nested objects; null where one is missing or a value
/// on the way is no object. With no keys, `data` itself.
JsonValue _get_nested_value(const JsonValue& data, std::initializer_list<std::string_view> keys);

/// A switch value: a boolean itself; an integer false for 0, else true; a text (trimmed, letter case
/// ignored) "1", "true", "yes", "on" or "0", "false", "no", "off"; none for anything else, fractional
/// numbers included.
std::optional<bool> _coerce_bool(const JsonValue& value);

/// A time as UTC time text ("2024-05-01T10:34:56Z", with ".ffffff" only for microseconds that are not 0):
/// a number of seconds since 1970 from 0 to the end of the year 3000 (booleans as 1 and 0), or an ISO 8601
/// date or date and time in a text ("T" or a blank between; minutes and seconds optional; a fraction of
/// any length, of which six digits count; "Z" or an offset "+HH:MM"; without one, UTC). None otherwise.
std::optional<std::string> _normalize_status_timestamp(const JsonValue& value);

/// The seconds-since-1970 rule of _normalize_status_timestamp, for a modification time.
std::optional<std::string> utc_time_text_from_seconds(double seconds);

/// The modification time of the file or folder a JSON value names (a text, or the text form of a number
/// or of true), as UTC time text; none for a value that counts as false (null, false, 0, "", [], {}),
/// for an array or object, and when nothing is at the path. A relative path is taken from the working
/// folder. An unreadable time prints "Dateizugriff auf <path> fehlgeschlagen: <error>".
std::optional<std::string> _timestamp_from_path(const JsonValue& path_value);
std::optional<std::string> _timestamp_from_path(const std::filesystem::path& path);

} // namespace photobooth
