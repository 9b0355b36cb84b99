#include "photobooth/status_snapshot.h"

#include "base/file.h"
#include "base/json_truth.h"
#include "base/log.h"
#include "base/path_text.h"
#include "base/text.h"
#include "base/unicode.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <system_error>

namespace photobooth {

namespace fs = std::filesystem;

namespace {

// --- Calendar arithmetic (proleptic Gregorian, UTC) -------------------------------------------------

constexpr std::int64_t kSecondsPerDay = 86400;
/// 3000-12-31T23:59:59Z: the last second a number may name.
constexpr std::int64_t kLastNumericSecond = 32535215999;

/// Days since 1970-01-01 of a civil date.
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day) {
  year -= month <= 2;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto year_of_era = static_cast<unsigned>(year - era * 400);
  const unsigned day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + static_cast<std::int64_t>(day_of_era) - 719468;
}

struct CivilDate {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

CivilDate civil_from_days(std::int64_t days) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto day_of_era = static_cast<unsigned>(days - era * 146097);
  const unsigned year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const unsigned day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const unsigned mp = (5 * day_of_year + 2) / 153;
  const unsigned day = day_of_year - (153 * mp + 2) / 5 + 1;
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<std::int64_t>(year_of_era) + era * 400 + (month <= 2), month, day};
}

