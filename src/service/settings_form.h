// The settings form's logic without Tk: which server mode and switch states a stored configuration opens
// with, the values a save writes, the checks a save makes before it writes anything, and the change it
// makes to the [settings] section of the configuration file. The dialog (service/gui/settings_dialog.h)
// shows the form; the application object writes the file.
//
// Thread rule: plain functions over plain values; any thread.
#pragma once

#include "base/ini.h"
#include "i18n/text_lookup.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace service {

/// A setting key and its text, in the order they are written.
using SettingList = std::vector<std::pair<std::string, std::string>>;

/// `server_mode` of the customer's own status server and of the maker's portal.
inline constexpr std::string_view SERVER_MODE_CUSTOM = "custom";
inline constexpr std::string_view SERVER_MODE_VELISTO = "velisto";

/// The text entries of the form, in row order.
inline constexpr std::string_view SETTINGS_ENTRY_KEYS[] = {"server_url",
                                                           "api_key",
                                                           "admin_backend_url",
                                                           "photobooth_admin_pin",
                                                           "photobooth_path",
                                                           "remote_support_path",
                                                           "contact_phone",
                                                           "contact_whatsapp",
                                                           "contact_email",
                                                           "upload_test_url",
                                                           "report_interval_seconds",
                                                           "material_warning_threshold"};
/// The switches of the form, in row order.
inline constexpr std::string_view SETTINGS_SWITCH_KEYS[] = {"start_fullscreen", "auto_lower_quorvel",
                                                            "auto_captive_portal_check", "auto_update_check"};

/// The text a row shows when the setting is missing ("" for every row without a default of its own).
std::string settings_entry_default(std::string_view key);
/// The stored text of a switch when it is missing: "False" for start_fullscreen, "True" for the others.
std::string settings_switch_default(std::string_view key);

/// The mode the form opens in: a stored `server_mode` that is exactly "custom" or "velisto"; otherwise the
/// portal when `server_url` and `api_key` are both missing or empty, else the own server (blanks count).
std::string initial_server_mode(const SettingList& settings);

/// A switch shows on only when its stored text, lower-cased, is "true" ("1", "yes" and "on" show off).
bool switch_is_on(std::string_view stored);

/// A new service PIN is taken when it has at least four characters, all decimal digits.
bool is_acceptable_service_pin(std::string_view pin);

/// What the operator left in the form when pressing save.
struct SettingsFormInput {
  /// The entries' texts as typed, keyed as SETTINGS_ENTRY_KEYS (any order; missing ones count empty).
  SettingList entries{};
  std::string server_mode{};
  std::string service_pin{};
  /// The switches keyed as SETTINGS_SWITCH_KEYS.
  std::vector<std::pair<std::string, bool>> switches{};
};

/// The 18 settings a save writes, in this order: the 12 entries stripped of white space at both ends, the
/// server mode ("custom" when empty), the service PIN unchanged, the 4 switches as "True" or "False".
SettingList build_updated_config(const SettingsFormInput& input);

/// The first reason the save refuses `updated` (built by build_updated_config), as the text of its error
/// box; none when it may be written. In this order: an empty required field (the custom-server fields
/// only outside portal mode), a value holding a line break or another control character (the file keeps
/// one line per setting), a report interval that is no whole number above 0, a threshold that is no
/// whole number of 0 or more. A field is named by its translated label "label_<key>", or by its key
/// where the table has no such label.
std::optional<std::string> settings_save_refusal(const SettingList& updated, const i18n::TextLookup& text_of);

/// Writes `updated` into the [settings] section as a save does: each key keeps its place or is appended,
/// photobooth_image_folder goes, and the two counter baselines are seeded with "0" when missing. Every
/// other key stays as the section holds it (hardware_code among them: the form never writes it).
void apply_settings_save(base::IniSection& settings, const SettingList& updated);

/// The dialog's size on a screen of that size: width min(950, max(640, w - 80)), height
/// min(1050, max(480, h - 80)).
std::pair<int, int> settings_dialog_size(int screen_width, int screen_height);

/// The folder a path row's picker opens in: the folder holding the row's path when that folder exists,
/// else `working_dir`. Paths are UTF-8 text.
std::string settings_picker_initial_dir(std::string_view entry_text, const std::string& working_dir);

} // namespace service
