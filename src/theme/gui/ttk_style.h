// The look of Tk's themed widgets (entries, check and radio buttons, scroll bars): the theme "clam",
// coloured from the palette so that they match the plain widgets drawn with it.
#pragma once

#include "theme/palette.h"

namespace tk {
class Interp;
}

namespace theme {

/// Selects the theme "clam" and colours the themed styles from `colors`. Returns false, changing nothing,
/// when Tk refuses the themed-widget style itself; a refused "clam" keeps the theme in use and colours it
/// all the same. Any other Tk error escapes as tk::TclError. GUI thread only.
bool _apply_ttk_theme(tk::Interp& interp, const Palette& colors);

} // namespace theme