bool is_leap_year(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

unsigned days_in_month(std::int64_t year, unsigned month) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

/// The UTC time text of a second since 1970 and its microseconds; none outside the four-digit years.
std::optional<std::string> utc_time_text(std::int64_t seconds, int microseconds) {
  std::int64_t days = seconds / kSecondsPerDay;
  std::int64_t rest = seconds % kSecondsPerDay;
  if (rest < 0) {
    rest += kSecondsPerDay;
    --days;
  }
  const CivilDate date = civil_from_days(days);
  if (date.year < 1 || date.year > 9999) return std::nullopt;
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(date.year), date.month, date.day,
                static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
  std::string out = text;
  if (microseconds != 0) {
    std::snprintf(text, sizeof text, ".%06d", microseconds);
    out += text;
  }
  return out + "Z";
}

// --- ISO 8601 texts -----------------------------------------------------------------------------------

/// Reads the texts of the time rule: "YYYY-MM-DD", then optionally "T" or a blank and "HH", ":MM",
/// ":SS", ".f..." (each only after the one before), then optionally an offset "+HH:MM" or "-HH:MM".
class IsoReader {
public:
  explicit IsoReader(std::string_view text) : text_(text) {}

  /// Seconds since 1970 in UTC and microseconds, or none when the text is not of that form.
  std::optional<std::pair<std::int64_t, int>> read() {
    auto year = digits(4);
    if (!year || !literal('-')) return std::nullopt;
    auto month = digits(2);
    if (!month || !literal('-')) return std::nullopt;
    auto day = digits(2);
    if (!day) return std::nullopt;
    if (*year < 1 || *month < 1 || *month > 12) return std::nullopt;
    if (*day < 1 || *day > static_cast<int>(days_in_month(*year, static_cast<unsigned>(*month)))) return std::nullopt;

    int hour = 0, minute = 0, second = 0, microsecond = 0, offset = 0;
    if (!at_end()) {
      if (!literal('T') && !literal(' ')) return std::nullopt;
      auto h = digits(2);
      if (!h || *h > 23) return std::nullopt;
      hour = *h;
      if (literal(':')) {
        auto m = digits(2);
        if (!m || *m > 59) return std::nullopt;
        minute = *m;
        if (literal(':')) {
          auto s = digits(2);
          if (!s || *s > 59) return std::nullopt;
          second = *s;
          if (literal('.')) {
            auto fraction = fraction_microseconds();
            if (!fraction) return std::nullopt;
            microsecond = *fraction;
          }
        }
      }
      if (!at_end()) {
        auto parsed = utc_offset_seconds();
        if (!parsed || !at_end()) return std::nullopt;
        offset = *parsed;
      }
    }
    const std::int64_t seconds =
        days_from_civil(*year, static_cast<unsigned>(*month), static_cast<unsigned>(*day)) * kSecondsPerDay +
        hour * 3600 + minute * 60 + second - offset;
    return std::make_pair(seconds, microsecond);
  }

private:
  bool at_end() const { return pos_ >= text_.size(); }

  bool literal(char c) {
    if (at_end() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }

  static bool is_digit(char c) { return c >= '0' && c <= '9'; }

  std::optional<int> digits(size_t count) {
    if (text_.size() - pos_ < count) return std::nullopt;
    int value = 0;
    for (size_t i = 0; i < count; ++i) {
      const char c = text_[pos_ + i];
      if (!is_digit(c)) return std::nullopt;
      value = value * 10 + (c - '0');
    }
    pos_ += count;
    return value;
  }

  /// One or more digits; the first six give the microseconds, the others are dropped.
  std::optional<int> fraction_microseconds() {
    int value = 0;
    size_t count = 0;
    while (!at_end() && is_digit(text_[pos_])) {
      if (count < 6) value = value * 10 + (text_[pos_] - '0');
      ++count;
      ++pos_;
    }
    if (count == 0) return std::nullopt;
    for (size_t i = count; i < 6; ++i) value *= 10;
    return value;
  }

  std::optional<int> utc_offset_seconds() {
    int sign = 0;
    if (literal('+')) {
      sign = 1;
    } else if (literal('-')) {
      sign = -1;
    } else {
      return std::nullopt;
    }
    auto hours = digits(2);
    if (!hours || *hours > 23 || !literal(':')) return std::nullopt;
    auto minutes = digits(2);
    if (!minutes || *minutes > 59) return std::nullopt;
    return sign * (*hours * 3600 + *minutes * 60);
  }

  std::string_view text_;
  size_t pos_ = 0;
};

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
  auto parsed = IsoReader(with_offsets).read();
  if (!parsed) return std::nullopt;
  return utc_time_text(parsed->first, parsed->second);
}

/// Rounds to the nearest whole number, ties to the even one.
double round_half_even(double value) {
  const double rounded = std::round(value); // ties away from zero
  if (std::fabs(value - std::trunc(value)) == 0.5) return 2.0 * std::round(value / 2.0);
  return rounded;
}

// --- Files and folders --------------------------------------------------------------------------------

void print_access_failure(const fs::path& path, const std::error_code& error) {
  base::print_line("Dateizugriff auf " + base::path_to_utf8(path) +
                   " fehlgeschlagen: " + base::one_line(error.message()));
}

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
  double chosen_mtime = -1.0;

  std::error_code ec;
  fs::directory_iterator it(sessions, ec);
  if (ec) {
    print_access_failure(sessions, ec);
    return std::nullopt;
  }
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::directory_entry& entry = *it;
    const fs::file_status status = entry.status(ec);
    if (status.type() == fs::file_type::not_found) { // a dangling link, or gone since the listing
      ec.clear();
      continue;
    }
    if (ec) break;
    if (!fs::is_directory(status)) continue;

    const std::string name = base::path_to_utf8(entry.path().filename());
    if (is_digit_name(name)) {
      if (!chosen_digit_name || name > *chosen_digit_name) {
        chosen_digit_name = name;
        chosen = entry.path();
      }
      continue;
    }
    if (chosen_digit_name) continue;
    std::error_code time_error;
    const std::optional<double> mtime = base::modification_time(entry.path(), time_error);
    if (mtime && *mtime > chosen_mtime) {
      chosen_mtime = *mtime;
      chosen = entry.path();
    }
  }
  if (ec) {
    print_access_failure(sessions, ec);
    return std::nullopt;
  }
  return chosen;
}

