/*
 * Puts an event code and a salted PIN key into the JSON files of one configuration folder. The
 * entry point, _apply_event_link_settings_to_files, reads each file, changes it in memory and
 * writes it back whole, in the order app_config.json, cloud.json, admin.json. For the PIN it
 * validates the text, takes the iteration count from the admin.json content just read and derives
 * the key with a new salt. Required files go through required_object, which throws; cloud.json
 * goes through read_settings_file and is skipped when it has no object. No state is kept between
 * calls.
 */
#include "photobooth/pin_record.h"

#include "base/crypto.h"
#include "base/json_number.h"
#include "base/log.h"
#include "base/path_text.h"
#include "base/text.h"
#include "base/unicode.h"
#include "base/utc_time.h"

#include <nlohmann/json.hpp>

namespace photobooth {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kPinKeyBytes = 32; // the SHA-256 output length
// Both limits are compared with a byte count, which equals the digit count because the 0-9 check
// runs first. The numbers also stand in the error text of validated_quick_settings_pin and must
// change together with it.
constexpr std::size_t kShortestPin = 4;
constexpr std::size_t kLongestPin = 12;

// A missing member and a null one both come back as an empty text, so callers need just one test
// for "not set".
std::string member_text(const JsonValue& object, const char* name) {
  auto it = object.find(name);
  return it == object.end() ? std::string() : json_value_text(*it);
}

/// The content of one of the settings files, none when it is missing, unreadable or null. An unreadable
/// file prints the line every photobooth file gets, but without the parser's quote of the content, which
/// may hold an event code or a PIN record.
std::optional<JsonValue> read_settings_file(const fs::path& path) {
  JsonFileRead read = read_json_document(path);
  switch (read.status) {
  case JsonFileRead::Status::Ok:
    if (read.value.is_null()) return std::nullopt;
    return std::move(read.value);
  case JsonFileRead::Status::Missing:
    return std::nullopt;
  case JsonFileRead::Status::Malformed: {
    std::string error = read.error;
    // Cuts from the marker to the end, so "invalid literal; last read: 'x'" becomes "invalid
    // literal" and the position named before it survives. The marker has to match the wording of
    // the parser's message exactly.
    if (auto quote = error.find("; last read: "); quote != std::string::npos) error.erase(quote);
    base::print_line("Fehler beim Lesen von " + base::path_to_utf8(path) + ": " + base::one_line(error));
    return std::nullopt;
  }
  case JsonFileRead::Status::AccessFailed:
    base::print_line("Dateizugriff auf " + base::path_to_utf8(path) + " fehlgeschlagen: " + base::one_line(read.error));
    return std::nullopt;
  }
  return std::nullopt;
}

/// The content of a file that must hold an object; the path as the failure otherwise.
JsonValue required_object(const fs::path& path) {
  // Missing, null, malformed and non-object content all end in the same exception. For malformed
  // or inaccessible files the cause has already been printed by read_settings_file.
  std::optional<JsonValue> content = read_settings_file(path);
  if (!content || !content->is_object()) throw PhotoboothFileNotFound(base::path_to_utf8(path));
  return std::move(*content);
}

} // namespace

std::string json_value_text(const JsonValue& value) {
  switch (value.type()) {
  case JsonValue::value_t::null:
    return "";
  case JsonValue::value_t::string:
    return value.get<std::string>();
  case JsonValue::value_t::boolean:
    return value.get<bool>() ? "True" : "False";
  case JsonValue::value_t::number_integer:
    return std::to_string(value.get<std::int64_t>());
  // The parser stores non-negative integers as unsigned, so this case is needed for values above
  // the signed range, such as 18446744073709551615.
  case JsonValue::value_t::number_unsigned:
    return std::to_string(value.get<std::uint64_t>());
  case JsonValue::value_t::number_float:
    return json_number_text(value.get<double>());
  default:
    return value.dump();
  }
}

std::string validated_quick_settings_pin(std::string_view pin_value) {
  const std::string pin = base::strip_unicode(pin_value);
  // Works on bytes, so digits of other scripts fail here too. " 1234 " passes as "1234", while "12
  // 34" is refused for its inner space.
  if (pin.empty() || pin.find_first_not_of("0123456789") != std::string::npos) {
    throw std::invalid_argument("PIN darf nur Ziffern enthalten.");
  }
  if (pin.size() < kShortestPin || pin.size() > kLongestPin) {
    throw std::invalid_argument("PIN muss zwischen 4 und 12 Ziffern lang sein.");
  }
  return pin;
}

