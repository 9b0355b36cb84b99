#include "network/gui/captive_portal_dialog.h"

#include "base/unicode.h"
#include "theme/colors.h"
#include "widgets/dialog_frame.h"
#include "widgets/frames.h"
#include "widgets/modal_dialog.h"

#include <algorithm>
#include <utility>

namespace network {

namespace {

constexpr int kAutoLaunchDelayMs = 250;
constexpr int kWrapLength = 520;

// Clears the running flag of a detection thread however its work ends.
struct RunningFlag {
  std::shared_ptr<std::atomic<bool>> flag;
  ~RunningFlag() { flag->store(false); }
};

} // namespace

// login_url_ reads the member hooks_, because the parameter has been moved from by then; hooks_
// must therefore be declared before login_url_ in the class.
CaptivePortalDialog::CaptivePortalDialog(tk::Interp& interp, const widgets::Style& style, std::string parent,
                                         tk::Background background, CaptivePortalDialogHooks hooks, bool auto_launch)
    : interp_(interp),
      style_(style),
      parent_(std::move(parent)),
      background_(std::move(background)),
      hooks_(std::move(hooks)),
      auto_launch_requested_(auto_launch),
      login_url_(hooks_.default_login_url) {}

std::shared_ptr<CaptivePortalDialog> CaptivePortalDialog::create(
    tk::Interp& interp, const widgets::Style& style, const std::string& parent, tk::Background background,
    CaptivePortalDialogHooks hooks, const std::optional<CaptivePortalResult>& initial_result, bool auto_launch) {
  std::shared_ptr<CaptivePortalDialog> dialog(
      new CaptivePortalDialog(interp, style, parent, std::move(background), std::move(hooks), auto_launch));
  // Building is a separate step because shared_from_this() and weak_from_this() work only once a
  // shared_ptr owns the object, which is not yet so inside the constructor.
  dialog->build(initial_result);
  return dialog;
}

void CaptivePortalDialog::build(const std::optional<CaptivePortalResult>& initial_result) {
  widgets::ModalDialog::Options options;
  options.stem = "captive_portal";
  options.title = hooks_.text("captive_portal_helper_title");
  // Over a parent that is not on screen the dialog goes to the middle of the screen.
  options.placement = widgets::Placement::ParentOrScreenCentreFloored;
  options.window_icon = widgets::WindowIcon::Silent;
  widgets::ModalDialog dialog(interp_, style_, parent_, options);
  path_ = dialog.path();
  // Kept as a member because the local ModalDialog object ends with this method, while _close
  // needs the closer later.
  close_ = dialog.closer();
  // The window keeps the dialog alive; results and timers hold it weakly.
  interp_.keep_alive_with(path_, shared_from_this());
  dialog.on_close_request([weak = weak_from_this()] {
    if (auto self = weak.lock()) self->_close();
  });
  if (hooks_.on_destroyed) interp_.on_destroyed(path_, std::move(hooks_.on_destroyed));

  _build_ui();
  // Runs after _build_ui because whoever receives the dialog here may deliver a result at once,
  // and applying it needs the labels and buttons in place.
  if (hooks_.on_built) hooks_.on_built(shared_from_this());
  dialog.show();

  // A result with all members empty counts as none and starts a detection. One with only details
  // set is shown, as an error.
  if (initial_result && *initial_result != CaptivePortalResult{}) {
    _apply_detection_result(*initial_result, true);
  } else {
    _start_detection();
  }
}

void CaptivePortalDialog::_build_ui() {
  const theme::Palette& colors = style_.colors;

  widgets::HeaderBand(interp_, style_, path_, {.text = hooks_.text("captive_portal_helper_title")});

  // A little room inside the card keeps the texts and buttons off its border.
  const std::string content =
      widgets::ModernFrame(interp_, style_, path_, {{"padx", 14}, {"pady", 12}}, "content").path();
  interp_.call({"pack", content, "-fill", "both", "-expand", 1, "-padx", 20, "-pady", 20});

  status_label_ = content + ".status";
  interp_.call({"label", status_label_, "-text", hooks_.text("captive_portal_status_checking"), "-font",
                style_.font(13, "bold"), "-foreground", colors.text, "-background", colors.card_bg, "-wraplength",
                kWrapLength, "-justify", "left", "-anchor", "w"});
  interp_.call({"pack", status_label_, "-fill", "x", "-pady", tk::Obj::list({4, 8})});

  details_label_ = content + ".details";
  interp_.call({"label", details_label_, "-text", "", "-font", style_.font(11), "-foreground", colors.text_light,
                "-background", colors.card_bg, "-wraplength", kWrapLength, "-justify", "left", "-anchor", "w"});
  interp_.call({"pack", details_label_, "-fill", "x", "-pady", tk::Obj::list({0, 14})});

  const std::string row = content + ".buttons";
  interp_.call({"frame", row, "-background", colors.card_bg});
  interp_.call({"pack", row, "-fill", "x", "-pady", tk::Obj::list({10, 0})});

  // The window's frame, the content's margins and padding, and the buttons' spacing lie beside the buttons.
  const int widest_button =
      (interp_.call_int({"winfo", "screenwidth", path_}) - widgets::WINDOW_FRAME_WIDTH - 2 * 20 - 2 * 14 - 3 * 10) / 3;
  auto make_button = [&](const std::string& name, const std::string& key, const std::string& color,
                         std::function<void(CaptivePortalDialog&)> action, const std::string& state, int column) {
    widgets::ModernButton::Options o;
    o.name = name;
    o.text = hooks_.text(key);
    o.bg = color;
    o.hover_bg = theme::_darken_color(color);
    o.anchor = "center";
    o.state = state;
    o.justify = "center";
    o.wrap_caption = true;
    o.command = [weak = weak_from_this(), action = std::move(action)] {
      if (auto self = weak.lock()) action(*self);
    };
    widgets::ModernButton button(interp_, style_, row, o);
    // A canvas asks for a fixed default width; the button asks for what its caption needs instead, but no
    // more than a third of the screen's room, so the window stays on a small screen and the caption wraps.
    const int caption = interp_.call_int({"font", "measure", style_.font(12, "bold"), o.text});
    interp_.call(
        {button.path(), "configure", "-width", std::max(o.min_width, std::min(caption + 2 * o.padx, widest_button))});
    // A wrapped caption makes its button taller; the others in the row grow with it.
    interp_.call({"grid", button.path(), "-row", 0, "-column", column, "-sticky", "nsew", "-padx", 5});
    interp_.call({"grid", "columnconfigure", row, column, "-weight", 1, "-uniform", "buttons"});
    return button;
  };
  open_button_ = make_button(
      "open", "captive_portal_action_open", colors.primary, [](CaptivePortalDialog& d) { d._open_login_page(); },
      "disabled", 0);
  retry_button_ = make_button(
      "retry", "captive_portal_action_retry", colors.text_light, [](CaptivePortalDialog& d) { d._start_detection(); },
      "normal", 1);
  close_button_ = make_button(
      "close", "captive_portal_action_close", colors.danger, [](CaptivePortalDialog& d) { d._close(); }, "normal", 2);
}

// path_ is empty until build has created the window, so this is also false for a dialog not yet
// built.
bool CaptivePortalDialog::exists() const { return !path_.empty() && interp_.window_exists(path_); }

std::string CaptivePortalDialog::status_text() const { return interp_.call({status_label_, "cget", "-text"}); }
std::string CaptivePortalDialog::details_text() const { return interp_.call({details_label_, "cget", "-text"}); }

// Writes to the labels without testing exists(), so callers must do that first.
void CaptivePortalDialog::set_status(const std::string& status, const std::string& details) {
  interp_.call({status_label_, "configure", "-text", status});
  interp_.call({details_label_, "configure", "-text", details});
}

// At most one detection of this dialog runs at a time: a call made while the flag is set returns
// without touching the texts or buttons.
void CaptivePortalDialog::_start_detection() {
  if (!exists() || detection_running_->load()) return;
  set_status(hooks_.text("captive_portal_status_checking"), "");
  open_button_->configure({.state = "disabled"});
  retry_button_->configure({.state = "disabled"});

  // Set before the work is handed over, so a second call cannot slip in before the thread starts.
  detection_running_->store(true);
  background_.run(
      "Fehler bei der Prüfung auf eine Anmeldeseite: ",
      [running = detection_running_, detect = hooks_.detect] {
        RunningFlag reset{running};
        // Without a detect hook the empty result is shown as an error whose reason reads "?".
        return detect ? detect() : CaptivePortalResult{};
      },
      [weak = weak_from_this()](CaptivePortalResult result) {
        if (auto self = weak.lock(); self && self->exists()) self->_apply_detection_result(result, true);
      });
}

void CaptivePortalDialog::_apply_detection_result(const CaptivePortalResult& result, bool allow_auto_launch) {
  if (!exists()) return;
  // Empty members are replaced before use: a result with neither state nor address becomes "error"
  // with the default sign-in page. A state other than "captive" or "online" also ends in the error
  // branch below.
  current_state_ = result.state.empty() ? "error" : result.state;
  login_url_ = result.login_url.empty() ? hooks_.default_login_url : result.login_url;
  const std::string details = base::strip_unicode(result.details);

  if (current_state_ == "captive") {
    // The result's own details, such as "HTTP 200", are not shown for a portal; the operator gets
    // the hint on what to do instead.
    set_status(hooks_.text("captive_portal_status_captive"), hooks_.text("captive_portal_hint"));
    open_button_->configure({.state = "normal"});
  } else if (current_state_ == "online") {
    set_status(hooks_.text("captive_portal_status_online"), "");
    open_button_->configure({.state = "disabled"});
  } else {
    set_status(hooks_.text("captive_portal_status_error", {details.empty() ? "?" : details}), details);
    open_button_->configure({.state = "disabled"});
  }
  // A delivered result can arrive while the dialog's own detection still runs. Retry is enabled
  // even then, but a press has no effect until the running flag is cleared.
  retry_button_->configure({.state = "normal"});

  // Permission alone opens nothing: _maybe_auto_launch still requires that a launch was requested
  // and not yet used.
  if (allow_auto_launch || auto_launch_requested_) _maybe_auto_launch();
}

// Opens the page by itself at most once per dialog. If a launch is requested and the first result
// is "online", the request stays open; a retry that gives "captive" uses it up, and later captive
// results leave opening to the button.
void CaptivePortalDialog::_maybe_auto_launch() {
  if (auto_launch_consumed_ || !auto_launch_requested_) return;
  if (current_state_ != "captive") return; // the request waits for a later captive result
  auto_launch_consumed_ = true;
  // The address is read when the timer fires, so a result applied during the 250 ms delay decides
  // which page opens.
  interp_.after(kAutoLaunchDelayMs, [weak = weak_from_this()] {
    if (auto self = weak.lock(); self && self->exists()) self->_open_login_page();
  });
}

void CaptivePortalDialog::_open_login_page() {
  if (!exists()) return;
  auto keep = shared_from_this(); // the error box runs the event loop; the window may go meanwhile
  // Disabled during the launch so that a second press cannot start another browser while the error
  // box is handling events.
  open_button_->configure({.state = "disabled"});
  const SignInLaunchResult launched =
      hooks_.launch_browser ? hooks_.launch_browser(login_url_) : SignInLaunchResult{false, "no browser"};
  if (launched.success) {
    if (exists()) interp_.call({details_label_, "configure", "-text", hooks_.text("captive_portal_browser_running")});
  } else {
    // The box needs a living window as its parent, so the dialog's own parent stands in once the
    // dialog has gone.
    interp_.show_error(exists() ? path_ : parent_, hooks_.text("error_title"),
                       hooks_.text("captive_portal_launch_failed", {launched.info}));
  }
  // The state is tested again because a result applied while the error box was open may have
  // changed it; after "online" the button has to stay disabled.
  if (exists() && current_state_ == "captive") open_button_->configure({.state = "normal"});
}

void CaptivePortalDialog::deliver_detection_result(const CaptivePortalResult& result, bool auto_launch) {
  // Set before the result is applied, so this very result can trigger the launch. Passing false
  // does not withdraw an earlier request.
  if (auto_launch) auto_launch_requested_ = true;
  _apply_detection_result(result, true);
}

void CaptivePortalDialog::_close() {
  if (!exists()) return;
  // Closing the window releases the reference it holds on this object. The local one keeps the
  // object, and the close_ member being called, alive until the call returns.
  auto keep = shared_from_this();
  close_(std::nullopt);
}

} // namespace network
