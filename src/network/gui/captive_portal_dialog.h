// CaptivePortalDialog: the modal "Wi-Fi Sign-in" window. It runs a captive-portal detection on a thread of its
// own (or shows a result handed in), says in one sentence whether the Wi-Fi network demands a sign-in, the
// internet is reachable already or the test failed, and offers three buttons: open the sign-in page in a
// browser, check again, and close. When asked to, it opens the sign-in page by itself once, 250 ms after it
// shows a captive result.
//
// The dialog lives as long as its window; the handle that create() returns may outlive it. A result or a
// timer that falls due after the window has gone has no effect. GUI thread only, except `detect`, which runs
// on the detection thread.
//
// Widget names under the dialog window (for tests and screen tools): "header" with "title"; "content" with
// "status", "details" and "buttons" holding "open", "retry" and "close".
#pragma once

#include "i18n/text_lookup.h"
#include "network/captive_portal.h"
#include "network/sign_in_browser.h"
#include "tk/background.h"
#include "tk/interp.h"
#include "widgets/modal_dialog.h"
#include "widgets/modern_button.h"
#include "widgets/style.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace network {

class CaptivePortalDialog;

/// What the dialog needs from the application.
struct CaptivePortalDialogHooks {
  /// The texts of the dialog (the application's get_string); without one they are the English texts.
  i18n::TextLookup text;
  /// One detection; runs on the detection thread and must not touch Tk.
  std::function<CaptivePortalResult()> detect;
  /// Opens the sign-in page (GUI thread).
  std::function<SignInLaunchResult(const std::string& url)> launch_browser;
  /// Runs once the window and its contents exist, before it is shown: the owner registers the dialog here,
  /// so a result that arrives while the window is placed finds it.
  std::function<void(const std::shared_ptr<CaptivePortalDialog>&)> on_built;
  /// Runs once when the window goes, however it goes (its buttons, the window manager, its parent).
  std::function<void()> on_destroyed;
  /// The page the open button opens until a result names one.
  std::string default_login_url{CAPTIVE_PORTAL_REDIRECT_URL};
};

class CaptivePortalDialog : public std::enable_shared_from_this<CaptivePortalDialog> {
public:
  /// Builds the dialog over `parent`, transient for it and holding the input grab, centred over it (over
  /// the screen when the parent is not shown), and shows it. With an initial result that is not empty it
  /// shows that result and runs no detection; otherwise it starts one. `background` carries the detection
  /// thread's result back to the GUI thread.
  static std::shared_ptr<CaptivePortalDialog> create(tk::Interp& interp, const widgets::Style& style,
                                                     const std::string& parent, tk::Background background,
                                                     CaptivePortalDialogHooks hooks,
                                                     const std::optional<CaptivePortalResult>& initial_result,
                                                     bool auto_launch);
  CaptivePortalDialog(const CaptivePortalDialog&) = delete;
  CaptivePortalDialog& operator=(const CaptivePortalDialog&) = delete;

  const std::string& path() const { return path_; }
  bool exists() const;

  /// Starts a detection unless the previous one still runs: checking shown, open and check-again disabled.
  /// The check-again button's command.
  void _start_detection();
  /// Shows `result`: state, sign-in page, status and details line, the buttons; then the one-time
  /// automatic opening when `allow_auto_launch` or a request asks for it.
  void _apply_detection_result(const CaptivePortalResult& result, bool allow_auto_launch = false);
  /// Schedules the automatic opening 250 ms ahead, once per dialog, when requested and the state is captive.
  void _maybe_auto_launch();
  /// Opens the sign-in page; the open button's command. A failure is shown in an error box over the dialog.
  void _open_login_page();
  /// A result from outside: adds an automatic-opening request when `auto_launch`, then shows the result.
  void deliver_detection_result(const CaptivePortalResult& result, bool auto_launch = false);
  /// Releases the grab and destroys the window; the close button's command and the close box's.
  void _close();

  // What the dialog shows and holds, for its owner and for tests.
  const std::string& current_state() const { return current_state_; }
  const std::string& login_url() const { return login_url_; }
  bool auto_launch_requested() const { return auto_launch_requested_; }
  const i18n::TextLookup& language_getter() const { return hooks_.text; }
  std::string status_text() const;
  std::string details_text() const;
  const widgets::ModernButton& open_button() const { return *open_button_; }
  const widgets::ModernButton& retry_button() const { return *retry_button_; }
  const widgets::ModernButton& close_button() const { return *close_button_; }

private:
  CaptivePortalDialog(tk::Interp& interp, const widgets::Style& style, std::string parent, tk::Background background,
                      CaptivePortalDialogHooks hooks, bool auto_launch);
  void build(const std::optional<CaptivePortalResult>& initial_result);
  void _build_ui();
  void set_status(const std::string& status, const std::string& details);

  tk::Interp& interp_;
  widgets::Style style_;
  std::string parent_;
  std::string path_;
  widgets::ModalDialog::Closer close_{};
  tk::Background background_;
  CaptivePortalDialogHooks hooks_;
  bool auto_launch_requested_ = false;
  bool auto_launch_consumed_ = false;
  std::string current_state_ = "checking";
  std::string login_url_;
  std::shared_ptr<std::atomic<bool>> detection_running_ = std::make_shared<std::atomic<bool>>(false);
  std::string status_label_;
  std::string details_label_;
  std::optional<widgets::ModernButton> open_button_;
  std::optional<widgets::ModernButton> retry_button_;
  std::optional<widgets::ModernButton> close_button_;
};

} // namespace network
