// Private to tk/: runs C++ code that Tcl called, so that no exception crosses back into Tcl.
#pragma once

#include <exception>
#include <string_view>

namespace tk {

void report_callback_error(std::string_view where, std::string_view what);

namespace detail {

/// Runs `fn`; an exception it throws is printed as one line naming `where`, and the event loop goes on.
template <typename Fn>
void guarded(std::string_view where, Fn&& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    report_callback_error(where, e.what());
  } catch (...) {
    report_callback_error(where, "unbekannter Fehler");
  }
}

} // namespace detail
} // namespace tk
