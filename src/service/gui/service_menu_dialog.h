// ServiceMenuDialog: the technician's menu behind the service PIN. A window in the palette's background
// with a coloured header and a scrolling card of two columns: photobooth management and system tools on
// the left, configurations on the right, one wide rounded button per action. The menu only wires the
// buttons to the actions it is given; it keeps no state of them. It takes the input grab once while it is
// built and does not wait for its window to close; the close box destroys it.
#pragma once

#include "tk/interp.h"
#include "widgets/modern_button.h"
#include "i18n/text_lookup.h"
#include "service/gui/file_pickers.h"
#include "widgets/style.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace service {

/// One button of the menu: its translation key, its action and its palette colour.
struct ServiceMenuButton {
  std::string key;
  std::function<void()> action;
  std::string color;
};

/// The three button groups, top to bottom each.
struct ServiceMenuTables {
  std::vector<ServiceMenuButton> left_column_buttons_photobox;
  std::vector<ServiceMenuButton> left_column_buttons_system;
  std::vector<ServiceMenuButton> right_column_buttons_config;
};

/// A handle to one open menu; copies share it, and it may outlive the window (then it only answers from
/// what it stored). GUI thread only.
///
/// Widget names under the window ".service_menu<n>": "header" with "title"; "content_shell" with the
/// scrolling frame "scroll", whose content holds "left" and "right"; in them the headings
/// "photobooth_heading", "system_heading", "config_heading" and the buttons named by their keys.
class ServiceMenuDialog {
public:
  /// Builds the menu over `parent`, shows it centred over it (kept on the screen) and returns at once.
  ServiceMenuDialog(tk::Interp& interp, const widgets::Style& style, const std::string& parent,
                    i18n::TextLookup language_getter, ServiceMenuTables tables);

  const std::string& path() const;
  /// Re-labels the title, the header, the three headings and every button in the current language.
  void update_ui_language();

  const std::string& photobooth_group_label() const;
  const std::string& system_group_label() const;
  const std::string& config_group_label() const;
  const std::string& title_label() const;
  const std::vector<std::pair<std::string, widgets::ModernButton>>& left_photobooth_buttons() const;
  const std::vector<std::pair<std::string, widgets::ModernButton>>& left_system_buttons() const;
  const std::vector<std::pair<std::string, widgets::ModernButton>>& right_config_buttons() const;

private:
  struct State;
  std::shared_ptr<State> state_;
};

/// The service menu opened last and the hook of the file pickers that its actions and the settings dialog
/// open. GUI thread.
struct ServiceMenuState {
  /// The menu opened last; `service_menu_dialog` names its window.
  std::optional<ServiceMenuDialog> service_menu;
  /// The Tk path of the service menu opened last; the preferred owner of the update check's boxes while that
  /// window exists.
  std::optional<std::string> service_menu_dialog;
  /// Answers the file pickers in their place when set (tests).
  FilePickerHook file_picker_hook;
};

} // namespace service
