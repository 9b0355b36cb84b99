/*
 * Builds one status report's facts in a single pass and turns them into JSON. The switches and
 * session times start as raw JSON values looked up by key path, and are then narrowed to a switch
 * or a UTC time text, so a value of the wrong kind ends as none instead of stopping the report.
 * Where the session data gives no time, modification times stand in and pass through the same
 * seconds rule as numbers from JSON. The functions keep no state between calls, and the snapshot
 * function ties the readings to what the caller's callables supply.
 */
#include "photobooth/status_snapshot.h"

#include "base/file.h"
#include "base/json_truth.h"
#include "base/log.h"
#include "base/path_text.h"
#include "base/text.h"
#include "base/unicode.h"
#include "base/utc_time.h"

#include <cmath>
#include <cstdint>
#include <system_error>

namespace photobooth {

namespace fs = std::filesystem;

namespace {

/// 3000-12-31T23:59:59Z: the last second a number may name.
constexpr std::int64_t kLastNumericSecond = 32535215999;

// Each capital Z is replaced before parsing, so "2024-05-01T10:34:56Z" is read as
// "2024-05-01T10:34:56+00:00". The parsed pair goes on as whole seconds and microseconds; blank or
// unparsable text gives none.
std::optional<std::string> utc_time_text_from_iso(std::string_view value) {
  std::string text = base::strip_unicode(value);
  if (text.empty()) return std::nullopt;
  std::string with_offsets;
  for (char c : text) {
    if (c == 'Z') {
      with_offsets += "+00:00";
    } else {
      with_offsets += c;
    }
  }
  auto parsed = base::read_iso_time(with_offsets);
  if (!parsed) return std::nullopt;
  return base::utc_time_text(parsed->first, parsed->second);
}

/// Rounds to the nearest whole number, ties to the even one.
double round_half_even(double value) {
  const double rounded = std::round(value); // ties away from zero
  // Only an exact half needs correcting. For 2.5, std::round gives 3, but twice the rounded 1.25
  // gives 2; for 3.5, twice the rounded 1.75 gives 4.
  if (std::fabs(value - std::trunc(value)) == 0.5) return 2.0 * std::round(value / 2.0);
  return rounded;
}

// --- Files and folders --------------------------------------------------------------------------------

void print_access_failure(const fs::path& path, const std::error_code& error) {
  base::print_line("Dateizugriff auf " + base::path_to_utf8(path) +
                   " fehlgeschlagen: " + base::one_line(error.message()));
}

// Looks at ASCII digits only and converts nothing, so a name of any length passes without
// overflow. An empty name is no digit name.
bool is_digit_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

/// The newest photo session folder in `sessions`, none when there is none; a listing that fails prints its
/// line and gives none as well.
std::optional<fs::path> newest_session_folder(const fs::path& sessions) {
  std::optional<fs::path> chosen;
  std::optional<std::string> chosen_digit_name;
  // Starts below zero so that a folder with modification time 0 can still be chosen.
  double chosen_mtime = -1.0;

  std::error_code ec;
  fs::directory_iterator it(sessions, ec);
  if (ec) {
    print_access_failure(sessions, ec);
    return std::nullopt;
  }
  // On an error, increment sets ec and turns the iterator into the end one, so the loop may stop
  // here and leave the error to the check after it.
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::directory_entry& entry = *it;
    // This status follows links, so a link to a folder counts as a folder.
    const fs::file_status status = entry.status(ec);
    // The type is tested before ec because a missing target may set the error as well. Such an
    // entry is passed over instead of ending the whole listing.
    if (status.type() == fs::file_type::not_found) { // a dangling link, or gone since the listing
      ec.clear();
      continue;
    }
    if (ec) break;
    if (!fs::is_directory(status)) continue;

    const std::string name = base::path_to_utf8(entry.path().filename());
    if (is_digit_name(name)) {
      // Names compare as text: "20240502" beats "20240501", but "9" also beats "10". The first
      // digit name replaces a folder chosen by time, however new that one is.
      if (!chosen_digit_name || name > *chosen_digit_name) {
        chosen_digit_name = name;
        chosen = entry.path();
      }
      continue;
    }
    // Once a digit name is found, other folders no longer count, so the order of the listing does
    // not decide between the two kinds.
    if (chosen_digit_name) continue;
    // A separate error code keeps an unreadable folder time from ending the listing; that folder
    // is just not chosen. Of equal times, the one listed first stays.
    std::error_code time_error;
    const std::optional<double> mtime = base::modification_time(entry.path(), time_error);
    if (mtime && *mtime > chosen_mtime) {
      chosen_mtime = *mtime;
      chosen = entry.path();
    }
  }
  // A listing that broke off midway gives up its candidate too, since a newer folder may not have
  // been reached.
  if (ec) {
    print_access_failure(sessions, ec);
    return std::nullopt;
  }
  return chosen;
}

// An unlisted product and a blank version text both give none, so the report shows null for
// either.
std::optional<std::string> latest_version_of(const LatestVersionsByProduct& products, std::string_view product) {
  auto it = products.find(std::string(product));
  if (it == products.end()) return std::nullopt;
  std::string version = base::strip_unicode(it->second);
  if (version.empty()) return std::nullopt;
  return version;
}

// A default JsonValue is JSON null, so a fact that is none still keeps its key in the report.
JsonValue optional_json(const std::optional<bool>& value) { return value ? JsonValue(*value) : JsonValue(); }
JsonValue optional_json(const std::optional<std::string>& value) { return value ? JsonValue(*value) : JsonValue(); }

} // namespace

