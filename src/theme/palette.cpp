#include "theme/palette.h"

#include <optional>
#include <stdexcept>
#include <utility>

#include "base/file.h"
#include "base/log.h"
#include "base/text.h"
#include "theme/colors.h"

namespace theme {

namespace {

namespace fs = std::filesystem;

/// The largest theme style sheet read; a larger one is unreadable.
constexpr std::size_t MAX_THEME_FILE_BYTES = 1u << 20;

// The members of Palette in the order of Palette::KEYS.
constexpr std::array<std::string Palette::*, 13> kMembers = {
    &Palette::bg,      &Palette::card_bg,    &Palette::border,      &Palette::primary,      &Palette::primary_hover,
    &Palette::success, &Palette::warning,    &Palette::danger,      &Palette::danger_light, &Palette::danger_dark,
    &Palette::text,    &Palette::text_light, &Palette::text_subtle,
};
static_assert(kMembers.size() == Palette::KEYS.size());

// The white space of the theme file's patterns (and of base::trim).
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// A character of a property name: letter, digit, underscore or hyphen. Bytes of non-ASCII characters count as
// letters, so a name such as "--farbé-text" stays one name instead of hiding a "--text" inside it.
bool is_name_char(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         u >= 0x80;
}

// The text between the first "{" that follows ":root" (and optional white space) and the next "}", or none.
std::optional<std::string_view> first_root_block(std::string_view css) {
  static constexpr std::string_view marker = ":root";
  for (size_t at = css.find(marker); at != std::string_view::npos; at = css.find(marker, at + 1)) {
    size_t i = at + marker.size();
    while (i < css.size() && is_space(css[i])) ++i;
    if (i >= css.size() || css[i] != '{') continue;
    const size_t close = css.find('}', i + 1);
    // Without a "}" after this "{" there is none after a later one either.
    if (close == std::string_view::npos) return std::nullopt;
    return css.substr(i + 1, close - i - 1);
  }
  return std::nullopt;
}

// Where a declaration starting at `at` ("--" already checked) ends and what it declares; none when the text
// there is no complete "--name: value;" declaration. `name_run_end` and `next_semicolon` are caches carried
// across calls, so that a scan over a long block without ";" stays linear.
struct Declaration {
  std::string name;
  std::string value;
  size_t end;
};

std::optional<Declaration> declaration_at(std::string_view block, size_t at, size_t& name_run_end,
                                          size_t& next_semicolon) {
  const size_t name_start = at + 2;
  if (name_start >= name_run_end) {
    name_run_end = name_start;
    while (name_run_end < block.size() && is_name_char(block[name_run_end])) ++name_run_end;
  }
  const size_t name_end = name_run_end;
  if (name_end == name_start) return std::nullopt;

  size_t i = name_end;
  while (i < block.size() && is_space(block[i])) ++i;
  if (i >= block.size() || block[i] != ':') return std::nullopt;
  const size_t value_start = i + 1;

  if (next_semicolon != std::string_view::npos && next_semicolon < value_start) {
    next_semicolon = block.find(';', value_start);
  }
  // The value needs at least one character before its ";" (white space alone gives the empty value).
  if (next_semicolon == std::string_view::npos || next_semicolon == value_start) return std::nullopt;

  return Declaration{std::string(block.substr(name_start, name_end - name_start)),
                     base::trim(block.substr(value_start, next_semicolon - value_start)), next_semicolon + 1};
}

// Reads a whole theme file as UTF-8 text; on failure `error` holds the reason.
std::optional<std::string> read_utf8_file(const base::FileRead& file, std::string& error) {
  if (!file.ok()) {
    error = file.error_text();
    return std::nullopt;
  }
  if (const std::optional<size_t> bad = base::first_invalid_utf8(file.bytes)) {
    static constexpr char digits[] = "0123456789abcdef";
    const auto byte = static_cast<unsigned char>(file.bytes[*bad]);
    error = std::string("invalid UTF-8 byte 0x") + digits[byte >> 4] + digits[byte & 0xF] + " at position " +
            std::to_string(*bad);
    return std::nullopt;
  }
  return file.bytes;
}

std::string_view property(const ThemeMap& theme, std::string_view name) {
  const auto it = theme.find(name);
  return it == theme.end() ? std::string_view() : std::string_view(it->second);
}

// The theme file passes "#" values on without checking their digits, so "##abcde" or "#12345z" could reach
// the palette; the toolkit would then refuse the colour when the first window uses it, and start-up would
// end. A colour that is not "#rrggbb" is replaced by that colour's default with one warning instead. Checking
// the base colours read from the file is enough: every shade derived from readable colours is readable.
std::string checked_theme_color(std::string color, std::string_view property_name, std::string_view fallback) {
  if (is_hex_color(color)) return color;
  base::print_line("Warnung: Ungültige Farbe '" + base::one_line(color) + "' für '--" + std::string(property_name) +
                   "' in der CSS-Datei, verwende Standard '" + std::string(fallback) + "'.");
  return std::string(fallback);
}

} // namespace

const std::string& Palette::get(std::string_view name) const {
  for (size_t i = 0; i < KEYS.size(); ++i) {
    if (KEYS[i] == name) return this->*kMembers[i];
  }
  throw std::out_of_range("Unknown palette colour '" + std::string(name) + "'");
}

ThemeMap parse_css_variables(std::string_view css_text) {
  ThemeMap declarations;
  const std::optional<std::string_view> block = first_root_block(css_text);
  if (!block) return declarations;

  size_t name_run_end = 0;
  size_t next_semicolon = 0; // below every value start: looked up at first use
  size_t at = 0;
  while (at + 1 < block->size()) {
    if ((*block)[at] == '-' && (*block)[at + 1] == '-') {
      if (std::optional<Declaration> found = declaration_at(*block, at, name_run_end, next_semicolon)) {
        declarations.insert_or_assign(std::move(found->name), std::move(found->value));
        at = found->end;
        continue;
      }
    }
    ++at;
  }
  return declarations;
}

ThemeMap _load_css_variables(const fs::path& program_dir) {
  for (std::string_view name : CSS_THEME_FILES) {
    const base::FileRead file = base::read_file(program_dir / fs::path(std::string(name)), MAX_THEME_FILE_BYTES);
    if (file.status == base::FileRead::Status::Missing) continue;

    std::string error;
    const std::optional<std::string> text = read_utf8_file(file, error);
    if (!text) {
      base::print_line("Warnung: Konnte CSS-Datei '" + std::string(name) + "' nicht lesen (" + error + ").");
      continue;
    }
    ThemeMap declarations = parse_css_variables(*text);
    if (!declarations.empty()) return declarations;
  }
  return {};
}

Palette build_palette_from_properties(const ThemeMap& theme) {
  static constexpr std::string_view default_background = "#10111f";
  static constexpr std::string_view default_warning = "#d89904";
  static constexpr std::string_view default_text = "#ffffff";
  static constexpr std::string_view default_danger = "#ff6f59";

  const auto base_color = [&](std::string_view name, std::string_view fallback) {
    return checked_theme_color(_css_color_to_hex(property(theme, name), fallback), name, fallback);
  };

  const std::string base_background = base_color("background-color", default_background);

  // An rgba() surface is blended over the base background. An unreadable surface counts as no surface.
  std::string surface = _css_color_to_hex(property(theme, "surface-color"), "", base_background);
  if (!surface.empty() && !is_hex_color(surface)) {
    base::print_line("Warnung: Ungültige Farbe '" + base::one_line(surface) +
                     "' für '--surface-color' in der CSS-Datei, verwende die berechnete Kartenfarbe.");
    surface.clear();
  }

  const std::string warning_color = base_color("accent", default_warning);
  const std::string text_color = base_color("text-color", default_text);
  const std::string danger_color = base_color("danger-color", default_danger);

  // A surface equal to the base background would make the cards vanish; it counts as no surface.
  const std::string card =
      !surface.empty() && surface != base_background ? surface : _blend_colors(text_color, base_background, 0.12);

  Palette palette;
  palette.bg = _shade_color(base_background, 0.08);
  palette.card_bg = _shade_color(card, 0.12);
  palette.border = _blend_colors(text_color, palette.card_bg, 0.25);
  palette.primary = _shade_color(palette.bg, 0.1);
  palette.primary_hover = _shade_color(palette.primary, 0.15);
  palette.success = "#2ec4b6";
  palette.warning = warning_color;
  palette.danger = danger_color;
  palette.danger_light = _shade_color(palette.danger, 0.12);
  palette.danger_dark = _shade_color(palette.danger, -0.25);
  palette.text = text_color;
  palette.text_light = _blend_colors(palette.text, palette.bg, 0.55);
  palette.text_subtle = _blend_colors(palette.text, palette.bg, 0.35);
  return palette;
}

Palette _build_color_palette(const fs::path& program_dir) {
  return build_palette_from_properties(_load_css_variables(program_dir));
}

} // namespace theme
