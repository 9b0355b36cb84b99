// MainWindowWidgets: the widgets of the main window that other members change after it is built.
#pragma once

#include "widgets/modern_button.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace app {

/// One row of the status card: the Tk paths of its name label and its value label.
struct StatusRow {
  std::string name_label;
  std::string value_label;
};

/// The header's title and logo frame, the status rows, the buttons and the card titles, recorded as the
/// main window builds them and never changed after. GUI thread: widget paths are used there only.
struct MainWindowWidgets {
  /// The status rows by key, in the order they were built.
  std::vector<std::pair<std::string, StatusRow>> labels;
  /// The quick-access buttons and the service-menu button, in the order they were built.
  std::vector<std::pair<std::string, widgets::ModernButton>> buttons;
  /// The two card titles: "status_header" and "quick_access_header".
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> title_label;
  std::optional<std::string> logo_container;

  /// The row of `key`, or none while the main window has not built it.
  const StatusRow* find_label(std::string_view key) const {
    for (const auto& [row_key, row] : labels) {
      if (row_key == key) return &row;
    }
    return nullptr;
  }
  /// The button of `key`, or none while the main window has not built it.
  widgets::ModernButton* find_button(std::string_view key) {
    for (auto& [button_key, button] : buttons) {
      if (button_key == key) return &button;
    }
    return nullptr;
  }
};

} // namespace app
