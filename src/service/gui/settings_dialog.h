// ConfigSettingsDialog: the modal, scrolling form in which the operator edits the settings by hand: the
// server connection (own status server or the maker's portal, whose rows swap with the mode), the
// photobooth admin PIN, the two program paths with their pickers, the support contacts, the upload-test
// address, the report interval, the consumables threshold, the service PIN (changed on the PIN pad) and
// four switches. Nothing reaches the file before a save; a save checks the form first and writes only
// what passed.
#pragma once

#include "service/gui/file_pickers.h"
#include "service/settings_form.h"
#include "tk/interp.h"
#include "i18n/text_lookup.h"
#include "widgets/style.h"

#include <functional>
#include <optional>
#include <string>

namespace service {

/// What the dialog needs of the application.
struct SettingsDialogServices {
  i18n::TextLookup language_getter;
  /// The setup code shown in portal mode (may block while a code is generated).
  std::function<std::string()> get_hardware_fingerprint;
  /// Writes the 18 settings into the configuration file and makes its [settings] section the live one;
  /// throws when the file cannot be read or written, leaving both as they were.
  std::function<void(const SettingList& updated_config)> save;
  /// Runs once a completed save has closed the dialog: the status refresh and the re-labelling.
  std::function<void()> after_save;
  /// Answers the path rows' picker in its place when set (tests); empty: Tk's own open-file picker.
  FilePickerHook file_picker;
};

/// The settings dialog. The constructor builds the form from `config_data` (a copy of the live settings
/// taken once), shows it over `parent` with the input grab and returns only once the dialog has closed;
/// the event loop keeps running meanwhile. GUI thread only.
///
/// Widget names under the dialog window ".config_dialog" under `parent` (for tests and screen tools):
/// "header.title"; the form in "body.scroll.canvas.content" with "label_<key>" for each row label,
/// "mode.custom" and "mode.velisto" (the radio buttons), "hardware_code_label", "hardware_code_frame.entry",
/// "hardware_code_hint", "entry_<key>" for the plain entries, "row_<key>.entry" and "row_<key>.browse"
/// for the two path rows, "service_pin_display" and "service_pin_change", "switch_<key>" for the check
/// buttons; "buttons.cancel" and "buttons.save" in the button bar.
class ConfigSettingsDialog {
public:
  ConfigSettingsDialog(tk::Interp& interp, const widgets::Style& style, const std::string& parent,
                       SettingList config_data, SettingsDialogServices services);
};

} // namespace service
