// The photobooth software's quick-settings PIN record and the event link written straight into its
// configuration files, for when its own interface cannot take them: the event code into "app_config.json"
// (gallery QR link and cloud event key) and "cloud.json", the PIN record into "admin.json".
//
// The record is a salted PBKDF2-HMAC-SHA256 key from which the photobooth software verifies the PIN; the
// PIN itself is stored nowhere. No PIN, record or event code is printed or placed in an error text.
// Every file is read anew and only the named members change; the rest stays as it was, in its place.
// Stateless and blocking; any thread. Nothing coordinates the rewrite with the photobooth software.
#pragma once

#include "photobooth/json_file.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace photobooth {

/// The iteration count of a new record when admin.json names none that is a whole number.
inline constexpr long long DEFAULT_PIN_ITERATIONS = 200000;
/// Salt bytes drawn for every record.
inline constexpr std::size_t PIN_SALT_BYTES = 16;
/// The text of a missing photobooth configuration folder.
inline constexpr std::string_view CONFIG_FOLDER_NOT_FOUND = "Fotobox-Konfigurationsordner nicht gefunden.";

/// A folder or file the event link needs is missing, unreadable or holds no object. what() is
/// CONFIG_FOLDER_NOT_FOUND or the file's path.
class PhotoboothFileNotFound : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

/// The text of a settings value as the photobooth's files and commands take it: a text as it is, null
/// empty, a number by its decimal text, true and false as "True" and "False", lists and objects in JSON.
std::string json_value_text(const JsonValue& value);

/// The PIN without white space around it: 4 to 12 digits (0-9). Throws std::invalid_argument with
/// "PIN darf nur Ziffern enthalten." when it is empty or holds another character, and with
/// "PIN muss zwischen 4 und 12 Ziffern lang sein." for another length.
std::string validated_quick_settings_pin(std::string_view pin_value);

/// The iteration count of a new record: the top-level "iterations" of admin.json as a whole number (a
/// fraction dropped, true 1, false 0, a text of a whole decimal number), else DEFAULT_PIN_ITERATIONS.
/// An earlier record's count is not consulted.
long long quick_settings_pin_iterations(const std::optional<JsonValue>& admin_config);

/// A UTC time in whole seconds: "2025-03-01T14:05:09Z".
std::string utc_seconds_text(std::chrono::system_clock::time_point when);

/// The record of an already validated PIN: "pin_hash" (Base64 of the 32-byte PBKDF2-HMAC-SHA256 key),
/// "salt" (Base64 of `salt`), "iterations" and "updated_at", in this order. Throws std::invalid_argument
/// for an iteration count the key derivation refuses.
JsonValue quick_settings_pin_record(std::string_view pin, std::string_view salt, long long iterations,
                                    std::chrono::system_clock::time_point now);

/// Validates `pin_value` and builds its record with a fresh salt from the secure random source, the
/// count from `existing_admin_config` (the content of admin.json) and the current time.
JsonValue _build_quick_settings_pin_record(std::string_view pin_value,
                                           const std::optional<JsonValue>& existing_admin_config = std::nullopt);

/// Writes the event code (when `apply_event_code`) into app_config.json and, when it holds an object,
/// cloud.json, then the record of the PIN (when `apply_quick_settings_pin`) into admin.json, all in
/// `config_dir`. The event code's files are written before the PIN is looked at, and stay written when
/// the PIN then fails. Throws PhotoboothFileNotFound, std::invalid_argument (the PIN's texts) and
/// std::filesystem::filesystem_error (a file that cannot be written).
void _apply_event_link_settings_to_files(const std::optional<std::filesystem::path>& config_dir,
                                         std::string_view event_code, std::string_view quick_settings_pin,
                                         bool apply_event_code, bool apply_quick_settings_pin,
                                         std::string_view line_end);

} // namespace photobooth
