// The start of the Windows on-screen keyboard (osk.exe) as a process of its own: the program file
// directly, then through the command interpreter's `start`, over the system folders as a 32-bit process on
// 64-bit Windows sees them. Only when every way failed does one error box list the failures; outside
// Windows an information box says that the keyboard is Windows-only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "i18n/text_lookup.h"
#include "platform/system.h"
#include "tk/interp.h"

namespace widgets {

/// The two message boxes the start may show, each given a title and a text.
struct OskMessageBoxes {
  std::function<void(const std::string& title, const std::string& message)> info;
  std::function<void(const std::string& title, const std::string& message)> error;
};

/// The message boxes of `interp`, owned by the window `parent`. GUI thread only.
OskMessageBoxes osk_message_boxes(tk::Interp& interp, const std::string& parent);

/// A search of the executable search path for a program: the text of its full path, or none.
using ProgramSearch =
    std::function<std::optional<std::string>(const platform::System& system, std::string_view program)>;

/// Starts the on-screen keyboard and returns without waiting for it or keeping a handle. The first start
/// that creates a process ends the call silently. When none does, `boxes.error` gets `error_title` and
/// `process_start_error` with one line per keyboard program: its path, ": " and every failed way of starting
/// it ("Popen: ...; cmd start (<interpreter>): ..."). Not on Windows: `boxes.info` gets
/// `onscreen_keyboard_title` and `osk_windows_only`, and nothing is started.
///
/// `search_path` finds the interpreter "cmd" on the search path; empty: platform::find_in_path.
/// GUI thread only (the file-system redirection it switches is the calling thread's).
void _launch_osk(platform::System& system, const OskMessageBoxes& boxes, const i18n::TextLookup& get_string,
                 const ProgramSearch& search_path = {});

} // namespace widgets
