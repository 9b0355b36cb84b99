// The text of a message box that ends in an excerpt (the last lines of a log), shortened so that the box
// fits its screen with the excerpt's last line and its OK button in view.
#pragma once

#include <string>

#include "tk/interp.h"

namespace widgets {

/// `head`, a blank line and `excerpt` (lines joined by "\n"), with the excerpt's first lines left out as far
/// as needed for Tk's message box over `parent` to fit its screen, title bar included; a last line that
/// still does not fit keeps its end, after "…". Tk's own message box on X11 wraps its text at three inches;
/// the native boxes of Windows and macOS size themselves to the screen, so there the text is whole. An
/// empty excerpt gives `head` alone. GUI thread only.
std::string message_box_text_with_excerpt(tk::Interp& interp, const std::string& parent, const std::string& head,
                                          const std::string& excerpt);

} // namespace widgets
