// WiFiAssistantDialog: the window in which the operator at the kiosk joins a Wi-Fi network without a
// physical keyboard. Maximised and holding the input grab, it lists the networks in range (scanned 150 ms
// after it opens and on Refresh), takes a network name typed by hand, a pass-phrase with show/hide, both on
// the embedded on-screen keyboard, and connects; a successful connection asks for a status refresh and the
// captive-portal check and closes the window. The controls follow one table of states (see the members).
// On a screen short of height the list asks for fewer rows and the keyboard's keys shrink, so that the
// list, the form, the keyboard and the buttons stay on the screen together.
//
// Network names come from the air: they reach Tk only as single words (list rows, variable values) and netsh
// only as single arguments, so no name can add a script word, an argument or an XML element.
#pragma once

#include "i18n/text_lookup.h"
#include "network/wifi_connect.h"
#include "network/wifi_scan.h"
#include "platform/system.h"
#include "tk/background.h"
#include "tk/interp.h"
#include "widgets/modern_button.h"
#include "widgets/on_screen_keyboard.h"
#include "widgets/style.h"

#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace network {

/// What the dialog needs of the application.
struct WifiAssistantServices {
  platform::System* system = nullptr;
  /// Runs the scan and the connection on detached threads and hands their outcome to the GUI thread.
  std::optional<tk::Background> background;
  /// The immediate status refresh after a connection (GUI thread).
  std::function<void()> update_dynamic_info;
  /// The captive-portal check with the sign-in page opened automatically (GUI thread).
  std::function<void()> start_captive_portal_probe;
  ConnectTimings timings{};
  /// The wait between opening and the first scan.
  std::chrono::milliseconds first_scan_delay{150};
};

/// One row of the network list: "<ssid> — <auth> (<signal>%)", a missing signal written 0 (a record's
/// authentication text is "Unknown" unless the scan found one).
std::string network_list_row(const WifiNetwork& network);

/// One open assistant. The constructor builds, shows and maximises it, takes the grab and schedules the first
/// scan, then returns; the dialog lives as long as its window (Cancel, the close box or a connection end it).
/// Copies of the handle share it; a handle may outlive the window. GUI thread only, as are all members.
///
/// Widget names under the dialog window: "header" with "title"; "content" with "status", "list_frame" (list
/// "networks", scroll bar "scroll"), "right_frame" ("manual_label", "manual_ssid", "auto_connect",
/// "password_label", "password", "show_password", "password_info"), "keyboard_section" (the keyboard
/// "keyboard") and "buttons" ("refresh", "connect", "cancel").
class WiFiAssistantDialog {
public:
  WiFiAssistantDialog(tk::Interp& interp, const widgets::Style& style, const std::string& parent, i18n::TextLookup text,
                      WifiAssistantServices services);

  const std::string& path() const;

  // The handlers of the state table, callable directly as well.
  /// Resets the list and the password controls and starts a scan (only the status line on other systems).
  void _start_scan();
  void _update_network_list(std::vector<WifiNetwork> networks);
  /// Shows a failed scan: status line, Refresh enabled, then the error box with `error_text`.
  void _scan_failed(const std::string& error_text);
  /// Points the on-screen keyboard at `widget` and enables it; none is ignored.
  void _set_keyboard_target(const std::optional<std::string>& widget);
  /// The list's selection: a chosen row writes its name into the SSID field (without the field's change
  /// handler) and sets up the password controls for it; an empty selection disables Connect.
  void _on_network_selected();
  /// The SSID field took the focus: the list's selection goes, only the field's text counts.
  void _manual_entry_focus();
  /// The SSID field's text changed (not by a list selection).
  void _on_manual_ssid_change();
  /// The show-password box: shows or masks the password's characters and relabels the box.
  void _toggle_password_visibility();
  /// Checks the choice and the password, then starts the connection on a worker.
  void _connect_selected_network();
  void _connect_succeeded(const WifiNetwork& network);
  void _connect_failed(const std::exception_ptr& error);

  // State, for tests and screen tools.
  const std::vector<WifiNetwork>& networks() const;
  std::optional<std::size_t> selected_network_index() const;
  /// The global Tcl variables of the fields: status_var, manual_ssid_var, password_var, show_password_var,
  /// password_info_var and auto_connect_var, in this order.
  std::vector<std::string> variables() const;
  const std::string& network_listbox() const;
  const std::string& manual_ssid_entry() const;
  const std::string& password_entry() const;
  const std::string& show_password_check() const;
  const std::string& auto_connect_check() const;
  const widgets::ModernButton& refresh_button() const;
  const widgets::ModernButton& connect_button() const;
  const widgets::OnScreenKeyboardFrame& keyboard_frame() const;

private:
  struct State;
  // Another handle on an open dialog's state: its controls' commands call the members through one.
  explicit WiFiAssistantDialog(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

} // namespace network
