// Drives Tk widgets with generated pointer events, as a finger on the touch screen would.
#pragma once

#include "tk/interp.h"

#include <chrono>
#include <string>

namespace fakes {

/// Runs pending events, timers and idle work.
inline void settle(tk::Interp& interp) {
  interp.update();
  interp.update();
}

/// Gives `path` the keyboard focus and waits until Tk knows it: the X server reports a new focus in its own
/// time, which on a busy machine comes after one round of events.
inline void take_focus(tk::Interp& interp, const std::string& path) {
  interp.call({"focus", "-force", path});
  interp.run_until([&] { return interp.call({"focus"}) == path; }, std::chrono::seconds(5));
  settle(interp);
}

/// A whole tap in the middle of a widget: Enter, press, release, Leave. The release carries the state of
/// button 1 held, as a real one does; Tk ends its implicit pointer grab of the press only then.
inline void tap(tk::Interp& interp, const std::string& path) {
  // The release is hit-tested on the screen: the window must be on top (a raise needs it mapped).
  settle(interp);
  interp.call({"raise", interp.call({"winfo", "toplevel", path})});
  settle(interp);
  const int x = interp.call_int({"winfo", "width", path}) / 2;
  const int y = interp.call_int({"winfo", "height", path}) / 2;
  interp.call({"event", "generate", path, "<Enter>", "-x", x, "-y", y});
  interp.call({"event", "generate", path, "<ButtonPress-1>", "-x", x, "-y", y});
  interp.call({"event", "generate", path, "<ButtonRelease-1>", "-x", x, "-y", y, "-state", 256});
  // A key may close its own window.
  if (interp.window_exists(path)) interp.call({"event", "generate", path, "<Leave>"});
}

} // namespace fakes
