// SignInDialogRegistry: which sign-in dialog is open, so that every way to it reaches that one.
#pragma once

#include "base/thread_checker.h"

#include <memory>
#include <utility>

namespace network {

class CaptivePortalDialog;

/// The sign-in dialog registered last, until its window goes. GUI thread only (checked): it is registered
/// as the dialog is built and cleared as its window is destroyed, both there.
class SignInDialogRegistry {
public:
  /// The registered dialog; none while none is registered. Its window may be gone already when the caller
  /// asks before the window's destruction has been handled.
  const std::shared_ptr<CaptivePortalDialog>& current() const {
    gui_thread_.check();
    return dialog_;
  }
  /// Replaces the registered dialog with `dialog`.
  void register_dialog(std::shared_ptr<CaptivePortalDialog> dialog) {
    gui_thread_.check();
    dialog_ = std::move(dialog);
  }
  /// Forgets the registered dialog, but only when it is `dialog`: a dialog that was replaced clears nothing.
  void clear(const CaptivePortalDialog* dialog) {
    gui_thread_.check();
    if (dialog_.get() == dialog) dialog_.reset();
  }

private:
  std::shared_ptr<CaptivePortalDialog> dialog_;
  base::ThreadChecker gui_thread_;
};

} // namespace network
