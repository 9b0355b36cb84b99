// The colour palette that every window draws with, and the optional CSS theme file beside the program that
// feeds it. Start-up computes the palette once, before any window exists, and hands it down; it is only read
// afterwards.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace theme {

/// Theme file names, looked for in this order in the program's own folder.
inline constexpr std::array<std::string_view, 2> CSS_THEME_FILES = {"styles.css", "style.css"};

/// Custom-property name without its two leading hyphens -> value, both trimmed. Names keep their case.
using ThemeMap = std::map<std::string, std::string, std::less<>>;

/// The thirteen named colours, each "#" and six lower-case hexadecimal digits. Read-only once built, so any
/// thread may read it without a lock.
struct Palette {
  std::string bg;
  std::string card_bg;
  std::string border;
  std::string primary;
  std::string primary_hover;
  std::string success;
  std::string warning;
  std::string danger;
  std::string danger_light;
  std::string danger_dark;
  std::string text;
  std::string text_light;
  std::string text_subtle;

  /// The colour names in palette order.
  static constexpr std::array<std::string_view, 13> KEYS = {
      "bg",     "card_bg",      "border",      "primary", "primary_hover", "success",    "warning",
      "danger", "danger_light", "danger_dark", "text",    "text_light",    "text_subtle"};

  /// Returns the colour of that name; throws std::out_of_range for a name that is not in KEYS.
  const std::string& get(std::string_view name) const;
  const std::string& operator[](std::string_view name) const { return get(name); }

  bool operator==(const Palette&) const = default;
};

/// Returns the declarations "--name: value;" of the first ":root { ... }" block of a style sheet (the block
/// ends at the first "}"), later declarations of a name replacing earlier ones. A declaration that is not
/// closed by ";" is not taken; comments are not removed.
ThemeMap parse_css_variables(std::string_view css_text);

/// Reads the theme map from the first file of CSS_THEME_FILES in `program_dir` whose first ":root" block
/// declares anything; a later file is then not read. A file that exists but cannot be read as UTF-8 text
/// prints one warning line and the search goes on. Returns the empty map when no file declares anything.
ThemeMap _load_css_variables(const std::filesystem::path& program_dir);

/// Computes the palette from a theme map; the built-in defaults stand in for every colour the map does not
/// give. Prints one warning line for each theme colour that is not a readable colour and uses that colour's
/// default instead.
Palette build_palette_from_properties(const ThemeMap& theme);

/// Computes the palette from the theme file in `program_dir` (the folder of the executable, absolute, links
/// resolved): `build_palette_from_properties(_load_css_variables(program_dir))`.
Palette _build_color_palette(const std::filesystem::path& program_dir);

} // namespace theme
