// Acts on a dialog once it has opened, for tests of code that opens a modal dialog and returns only when it
// has closed: arm the helper first, then make the call; the helper runs inside the dialog's modal loop.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "fakes/tk_events.h"
#include "tk/interp.h"

namespace fakes {

namespace detail {

// One look for the dialog; arms the next until the deadline.
struct DialogPoll {
  tk::Interp& interp;
  std::string prefix;
  std::function<void(const std::string&)> fn;
  std::chrono::steady_clock::time_point deadline;

  std::string find() const {
    const auto dot = prefix.rfind('.');
    const std::string parent = dot == 0 || dot == std::string::npos ? "." : prefix.substr(0, dot);
    if (!interp.window_exists(parent)) return {};
    for (const auto& child : interp.split_list(interp.call_obj({"winfo", "children", parent}))) {
      if (child.rfind(prefix, 0) == 0 && interp.call({"winfo", "viewable", child}) == "1") return child;
    }
    return {};
  }

  void operator()() const {
    const std::string found = find();
    if (!found.empty()) {
      // Its placement and first drawing are done before the test looks at it.
      settle(interp);
      fn(found);
    } else if (std::chrono::steady_clock::now() < deadline) {
      interp.after(5, *this);
    } else {
      ADD_FAILURE() << "no dialog " << prefix << "... opened";
    }
  }
};

} // namespace detail

/// Looks every few milliseconds, from the event loop, for a shown window whose path starts with
/// `path_prefix` (".pinpad" finds ".pinpad3"; ".t.pinpad" one under ".t") and runs `fn` once with its
/// path, once pending drawing and placement are done. After `timeout` without one it records a test failure
/// and stops looking.
inline void when_dialog_opens(tk::Interp& interp, const std::string& path_prefix,
                              std::function<void(const std::string&)> fn,
                              std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  interp.after(0, detail::DialogPoll{interp, path_prefix, std::move(fn), std::chrono::steady_clock::now() + timeout});
}

/// Types `digits` on the PIN pad that opens next (a window whose path starts with `prefix`), after clearing
/// what it starts with, and confirms them.
inline void answer_next_pin_pad(tk::Interp& interp, const std::string& digits, const std::string& prefix = ".pinpad") {
  when_dialog_opens(interp, prefix, [&interp, digits](const std::string& pad) {
    tap(interp, pad + ".keys.clear");
    for (char d : digits) tap(interp, pad + ".keys.k" + std::string(1, d));
    tap(interp, pad + ".ok");
  });
}

/// Closes the PIN pad that opens next with its close box.
inline void close_next_pin_pad(tk::Interp& interp, const std::string& prefix = ".pinpad") {
  when_dialog_opens(interp, prefix, [&interp](const std::string& pad) {
    // What the window's close box runs.
    interp.call({interp.call({"wm", "protocol", pad, "WM_DELETE_WINDOW"})});
  });
}

} // namespace fakes