JsonValue PhotoboothStatusSnapshot::to_json() const {
  JsonValue out = JsonValue::object();
  out["email_enabled"] = optional_json(email_enabled);
  out["print_enabled"] = optional_json(print_enabled);
  out["cloud_enabled"] = optional_json(cloud_enabled);
  out["last_session_at"] = optional_json(last_session_at);
  out["last_capture_at"] = optional_json(last_capture_at);
  out["photobooth_running"] = photobooth_running;
  out["velisto_version"] = optional_json(velisto_version);
  out["quorvel_version"] = quorvel_version;
  out["velisto_latest_version"] = optional_json(velisto_latest_version);
  out["quorvel_latest_version"] = optional_json(quorvel_latest_version);
  return out;
}

// Walks by pointer and copies only the value it ends on. A key that is present with null looks the
// same to callers as a missing one, which the fallbacks below rely on.
JsonValue _get_nested_value(const JsonValue& data, std::initializer_list<std::string_view> keys) {
  const JsonValue* current = &data;
  for (std::string_view key : keys) {
    if (!current->is_object()) return nullptr;
    auto it = current->find(key);
    if (it == current->end()) return nullptr;
    current = &*it;
  }
  return *current;
}

std::optional<bool> _coerce_bool(const JsonValue& value) {
  switch (value.type()) {
  case JsonValue::value_t::boolean:
    return value.get<bool>();
  case JsonValue::value_t::number_integer:
    return value.get<std::int64_t>() != 0;
  case JsonValue::value_t::number_unsigned:
    return value.get<std::uint64_t>() != 0;
  case JsonValue::value_t::string: {
    // Trimming and lowering come first, so " Yes " matches "yes". A text outside both lists, such
    // as "maybe" or an empty one, gives none instead of false.
    const std::string text = base::to_lower_unicode(base::strip_unicode(value.get_ref<const std::string&>()));
    if (text == "1" || text == "true" || text == "yes" || text == "on") return true;
    if (text == "0" || text == "false" || text == "no" || text == "off") return false;
    return std::nullopt;
  }
  default:
    return std::nullopt;
  }
}

std::optional<std::string> utc_time_text_from_seconds(double seconds) {
  // The finite test is needed beside the range tests: NaN compares false with both limits and
  // would reach the integer cast below.
  if (!std::isfinite(seconds) || seconds < 0 || seconds > static_cast<double>(kLastNumericSecond)) return std::nullopt;
  double whole = 0;
  const double fraction = std::modf(seconds, &whole);
  double microseconds = round_half_even(fraction * 1e6);
  // Rounding can fill up the second: 10.9999996 has 999999.6 microseconds, which round to 1000000,
  // so the result is second 11 with 0 microseconds. The limit above holds even after this carry,
  // as only a value below the last second can have a fraction.
  if (microseconds >= 1e6) {
    microseconds -= 1e6;
    whole += 1;
  }
  return base::utc_time_text(static_cast<std::int64_t>(whole), static_cast<int>(microseconds));
}

