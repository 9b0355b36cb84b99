#include "widgets/modal_dialog.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "base/log.h"

namespace widgets {

namespace {

int floor_half(int value) { return value >= 0 ? value / 2 : -((-value + 1) / 2); }

std::string geometry_text(std::optional<Size> size, Position at) {
  std::string text;
  if (size) text = std::to_string(size->width) + "x" + std::to_string(size->height);
  return text + "+" + std::to_string(at.x) + "+" + std::to_string(at.y);
}

} // namespace

Position dialog_position(Placement placement, const Rect& parent, Size dialog, Size screen, bool parent_mapped) {
  switch (placement) {
  case Placement::ParentCentreTruncated:
    return {parent.x + parent.width / 2 - dialog.width / 2, parent.y + parent.height / 2 - dialog.height / 2};
  case Placement::ParentCentreFloored:
    return {parent.x + floor_half(parent.width) - floor_half(dialog.width),
            parent.y + floor_half(parent.height) - floor_half(dialog.height)};
  case Placement::ScreenCentre:
    return {static_cast<int>(screen.width / 2.0 - dialog.width / 2.0),
            static_cast<int>(screen.height / 2.0 - dialog.height / 2.0)};
  case Placement::ParentOrScreenCentreFloored:
    return dialog_position(parent_mapped ? Placement::ParentCentreFloored : Placement::ScreenCentreFloored, parent,
                           dialog, screen);
  case Placement::ScreenCentreFloored:
    return {floor_half(screen.width) - floor_half(dialog.width), floor_half(screen.height) - floor_half(dialog.height)};
  }
  return {};
}

Position kept_on_screen(Position at, Size window, Size screen, int title_height) {
  return {std::max(0, std::min(at.x, screen.width - window.width)),
          std::max(0, std::min(at.y, screen.height - window.height - title_height))};
}

namespace {

// The lower edge of a window manager's frame, which no Tk call reports: openbox draws 5 pixels, Windows up
// to 8.
constexpr int kFrameLowerEdge = 8;

// How far the window manager's frame of the shown top-level window `top` reaches above and below its
// window: its title bar, as far as "wm geometry" (the frame's corner) lies above "winfo rooty" (the window's
// own), and the frame's lower edge; 0 for a window without a frame.
int frame_height(tk::Interp& interp, const std::string& top) {
  int width = 0;
  int height = 0;
  int x = 0;
  int y = 0;
  const std::string geometry = interp.call({"wm", "geometry", top});
  if (std::sscanf(geometry.c_str(), "%dx%d+%d+%d", &width, &height, &x, &y) != 4) return 0;
  const int title = interp.call_int({"winfo", "rooty", top}) - y;
  return title > 0 ? title + kFrameLowerEdge : 0;
}

} // namespace

void keep_grab_window_on_top(tk::Interp& interp, const std::string& owner) {
  const std::string command = interp.command(
      [&interp](const tk::Interp::Args& args) {
        if (args.size() < 2) return;
        const std::string grab = interp.call({"grab", "current"});
        if (grab.empty() || !interp.window_exists(grab)) return;
        const std::string top = interp.call({"winfo", "toplevel", grab});
        // A window that a press has just closed or hidden (a combobox's list) is left alone.
        if (interp.call({"winfo", "viewable", top}) != "1") return;
        // The window on top at the press's place, whatever Tk reports the press to: a press on the grab window
        // itself is its own; one on a window stacked over it, even inside its rectangle, is not.
        const std::string pressed = interp.call({"winfo", "containing", "-displayof", top, args[0], args[1]});
        if (!pressed.empty() && interp.call({"winfo", "toplevel", pressed}) == top) return;
        // The window manager gave the keys to the window pressed; they go back to the dialog too.
        interp.call({"raise", top});
        interp.call({"focus", "-force", interp.call({"focus", "-lastfor", top})});
      },
      owner);
  interp.call({"bind", "all", "<ButtonPress>", tk::Interp::bind_script(command, {"%X", "%Y"})});
}

// The dialog's state. The window keeps it alive (Interp::keep_alive_with), so a dialog that show() left open
// still gives the grab back when it closes; closers hold it weakly.
struct ModalDialog::State {
  tk::Interp& interp;
  std::string parent;
  std::string path;
  Options options;
  std::string previous_grab{};
  std::string previous_grab_status{};
  bool grabbed = false;
  bool grab_given_back = false;
  Result result{};