long long quick_settings_pin_iterations(const std::optional<JsonValue>& admin_config) {
  if (!admin_config || !admin_config->is_object()) return DEFAULT_PIN_ITERATIONS;
  auto it = admin_config->find("iterations");
  // Lists and objects get the default before any conversion is tried.
  if (it == admin_config->end() || it->is_structured()) return DEFAULT_PIN_ITERATIONS;
  // Saturating means a huge count becomes the 64-bit limit instead of falling back to the default.
  // Zero and negative counts are not filtered here; they go on to the key derivation.
  const auto count = base::json_whole_number(*it, base::WholeNumberOverflow::Saturate);
  return count ? *count : DEFAULT_PIN_ITERATIONS;
}

std::string utc_seconds_text(std::chrono::system_clock::time_point when) {
  // The clock's whole range lies in the years 1 to 9999 (its nanosecond ticks reach from 1677 to 2262).
  const auto seconds = std::chrono::floor<std::chrono::seconds>(when).time_since_epoch().count();
  return base::utc_time_text(seconds, 0).value();
}

JsonValue quick_settings_pin_record(std::string_view pin, std::string_view salt, long long iterations,
                                    std::chrono::system_clock::time_point now) {
  // The key is derived from the raw salt bytes, and Base64 is applied just for storage. Whoever
  // verifies a PIN must decode the salt first and use the stored iteration count.
  const std::string key = base::pbkdf2_hmac_sha256(pin, salt, iterations, kPinKeyBytes);
  JsonValue record = JsonValue::object();
  record["pin_hash"] = base::base64_encode(key);
  record["salt"] = base::base64_encode(salt);
  record["iterations"] = iterations;
  record["updated_at"] = utc_seconds_text(now);
  return record;
}

JsonValue _build_quick_settings_pin_record(std::string_view pin_value,
                                           const std::optional<JsonValue>& existing_admin_config) {
  // Validation comes first, so a bad PIN throws before salt is drawn or the costly derivation
  // runs.
  const std::string pin = validated_quick_settings_pin(pin_value);
  const long long iterations = quick_settings_pin_iterations(existing_admin_config);
  return quick_settings_pin_record(pin, base::secure_random_bytes(PIN_SALT_BYTES), iterations,
                                   std::chrono::system_clock::now());
}

void _apply_event_link_settings_to_files(const std::optional<fs::path>& config_dir, std::string_view event_code,
                                         std::string_view quick_settings_pin, bool apply_event_code,
                                         bool apply_quick_settings_pin, std::string_view line_end) {
  // Checked before the two flags, so a missing folder throws even when neither part is to be
  // applied.
  if (!config_dir) throw PhotoboothFileNotFound(std::string(CONFIG_FOLDER_NOT_FOUND));
  const std::string code = base::strip_unicode(event_code);
  const fs::path app_config_path = *config_dir / "app_config.json";
  const fs::path cloud_path = *config_dir / "cloud.json";
  const fs::path admin_path = *config_dir / "admin.json";

  if (apply_event_code) {
    JsonValue app_config = required_object(app_config_path);
    auto gallery_it = app_config.find("gallery_qr");
    // Works on a copy, which keeps the other gallery members; anything but an object is replaced
    // by a new object.
    JsonValue gallery = gallery_it != app_config.end() && gallery_it->is_object() ? *gallery_it : JsonValue::object();
    const std::string base_link = base::strip_unicode(member_text(gallery, "base_url"));
    gallery["parameter"] = code;
    // The code is appended without a separator: a base ending in "code=" and the code "AB12" give
    // "code=AB12" at the end. Without a base the present link stays, trimmed, or becomes an empty
    // text when there was none.
    gallery["url"] = base_link.empty() ? base::strip_unicode(member_text(gallery, "url")) : base_link + code;
    app_config["gallery_qr"] = std::move(gallery);

    auto cloud_it = app_config.find("cloud");
    JsonValue cloud = cloud_it != app_config.end() && cloud_it->is_object() ? *cloud_it : JsonValue::object();
    cloud["event_key"] = code;
    app_config["cloud"] = std::move(cloud);
    _write_json_file(app_config_path, app_config, line_end);

    // Read after app_config.json has been written. A cloud.json that is missing or unreadable is
    // passed over and does not undo that write.
    std::optional<JsonValue> cloud_file = read_settings_file(cloud_path);
    if (cloud_file && cloud_file->is_object()) {
      (*cloud_file)["event_key"] = code;
      _write_json_file(cloud_path, *cloud_file, line_end);
    }
  }

  if (apply_quick_settings_pin) {
    JsonValue admin = required_object(admin_path);
    // Can throw for a bad PIN or iteration count; as the write comes later, admin.json is then
    // untouched. On success the earlier record is replaced as a whole, not merged.
    JsonValue record = _build_quick_settings_pin_record(quick_settings_pin, admin);
    admin["quick_settings_pin"] = std::move(record);
    _write_json_file(admin_path, admin, line_end);
  }
}

} // namespace photobooth