std::optional<std::string> latest_version_of(const LatestVersionsByProduct& products, std::string_view product) {
  auto it = products.find(std::string(product));
  if (it == products.end()) return std::nullopt;
  std::string version = base::strip_unicode(it->second);
  if (version.empty()) return std::nullopt;
  return version;
}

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
  if (!std::isfinite(seconds) || seconds < 0 || seconds > static_cast<double>(kLastNumericSecond)) return std::nullopt;
  double whole = 0;
  const double fraction = std::modf(seconds, &whole);
  double microseconds = round_half_even(fraction * 1e6);
  if (microseconds >= 1e6) {
    microseconds -= 1e6;
    whole += 1;
  }
  return utc_time_text(static_cast<std::int64_t>(whole), static_cast<int>(microseconds));
}

std::optional<std::string> _normalize_status_timestamp(const JsonValue& value) {
  switch (value.type()) {
  case JsonValue::value_t::boolean:
    return utc_time_text(value.get<bool>() ? 1 : 0, 0);
  case JsonValue::value_t::number_integer: {
    const auto seconds = value.get<std::int64_t>();
    if (seconds < 0 || seconds > kLastNumericSecond) return std::nullopt;
    return utc_time_text(seconds, 0);
  }
  case JsonValue::value_t::number_unsigned: {
    const auto seconds = value.get<std::uint64_t>();
    if (seconds > static_cast<std::uint64_t>(kLastNumericSecond)) return std::nullopt;
    return utc_time_text(static_cast<std::int64_t>(seconds), 0);
  }
  case JsonValue::value_t::number_float:
    return utc_time_text_from_seconds(value.get<double>());
  case JsonValue::value_t::string:
    return utc_time_text_from_iso(value.get_ref<const std::string&>());
  default:
    return std::nullopt; // null, objects, arrays
  }
}

std::optional<std::string> _timestamp_from_path(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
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
  if (text.find('\0') != std::string::npos) return std::nullopt;
  return _timestamp_from_path(base::path_from_utf8(text));
}

PhotoboothFeatureFlags _get_photobooth_feature_flags(const std::optional<fs::path>& config_dir) {
  PhotoboothFeatureFlags flags;
  if (!config_dir) return flags;
  auto read = [&](std::string_view name) {
    return _read_json_file(*config_dir / std::string(name)).value_or(JsonValue());
  };
  const JsonValue app_config = read("app_config.json");
  const JsonValue email = read("email.json");
  const JsonValue print = read("print.json");
  const JsonValue cloud = read("cloud.json");

  auto flag = [&](const JsonValue& own_file, std::string_view feature) {
    JsonValue raw = _get_nested_value(own_file, {"enabled"});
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
  if (status.type() == fs::file_type::not_found) return activity;
  if (ec) {
    print_access_failure(sessions, ec);
    return activity;
  }
  if (!fs::is_directory(status)) return activity;

  const std::optional<fs::path> session_dir = newest_session_folder(sessions);
  if (!session_dir) return activity;

  const fs::path session_file = *session_dir / "session.json";
  const JsonValue data = _read_json_file(session_file).value_or(JsonValue());
  activity.last_session_at = _normalize_status_timestamp(_get_nested_value(data, {"created_at"}));
  activity.last_capture_at =
      _normalize_status_timestamp(_get_nested_value(data, {"final_image", "gallery", "captured_at"}));
  if (!activity.last_capture_at) {
    JsonValue picture = _get_nested_value(data, {"final_image", "path"});
    if (!base::json_truthy(picture)) picture = _get_nested_value(data, {"share_asset"});
    activity.last_capture_at = _timestamp_from_path(picture);
  }
  if (!activity.last_session_at) {
    const bool has_session_file = fs::exists(session_file, ec) && !ec;
    activity.last_session_at = _timestamp_from_path(has_session_file ? session_file : *session_dir);
  }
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

  snapshot.photobooth_running = sources.is_photobooth_running ? sources.is_photobooth_running() : false;
  if (sources.installed_version) snapshot.velisto_version = sources.installed_version();
  snapshot.quorvel_version = sources.app_version;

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