  void close(Result value) {
    if (!interp.window_exists(path)) return;
    result = std::move(value);
    if (options.grab) {
      try {
        interp.call({"grab", "release", path});
      } catch (const tk::TclError&) {
        // A window system that refuses the release loses the grab with the window anyway.
      }
    }
    interp.call({"destroy", path});
  }

  void give_back_grab() {
    if (grab_given_back || !options.grab) return;
    grab_given_back = true;
    if (previous_grab.empty() || previous_grab == path || !interp.window_exists(previous_grab)) return;
    // A window that took the grab after this dialog keeps it.
    const std::string current = interp.call({"grab", "current"});
    if (!current.empty() && current != path) return;
    try {
      if (previous_grab_status == "global") {
        interp.call({"grab", "set", "-global", previous_grab});
      } else {
        interp.call({"grab", "set", previous_grab});
      }
    } catch (const tk::TclError&) {
      // The earlier window is no longer viewable; it has nothing to get back.
    }
  }

  // Held by the window: gives the grab back when the window is destroyed, however that happens.
  struct GrabReturn {
    explicit GrabReturn(std::shared_ptr<State> of) : state(std::move(of)) {}
    GrabReturn(const GrabReturn&) = delete;
    GrabReturn& operator=(const GrabReturn&) = delete;
    std::shared_ptr<State> state;
    ~GrabReturn() {
      try {
        state->give_back_grab();
      } catch (...) {
        // A window torn down with the whole interpreter has nothing to give back to.
      }
    }
  };
};

ModalDialog::ModalDialog(tk::Interp& interp, const Style& style, const std::string& parent, Options options) {
  const std::string path = child_path(interp, parent, options.name, options.stem);
  state_ =
      std::make_shared<State>(State{.interp = interp, .parent = parent, .path = path, .options = std::move(options)});
  State& s = *state_;
  const Options& o = s.options;

  if (o.grab) {
    s.previous_grab = interp.call({"grab", "current"});
    s.previous_grab_status = s.previous_grab.empty() ? std::string() : interp.call({"grab", "status", s.previous_grab});
  }

  interp.call({"toplevel", path});
  try {
    interp.keep_alive_with(path, std::make_shared<State::GrabReturn>(state_));
    if (o.window_icon != WindowIcon::None) {
      try {
        interp.call({"wm", "iconbitmap", path, style.window_icon});
      } catch (const tk::TclError&) {
        if (o.window_icon == WindowIcon::Warn) {
          base::print_line("Warnung: Konnte Icon '" + style.window_icon + "' für " + o.icon_warning_name +
                           " nicht laden.");
        }
      }
    }
    interp.call({"wm", "title", path, o.title});
    if (o.frameless) {
      // Windows gives a window without decoration a task-bar button unless it is a tool window; elsewhere
      // it has no entry anyway.
      if (interp.call({"tk", "windowingsystem"}) == "win32") interp.call({"wm", "attributes", path, "-toolwindow", 1});
      interp.call({"wm", "overrideredirect", path, 1});
    }
    if (o.topmost) interp.call({"wm", "attributes", path, "-topmost", 1});
    if (o.transient) interp.call({"wm", "transient", path, parent});
    if (o.size) {
      interp.call({"wm", "geometry", path, std::to_string(o.size->width) + "x" + std::to_string(o.size->height)});
    }
    interp.call({path, "configure", "-background", o.background.empty() ? style.colors.bg : o.background});
    if (!o.resizable) interp.call({"wm", "resizable", path, 0, 0});
    on_close_request([closer = closer()] { closer(std::nullopt); });
  } catch (...) {
    interp.call({"destroy", path});
    throw;
  }

  // The grab is taken before the contents exist; place_and_show() tries again when this one is refused.
  if (!o.grab) return;
  try {
    interp.call({"grab", "set", path});
    s.grabbed = true;
  } catch (const tk::TclError&) {
    s.grabbed = false;
  }
}

ModalDialog::~ModalDialog() {
  if (on_its_own_) return;
  try {
    if (state_->interp.window_exists(state_->path)) state_->interp.call({"destroy", state_->path});
    state_->give_back_grab();
  } catch (const std::exception& e) {
    base::print_line(std::string("Warnung: Dialog ") + state_->path + " ließ sich nicht schließen: " + e.what());
  }
}

const std::string& ModalDialog::path() const { return state_->path; }

void ModalDialog::on_close_request(std::function<void()> fn) {
  tk::Interp& interp = state_->interp;
  interp.call({"wm", "protocol", state_->path, "WM_DELETE_WINDOW",
               interp.command([fn = std::move(fn)](const tk::Interp::Args&) { fn(); }, state_->path)});
}

void ModalDialog::close(Result result) { state_->close(std::move(result)); }

ModalDialog::Closer ModalDialog::closer() const {
  return [weak = std::weak_ptr<State>(state_)](Result result) {
    if (auto state = weak.lock()) state->close(std::move(result));
  };
}

const ModalDialog::Result& ModalDialog::result() const { return state_->result; }

void ModalDialog::place_and_show() {
  State& s = *state_;
  tk::Interp& interp = s.interp;
  const Options& o = s.options;
  const bool on_screen = o.placement == Placement::ScreenCentre || o.placement == Placement::ScreenCentreFloored;
  const bool fixed_on_screen = on_screen && o.size;
  // Sizes are known only once the contents are laid out; a fixed size on the screen needs none, unless it
  // is to grow to them.
  if (!fixed_on_screen || o.grow_to_contents) interp.update_idletasks();
  const Size requested{interp.call_int({"winfo", "reqwidth", s.path}), interp.call_int({"winfo", "reqheight", s.path})};
  const Size dialog_screen{interp.call_int({"winfo", "screenwidth", s.path}),
                           interp.call_int({"winfo", "screenheight", s.path})};
  std::optional<Size> fixed = o.size;
  if (fixed && o.grow_to_contents) {
    fixed = Size{std::max(fixed->width, requested.width), std::max(fixed->height, requested.height)};
    if (!fixed_on_screen)
      interp.call({"wm", "geometry", s.path, std::to_string(fixed->width) + "x" + std::to_string(fixed->height)});
  }
  Size own = fixed ? *fixed
             : o.by_requested_size
                 ? requested
                 : Size{interp.call_int({"winfo", "width", s.path}), interp.call_int({"winfo", "height", s.path})};
  Rect parent;
  Size screen;
  bool parent_mapped = true;
  if (o.placement == Placement::ScreenCentre) {
    screen = {interp.call_int({"winfo", "screenwidth", s.parent}),
              interp.call_int({"winfo", "screenheight", s.parent})};
  } else if (o.placement == Placement::ScreenCentreFloored) {
    screen = dialog_screen;
  } else if (o.placement == Placement::ParentOrScreenCentreFloored) {
    parent_mapped = interp.window_exists(s.parent) && interp.call({"winfo", "ismapped", s.parent}) == "1";
    // Beside a parent that is not shown the dialog is not mapped yet either; its requested size stands in.
    if (own.width <= 1 && own.height <= 1) own = requested;
    parent = {interp.call_int({"winfo", "rootx", s.parent}), interp.call_int({"winfo", "rooty", s.parent}),
              interp.call_int({"winfo", "width", s.parent}), interp.call_int({"winfo", "height", s.parent})};
    screen = dialog_screen;
  } else {
    parent = {interp.call_int({"winfo", "x", s.parent}), interp.call_int({"winfo", "y", s.parent}),
              interp.call_int({"winfo", "width", s.parent}), interp.call_int({"winfo", "height", s.parent})};
  }
  Position at = dialog_position(o.placement, parent, own, screen, parent_mapped);
  if (o.keep_on_screen) {
    // Kept inside the dialog's screen at the size it will show with: its fixed size, or what its contents
    // request where that is more than Tk has laid out yet. The window manager's frame is taken to be as
    // high as the one around the parent's window.
    const Size shown =
        fixed.value_or(Size{std::max(own.width, requested.width), std::max(own.height, requested.height)});
    at = kept_on_screen(at, shown, dialog_screen, frame_height(interp, interp.call({"winfo", "toplevel", s.parent})));
  }
  // Beside the contents' own size only the fixed one of a screen placement is named again.
  interp.call({"wm", "geometry", s.path, geometry_text(fixed_on_screen ? fixed : std::nullopt, at)});

  interp.call({"wm", "deiconify", s.path});
  if (o.grab && !s.grabbed) {
    try {
      interp.call({"tkwait", "visibility", s.path});
      interp.call({"grab", "set", s.path});
      s.grabbed = true;
    } catch (const tk::TclError&) {
      // Closed before it became visible, or the grab is refused again: the dialog works without it.
    }
  }
}

ModalDialog::Result ModalDialog::run() {
  place_and_show();
  if (state_->interp.window_exists(state_->path)) state_->interp.wait_window(state_->path);
  state_->give_back_grab();
  return state_->result;
}

void ModalDialog::show() {
  place_and_show();
  on_its_own_ = true;
}

} // namespace widgets
