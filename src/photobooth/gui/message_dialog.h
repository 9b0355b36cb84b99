// PhotoboothMessageDialog: a message on the booth computer's own screen, above every other window, until the
// operator confirms it. No frame, no task-bar button, always on top; it takes the keyboard focus and raises
// itself again every 500 ms. It optionally lists the support contacts from the settings. Its one button
// confirms: the material warning runs its bookkeeping, every other message sends a receipt; then the window
// closes and the main window is asked to step behind the photobooth software again.
//
// The message comes from outside and is shown exactly as given: it goes into the text widget as one word and
// is never formatted or read as a script. The one exception is the NUL character, which the text widget
// cannot hold (it would end the text there): each becomes U+FFFD, in the text shown and in the receipt alike.
#pragma once

#include "base/settings_section.h"
#include "tk/interp.h"
#include "widgets/modern_button.h"
#include "i18n/text_lookup.h"
#include "widgets/style.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

namespace photobooth {

/// The contact lines of the settings contact_phone, contact_whatsapp and contact_email, each stripped,
/// in this order, only those that are not empty; the single no_contact_info text when none is set.
std::vector<std::string> message_contact_lines(const base::SettingsSection& settings,
                                               const i18n::TextLookup& language_getter);

/// True when `message_text` is the material_warning_message text of one of the six languages.
bool is_material_warning_text(std::string_view message_text);

/// The receipt of a confirmed message: "Nachricht '" + the text before its first line break +
/// "' angezeigt und quittiert.".
std::string message_receipt_text(std::string_view message_text);

/// What the confirmation does beyond the window; the application object fills these in.
struct MessageDialogActions {
  /// The material warning was confirmed: store the print total as the new baseline and re-arm the warning.
  std::function<void()> acknowledge_material_warning;
  /// Sends the receipt with this message text to the status backend (blocks, at most 5 s).
  std::function<void(const std::string& message)> send_receipt;
  /// Runs once the window is gone: the main window steps behind the photobooth software.
  std::function<void()> restore_focus;
};

/// One open message dialog. The constructor builds and shows it and returns at once: the dialog takes no
/// input grab and is not waited for (a caller that must wait uses Interp::wait_window on path()). It is
/// 800 pixels wide and 430 high, 510 with contact lines, centred on the screen with the halves floored
/// (widgets::Placement::ScreenCentreFloored) and not kept on it, so it may start off the screen's edge. The dialog
/// lives as long as its window; copies of the handle share it, and a handle may outlive the window. GUI
/// thread only.
///
/// Widget names under the dialog window (for tests and screen tools): "header" with "title"; "content" with
/// "message" (the text widget "text" and its scroll bar "scroll"), "contacts" (labels "line0", "line1", ...;
/// only with contact lines) and "buttons" with "ok".
class PhotoboothMessageDialog {
public:
  PhotoboothMessageDialog(tk::Interp& interp, const widgets::Style& style, const std::string& parent,
                          i18n::TextLookup language_getter, const base::SettingsSection& settings,
                          std::string message_text, long long duration_seconds, bool include_contact_info,
                          MessageDialogActions actions);

  const std::string& path() const;
  /// The text shown and confirmed: the given one with each NUL character replaced by U+FFFD.
  const std::string& message_text() const;
  /// Stored as given; the dialog never closes by itself.
  long long duration_seconds() const;
  bool include_contact_info() const;
  /// The pending raise timer; none once it was cancelled.
  std::optional<tk::AfterId> timer_id() const;
  const std::string& message_text_widget() const;
  const widgets::ModernButton& ok_button() const;

  /// One step of the raise loop: raise, on top, focus, and the next step in 500 ms, while the window
  /// exists; once it is gone, the timer is cancelled.
  void _set_always_on_top();
  /// The command of ok_button: the bookkeeping or the receipt, then the window closes and the focus
  /// restore is asked for.
  void _acknowledge_message();

private:
  struct State;
  /// Another handle to an open dialog, for its button and its timer.
  explicit PhotoboothMessageDialog(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

} // namespace photobooth