std::optional<std::string> _normalize_status_timestamp(const JsonValue& value) {
  switch (value.type()) {
  case JsonValue::value_t::boolean:
    return base::utc_time_text(value.get<bool>() ? 1 : 0, 0);
  case JsonValue::value_t::number_integer: {
    const auto seconds = value.get<std::int64_t>();
    if (seconds < 0 || seconds > kLastNumericSecond) return std::nullopt;
    return base::utc_time_text(seconds, 0);
  }
  case JsonValue::value_t::number_unsigned: {
    const auto seconds = value.get<std::uint64_t>();
    // Compared as unsigned, so the cast below sees only values that fit a signed integer.
    if (seconds > static_cast<std::uint64_t>(kLastNumericSecond)) return std::nullopt;
    return base::utc_time_text(static_cast<std::int64_t>(seconds), 0);
  }
  case JsonValue::value_t::number_float:
    return utc_time_text_from_seconds(value.get<double>());
  case JsonValue::value_t::string:
    // Digits inside a text go to the ISO reader, not to the seconds rule.
    return utc_time_text_from_iso(value.get_ref<const std::string&>());
  default:
    return std::nullopt; // null, objects, arrays
  }
}

std::optional<std::string> _timestamp_from_path(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  // A missing file is an ordinary case and stays silent; other errors print. The type must be
  // tested first, as a missing path may set ec too.
  if (status.type() == fs::file_type::not_found) return std::nullopt;
  if (ec) {
    print_access_failure(path, ec);
    return std::nullopt;
  }
  const std::optional<double> mtime = base::modification_time(path, ec);
  if (!mtime) {
    print_access_failure(path, ec);
    return std::nullopt;
  }
  // A modification time before 1970 falls outside the seconds rule and gives none without a
  // printed line.
  return utc_time_text_from_seconds(*mtime);
}

std::optional<std::string> _timestamp_from_path(const JsonValue& path_value) {
  if (!base::json_truthy(path_value)) return std::nullopt;
  std::string text;
  switch (path_value.type()) {
  case JsonValue::value_t::string:
    text = path_value.get<std::string>();
    break;
  case JsonValue::value_t::boolean:
    // False was already turned away as not truthy, so only true arrives here.
    text = "True";
    break;
  case JsonValue::value_t::number_integer:
  case JsonValue::value_t::number_unsigned:
    text = path_value.dump();
    break;
  case JsonValue::value_t::number_float:
    text = json_number_text(path_value.get<double>());
    break;
  default:
    return std::nullopt; // an array or object names no file
  }
  // System calls take a path only up to its first NUL, so "a.jpg" followed by a NUL and more text
  // could give the time of a different name.
  if (text.find('\0') != std::string::npos) return std::nullopt;
  return _timestamp_from_path(base::path_from_utf8(text));
}

PhotoboothFeatureFlags _get_photobooth_feature_flags(const std::optional<fs::path>& config_dir) {
  PhotoboothFeatureFlags flags;
  if (!config_dir) return flags;
  // A file that gives no value becomes null, and every lookup in it then gives null, so one absent
  // file affects only the switches that depend on it.
  auto read = [&](std::string_view name) {
    return _read_json_file(*config_dir / std::string(name)).value_or(JsonValue());
  };
  const JsonValue app_config = read("app_config.json");
  const JsonValue email = read("email.json");
  const JsonValue print = read("print.json");
  const JsonValue cloud = read("cloud.json");

  auto flag = [&](const JsonValue& own_file, std::string_view feature) {
    JsonValue raw = _get_nested_value(own_file, {"enabled"});
    // The fallback depends on the raw value, not on the coerced one. Without `enabled` in
    // "email.json", {"email": {"enabled": 1}} in "app_config.json" gives true; but "maybe" in
    // "email.json" gives none and the shared file is not asked.
    if (raw.is_null()) raw = _get_nested_value(app_config, {feature, "enabled"});
    return _coerce_bool(raw);
  };
  flags.email_enabled = flag(email, "email");
  flags.print_enabled = flag(print, "print");
  flags.cloud_enabled = flag(cloud, "cloud");
  return flags;
}

