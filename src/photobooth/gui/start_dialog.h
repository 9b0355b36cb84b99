// PhotoboothStartDialog: the operator's start of the photobooth software from the main window. Two large
// cards side by side, online and offline, each with what the mode means at the booth and a big button. The
// online card first runs the online-start check; both then set the start mode, close the dialog and start
// the software. Closing the window starts nothing.
#pragma once

#include "tk/interp.h"
#include "i18n/text_lookup.h"
#include "widgets/style.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace photobooth {

/// What the cards ask of the application.
struct PhotoboothStartActions {
  /// The online-start check; its warnings appear over `dialog_path`. True: the online start may go on.
  std::function<bool(const std::string& dialog_path)> confirm_online_start;
  /// Sets the mode of the next start ("online" or "offline"); false leaves the dialog open.
  std::function<bool(std::string_view mode_name)> configure_mode;
  /// Starts the software in the pending mode; runs once the dialog is gone.
  std::function<void()> start_software;
};

/// One open start dialog. The constructor builds it (sized to the screen, centred over `parent`), takes the
/// grab, shows it and returns at once; the dialog lives with its window. GUI thread only.
///
/// Widget names under the dialog window: "outer" with "header" (label "title"), "options" with the cards
/// "online" and "offline" (each: "body" with "heading" ("icon", "title"), "hint" and the ModernButton
/// "start"), and the label "footer".
class PhotoboothStartDialog {
public:
  PhotoboothStartDialog(tk::Interp& interp, const widgets::Style& style, const std::string& parent,
                        i18n::TextLookup language_getter, PhotoboothStartActions actions);

  const std::string& path() const;
  /// The hint of a mode: the online hint for "online", the offline hint for any other name.
  std::string _build_mode_hint(std::string_view mode_name) const;
  /// The online card's command: the check, the mode, the window closed, the start.
  void _start_online_mode();
  /// The offline card's command: the mode, the window closed, the start; no check.
  void _start_offline_mode();

private:
  struct State;
  /// Another handle to an open dialog, for the cards' commands.
  explicit PhotoboothStartDialog(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

} // namespace photobooth
