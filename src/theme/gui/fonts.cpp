/*
 * Picks the interface's font family from those Tk reports as installed and writes font
 * descriptions as Tcl lists. _prepare_fonts starts the choice with the default family, which stays
 * in force when no preferred one is found.
 */
#include "theme/gui/fonts.h"

#include <set>

#include "base/log.h"
#include "base/text.h"
#include "tk/interp.h"

namespace theme {

std::optional<std::string> choose_font_family(const std::vector<std::string>& installed) {
  std::set<std::string, std::less<>> lowered;
  for (const std::string& family : installed) lowered.insert(base::to_lower_ascii(family));
  // The order of the choices decides, not that of the installed list, and the result keeps the
  // spelling of the choice.
  for (std::string_view choice : PRIMARY_FONT_CHOICES) {
    if (lowered.contains(base::to_lower_ascii(choice))) return std::string(choice);
  }
  return std::nullopt;
}

std::string _initialize_font_family(tk::Interp& interp, std::string_view current) {
  try {
    const std::vector<std::string> installed = interp.split_list(interp.call_obj({"font", "families"}));
    if (auto chosen = choose_font_family(installed)) return *chosen;
  } catch (const std::exception& e) {
    // Only a failed query is logged; finding no match returns `current` silently.
    std::string line = "Warnung: Konnte Schriftarten nicht ermitteln, verwende Standard '";
    line += current;
    line += "'. Grund: ";
    line += e.what();
    base::print_line(line);
  }
  return std::string(current);
}

std::string _prepare_fonts(tk::Interp& interp) { return _initialize_font_family(interp, DEFAULT_FONT_FAMILY); }

std::string _font(std::string_view family, int size, std::string_view weight, bool italic) {
  std::vector<std::string> words{std::string(family), std::to_string(size)};
  // "normal" is left out: Arial, 12, "bold" and italic give "Arial 12 bold italic".
  if (!weight.empty() && weight != "normal") words.emplace_back(weight);
  if (italic) words.emplace_back("italic");
  // A list, not words joined by blanks: family names such as "Segoe UI" contain a space.
  return tk::Obj::list(words).str();
}

} // namespace theme