SessionActivity _get_latest_session_activity(const std::optional<fs::path>& storage_dir) {
  SessionActivity activity;
  if (!storage_dir) return activity;
  const fs::path sessions = *storage_dir / "sessions";
  std::error_code ec;
  const fs::file_status status = fs::status(sessions, ec);
  // No sessions folder means no sessions yet, so both times stay none and nothing is printed.
  if (status.type() == fs::file_type::not_found) return activity;
  if (ec) {
    print_access_failure(sessions, ec);
    return activity;
  }
  if (!fs::is_directory(status)) return activity;

  const std::optional<fs::path> session_dir = newest_session_folder(sessions);
  if (!session_dir) return activity;

  const fs::path session_file = *session_dir / "session.json";
  // Without readable session data all lookups below give null, and the times come from the
  // modification times.
  const JsonValue data = _read_json_file(session_file).value_or(JsonValue());
  activity.last_session_at = _normalize_status_timestamp(_get_nested_value(data, {"created_at"}));
  activity.last_capture_at =
      _normalize_status_timestamp(_get_nested_value(data, {"final_image", "gallery", "captured_at"}));
  if (!activity.last_capture_at) {
    JsonValue picture = _get_nested_value(data, {"final_image", "path"});
    // "share_asset" is tried only when the picture path is missing or counts as false. A path that
    // is given but leads to no file does not bring it in.
    if (!base::json_truthy(picture)) picture = _get_nested_value(data, {"share_asset"});
    activity.last_capture_at = _timestamp_from_path(picture);
  }
  if (!activity.last_session_at) {
    // With no "session.json" the folder's own time is used.
    const bool has_session_file = fs::exists(session_file, ec) && !ec;
    activity.last_session_at = _timestamp_from_path(has_session_file ? session_file : *session_dir);
  }
  // Must come after the session time has had its own fallback. With neither session data nor a
  // picture, both times are then the same modification time.
  if (!activity.last_capture_at) activity.last_capture_at = activity.last_session_at;
  return activity;
}

PhotoboothStatusSnapshot get_photobooth_status_snapshot(const SnapshotSources& sources) {
  PhotoboothStatusSnapshot snapshot;
  const PhotoboothFeatureFlags flags = _get_photobooth_feature_flags(sources.config_dir);
  snapshot.email_enabled = flags.email_enabled;
  snapshot.print_enabled = flags.print_enabled;
  snapshot.cloud_enabled = flags.cloud_enabled;

  SessionActivity activity = _get_latest_session_activity(sources.storage_dir);
  snapshot.last_session_at = std::move(activity.last_session_at);
  snapshot.last_capture_at = std::move(activity.last_capture_at);

  // An unset callable reads as not running, since this member has no none state.
  snapshot.photobooth_running = sources.is_photobooth_running ? sources.is_photobooth_running() : false;
  if (sources.installed_version) snapshot.velisto_version = sources.installed_version();
  snapshot.quorvel_version = sources.app_version;

  // Declared outside the try block, so after a throw the map is still empty and both lookups below
  // give none while the facts gathered so far are kept.
  LatestVersionsByProduct products;
  try {
    if (sources.latest_versions) products = sources.latest_versions();
  } catch (const std::exception& e) {
    base::print_line("Update-Manifest konnte fuer Statusdaten nicht geladen werden: " + base::one_line(e.what()));
  } catch (...) {
    base::print_line("Update-Manifest konnte fuer Statusdaten nicht geladen werden: unbekannter Fehler");
  }
  snapshot.velisto_latest_version = latest_version_of(products, VELISTO_PRODUCT_ID);
  snapshot.quorvel_latest_version = latest_version_of(products, QUORVEL_PRODUCT_ID);
  return snapshot;
}

} // namespace photobooth
