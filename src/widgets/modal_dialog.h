// ModalDialog: the window every dialog of the agent is built in. It makes the top-level window (icon and its
// warning, title, owner, frame, background, close box), takes the input grab, places the window with the
// rounding its dialog asks for, shows it, and either waits for it to close (run) or leaves it open on its own
// (show). When the window goes, the grab that was held before it opened is given back: Tk grabs do not stack.
// A dialog made without the grab is modeless and leaves every grab alone.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "tk/interp.h"
#include "widgets/style.h"

namespace widgets {

/// The room a window manager's frame takes around a window, which no Tk call reports before it is shown:
/// beside it (the frame's two sides) and above and below it (the title bar and the frame's edges). Windows
/// that size themselves to the screen leave this much.
inline constexpr int WINDOW_FRAME_WIDTH = 40;
inline constexpr int WINDOW_FRAME_HEIGHT = 48;

/// Where a dialog is put when it is shown. Each rule keeps the rounding of the dialog it came from.
enum class Placement {
  /// Centred on the parent: parent x + parent width / 2 - own width / 2 (likewise y), each half cut toward
  /// zero. The own size is the one Tk reports once the contents are laid out.
  ParentCentreTruncated,
  /// As ParentCentreTruncated, each half the floor of the division.
  ParentCentreFloored,
  /// Centred on the parent's screen: screen width / 2 - own width / 2 (likewise y) in fractions, the result
  /// cut toward zero. The own size is the fixed size of the options when one is given.
  ScreenCentre,
  /// As ParentCentreFloored (from the parent's position on the screen) while the parent is mapped; otherwise
  /// as ScreenCentreFloored.
  ParentOrScreenCentreFloored,
  /// Centred on the dialog's screen: screen width div 2 - own width div 2 (likewise y), div the floor of the
  /// division. The own size is the fixed size of the options when one is given.
  ScreenCentreFloored,
};

/// The window icon of a dialog: the style's `window_icon`.
enum class WindowIcon {
  /// None is set.
  None,
  /// Set; a window system that refuses it gets a window without one, and nothing is said.
  Silent,
  /// Set; a refusal prints "Warnung: Konnte Icon '<icon>' für <icon_warning_name> nicht laden.".
  Warn,
};

struct Size {
  int width = 0;
  int height = 0;
};

/// A window's position and size as Tk reports them (winfo x, y, width, height).
struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

struct Position {
  int x = 0;
  int y = 0;
  bool operator==(const Position&) const = default;
};

/// `at` moved by the least that keeps a window of `window` size, with a window manager's frame that adds
/// `title_height` to its height (its title bar above, its lower edge below), inside a screen of `screen`
/// size; a window larger than the screen keeps its top-left corner on it. Every dialog with `keep_on_screen` (the
/// default) is shown through this rule, whatever its placement.
Position kept_on_screen(Position at, Size window, Size screen, int title_height = 0);

/// Keeps the window that holds the grab above the program's other windows: a press on another of them,
/// which Tk hands to the grab window but a window manager answers by raising the window pressed, raises
/// the grab window's top-level window again. For the dialogs and Tk's message boxes alike; installed once
/// for the whole program, its command owned by `owner` (the main window). GUI thread only.
void keep_grab_window_on_top(tk::Interp& interp, const std::string& owner);

/// The top-left corner of a dialog of `dialog` size placed by `placement` over `parent`, or on a screen of
/// `screen` size, before it is kept on the screen. `parent_mapped` matters to ParentOrScreenCentreFloored
/// only; `parent` does not matter to the screen placements.
Position dialog_position(Placement placement, const Rect& parent, Size dialog, Size screen, bool parent_mapped = true);

/// One open dialog. The constructor makes the window and takes the grab; the caller fills the window and
/// then calls run() (modal: returns once the window is gone) or show() (returns at once). The destructor
/// destroys a window that is still open, unless show() left it open on its own, and gives the earlier grab
/// back. GUI thread only.
///
/// The window is the dialog's content frame: its widgets go straight into path() ("<path>.<name>"), on the
/// palette's "bg" background.
class ModalDialog {
public:
  /// What the dialog ended with: the result given to close(), none when it was closed without one (its
  /// close box by default) or destroyed any other way (with its parent, for one).
  using Result = std::optional<std::string>;
  /// Closes the dialog with a result; does nothing once the dialog has gone.
  using Closer = std::function<void(Result)>;

  struct Options {
    /// The window's name under the parent ("lang_dialog" gives ".lang_dialog" on the root window); empty:
    /// a new unused name made from `stem`.
    std::string name{};
    std::string stem = "dialog";
    std::string title{};
    WindowIcon window_icon = WindowIcon::None;
    /// The dialog's name in the warning of WindowIcon::Warn.
    std::string icon_warning_name{};
    Placement placement = Placement::ParentCentreTruncated;
    /// A fixed size, set when the window is made; none: the contents decide. A fixed size is the own size
    /// the placement centres.
    std::optional<Size> size{};
    /// A fixed size too small for what the contents request grows, when shown, by the least that fits them.
    bool grow_to_contents = false;
    /// Without a fixed size the placement centres the size the contents request, not the one Tk has laid
    /// out so far.
    bool by_requested_size = false;
    /// Made transient for the parent (kept above it, no entry of its own in the task bar).
    bool transient = true;
    /// Kept above every other window, also of other programs.
    bool topmost = false;
    /// No window-manager frame and no task-bar button (override-redirect, and on Windows the tool-window
    /// style): no title bar and no close box either.
    bool frameless = false;
    bool resizable = true;
    /// The window's background; empty: the palette's "bg".
    std::string background{};
    /// Takes the input grab. Without it the dialog is modeless: no grab is taken, released or given back.
    bool grab = true;
    /// Kept on the screen (kept_on_screen); otherwise shown where the placement puts it, even partly off
    /// the screen.
    bool keep_on_screen = true;
  };

  /// Saves the current grab, makes the window over `parent` and tries the grab at once (unless the options
  /// ask for none). A window system that refuses a grab on a window not yet shown gets it again once the
  /// dialog is visible. Throws TclError when the window cannot be made (a taken name, no such parent).
  ModalDialog(tk::Interp& interp, const Style& style, const std::string& parent, Options options);
  ~ModalDialog();
  ModalDialog(const ModalDialog&) = delete;
  ModalDialog& operator=(const ModalDialog&) = delete;

  const std::string& path() const;

  /// Replaces what the close box does (by default: close without a result).
  void on_close_request(std::function<void()> fn);
  /// Stores `result`, releases the dialog's grab and destroys the window; does nothing once the window has
  /// gone.
  void close(Result result = std::nullopt);
  /// A closer for the dialog's own widgets. It holds the dialog weakly, so it may outlive it.
  Closer closer() const;

  /// Places the window, shows it, makes sure of the grab and waits until the window is gone; the event loop
  /// keeps running meanwhile. Returns the result.
  Result run();
  /// Places the window, shows it and makes sure of the grab, then returns with the dialog open. The dialog
  /// then lives with its window: closing it later gives the earlier grab back as run() does.
  void show();
  const Result& result() const;

private:
  struct State;
  void place_and_show();

  std::shared_ptr<State> state_;
  bool on_its_own_ = false;
};

} // namespace widgets
