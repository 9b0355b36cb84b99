// The one font family of the user interface and the font descriptions built from it. The family is chosen
// once at start-up from the families Tk reports as installed; every label, button and entry is then given a
// description made by _font in that family.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tk {
class Interp;
}

namespace theme {

/// The preferred families, best first, spelled as they are used.
inline constexpr std::array<std::string_view, 6> PRIMARY_FONT_CHOICES = {"Maven Pro", "Segoe UI", "Helvetica Neue",
                                                                         "Helvetica", "Arial",    "Sans Serif"};

/// The family in use until one is chosen, and the one kept when none of the choices is installed.
inline constexpr std::string_view DEFAULT_FONT_FAMILY = "Segoe UI";

/// Returns the first entry of PRIMARY_FONT_CHOICES whose lower-cased name is among the lower-cased
/// `installed` names, spelled as in the list; none when no choice is installed. Any thread.
std::optional<std::string> choose_font_family(const std::vector<std::string>& installed);

/// Chooses the family from what Tk, asked through `interp`, reports as installed; returns `current` when no
/// choice is installed. When Tk cannot be asked it prints one warning line naming `current` and the reason,
/// and returns `current`. GUI thread only.
std::string _initialize_font_family(tk::Interp& interp, std::string_view current);

/// Returns the family for the whole user interface: _initialize_font_family starting from
/// DEFAULT_FONT_FAMILY. The caller keeps the result as the active family (StatusAgentApp::font_family) and
/// hands it to every window. GUI thread only.
std::string _prepare_fonts(tk::Interp& interp);

/// Returns the Tk font description {family size ?weight? ?italic?} as a Tcl list text. `weight` is left out
/// when it is empty or "normal"; "italic" is added when `italic` is set. Any thread.
std::string _font(std::string_view family, int size, std::string_view weight = "normal", bool italic = false);

} // namespace theme
