/*
 * Turns the stored settings into the state the form opens with, and the form's input back into
 * settings. A save runs in three steps: build_updated_config makes the full list,
 * settings_save_refusal checks it, and apply_settings_save copies it into the section. The last
 * step checks nothing itself, so it relies on the caller having stopped at a refusal. Nothing is
 * kept between calls.
 */
#include "service/settings_form.h"

#include "base/path_text.h"
#include "base/text.h"
#include "base/unicode.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace service {

namespace {

// Returns the first match, ignoring ASCII case. Null means the key is missing, which callers can
// tell from a stored empty text. The pointer leads into `settings` and holds only while that list
// lives unchanged.
const std::string* find_value(const SettingList& settings, std::string_view key) {
  for (const auto& [k, v] : settings) {
    if (base::iequals_ascii(k, key)) return &v;
  }
  return nullptr;
}

// Checked in this order; outside portal mode the custom-server fields come first.
constexpr std::string_view kManualServerRequired[] = {"server_url", "api_key", "admin_backend_url"};
constexpr std::string_view kAlwaysRequired[] = {
    "photobooth_path",           "service_pin",   "remote_support_path", "contact_phone",
    "contact_whatsapp",          "contact_email", "upload_test_url",     "report_interval_seconds",
    "material_warning_threshold"};

// A lookup that hands back the label key itself counts as having no label, so the plain key is
// shown.
std::string field_name(std::string_view key, const i18n::TextLookup& text_of) {
  const std::string label_key = "label_" + std::string(key);
  std::string label = text_of(label_key);
  return label != label_key ? label : std::string(key);
}

bool has_control_character(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    // Without the cast, the bytes of an umlaut could be negative where char is signed and would
    // count as control characters.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

} // namespace

std::string settings_entry_default(std::string_view key) {
  if (key == "report_interval_seconds") return "30";
  if (key == "material_warning_threshold") return "0";
  return {};
}

std::string settings_switch_default(std::string_view key) { return key == "start_fullscreen" ? "False" : "True"; }

std::string initial_server_mode(const SettingList& settings) {
  if (const std::string* stored = find_value(settings, "server_mode")) {
    // The comparison is exact: a stored "Custom" is ignored and the mode is derived from the
    // address and key below.
    if (*stored == SERVER_MODE_CUSTOM || *stored == SERVER_MODE_VELISTO) return *stored;
  }
  const std::string* url = find_value(settings, "server_url");
  const std::string* key = find_value(settings, "api_key");
  const bool none = (!url || url->empty()) && (!key || key->empty());
  return std::string(none ? SERVER_MODE_VELISTO : SERVER_MODE_CUSTOM);
}

bool switch_is_on(std::string_view stored) { return base::to_lower_unicode(stored) == "true"; }

bool is_acceptable_service_pin(std::string_view pin) {
  return pin.size() >= 4 && std::all_of(pin.begin(), pin.end(), [](char c) { return c >= '0' && c <= '9'; });
}

SettingList build_updated_config(const SettingsFormInput& input) {
  SettingList updated;
  for (std::string_view key : SETTINGS_ENTRY_KEYS) {
    const std::string* typed = find_value(input.entries, key);
    updated.emplace_back(std::string(key), typed ? base::strip_unicode(*typed) : std::string());
  }
  // An empty mode becomes "custom", which also makes settings_save_refusal demand the three server
  // fields.
  updated.emplace_back("server_mode", input.server_mode.empty() ? std::string(SERVER_MODE_CUSTOM) : input.server_mode);
  updated.emplace_back("service_pin", input.service_pin);
  for (std::string_view key : SETTINGS_SWITCH_KEYS) {
    // A switch absent from the input is saved as "False", whatever settings_switch_default says;
    // with duplicates the last one wins.
    bool on = false;
    for (const auto& [k, value] : input.switches) {
      if (k == key) on = value;
    }
    updated.emplace_back(std::string(key), on ? "True" : "False");
  }
  return updated;
}

std::optional<std::string> settings_save_refusal(const SettingList& updated, const i18n::TextLookup& text_of) {
  auto value_of = [&](std::string_view key) {
    const std::string* value = find_value(updated, key);
    return value ? *value : std::string();
  };

  std::vector<std::string_view> required;
  // Any mode other than the portal's needs 12 filled fields, the portal 9. photobooth_admin_pin is
  // in neither list and may stay empty.
  if (value_of("server_mode") != SERVER_MODE_VELISTO) {
    required.insert(required.end(), std::begin(kManualServerRequired), std::end(kManualServerRequired));
  }
  required.insert(required.end(), std::begin(kAlwaysRequired), std::end(kAlwaysRequired));
  for (std::string_view key : required) {
    // The entries arrive stripped, so a field of blanks only is empty here.
    if (value_of(key).empty()) return "Feld '" + field_name(key, text_of) + "' darf nicht leer sein.";
  }

  // Stripping cleaned only the ends of the entries, and the PIN and mode were not stripped at all,
  // so every value is checked, optional ones included.
  for (const auto& [key, value] : updated) {
    if (has_control_character(value)) {
      return "Feld '" + field_name(key, text_of) + "' darf keine Zeilenumbrüche oder Steuerzeichen enthalten.";
    }
  }

  const std::optional<long long> interval = base::parse_whole_number(value_of("report_interval_seconds"));
  // Text that is no whole number and a number out of range get the same message; "0" is refused
  // here but accepted as the threshold.
  if (!interval || *interval <= 0) {
    return text_of("label_report_interval_seconds") + " muss eine positive ganze Zahl sein.";
  }
  const std::optional<long long> threshold = base::parse_whole_number(value_of("material_warning_threshold"));
  if (!threshold || *threshold < 0) {
    return text_of("label_material_warning_threshold") +
           " muss eine nicht-negative ganze Zahl sein (0 für deaktiviert).";
  }
  return std::nullopt;
}

void apply_settings_save(base::IniSection& settings, const SettingList& updated) {
  for (const auto& [key, value] : updated) settings.set(key, value);
  settings.erase("photobooth_image_folder");
  for (const char* baseline : {"last_reset_eventlog_print_count", "last_material_warning_check_print_count"}) {
    // Seeded only when missing, so a save never resets a count already stored.
    if (!settings.contains(baseline)) settings.set(baseline, "0");
  }
}

std::pair<int, int> settings_dialog_size(int screen_width, int screen_height) {
  // 1366 x 768 gives 950 x 688; on a screen 600 wide the lower bound wins and the dialog is 640,
  // wider than the screen.
  return {std::min(950, std::max(640, screen_width - 80)), std::min(1050, std::max(480, screen_height - 80))};
}

std::string settings_picker_initial_dir(std::string_view entry_text, const std::string& working_dir) {
  const std::filesystem::path folder = base::path_from_utf8(entry_text).parent_path();
  std::error_code error;
  // The error_code overload makes a folder that cannot be queried count as absent instead of
  // throwing. A bare file name has no parent and also gives `working_dir`.
  if (!folder.empty() && std::filesystem::is_directory(folder, error)) return base::path_to_utf8(folder);
  return working_dir;
}

} // namespace service
