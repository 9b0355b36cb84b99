/*
 * Colours Tk's themed widgets from a Palette through ttk::style commands. _apply_ttk_theme first
 * probes that the command works, then tries to switch the theme, derives three extra shades, and
 * configures each widget style before mapping its state colours. style_call builds and sends the
 * commands, and state_map packs the state-dependent values as one Tcl list. Nothing is stored
 * here: the settings live in the interpreter.
 */
#include "theme/gui/ttk_style.h"

#include <string>
#include <vector>

#include "theme/colors.h"
#include "tk/interp.h"

namespace theme {

namespace {

// Runs `ttk::style <verb> <style> -option value ...`.
void style_call(tk::Interp& interp, const char* verb, const std::string& style,
                const std::vector<std::pair<const char*, tk::Obj>>& options) {
  // Each value stays a word of its own, so a map passes as a single argument: ttk::style map
  // TEntry -foreground {disabled #rrggbb}.
  std::vector<tk::Obj> words{"ttk::style", verb, style};
  for (const auto& [name, value] : options) {
    words.emplace_back(name);
    words.push_back(value);
  }
  interp.call(words);
}

// A state map {state colour state colour ...}; the first matching state wins.
tk::Obj state_map(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::vector<std::string> items;
  for (const auto& [state, value] : entries) {
    items.push_back(state);
    items.push_back(value);
  }
  return tk::Obj::list(items);
}

} // namespace

bool _apply_ttk_theme(tk::Interp& interp, const Palette& colors) {
  // Asking for the theme in use is the probe that the themed-widget style exists at all.
  try {
    interp.call({"ttk::style", "theme", "use"});
  } catch (const tk::TclError&) {
    return false;
  }
  try {
    // The switch has to come before any colouring, because ttk::style settings belong to the theme
    // in use when they are made.
    interp.call({"ttk::style", "theme", "use", "clam"});
  } catch (const tk::TclError&) {
    // Without "clam" the theme in use gets the same colours.
  }

  const std::string entry_bg = _blend_colors(colors.card_bg, colors.bg, 0.7);
  const std::string entry_disabled_bg = _shade_color(entry_bg, -0.2);
  const std::string scrollbar_bg = _shade_color(colors.card_bg, -0.08);

  style_call(interp, "configure", "TEntry",
             {{"-fieldbackground", entry_bg},
              {"-foreground", colors.text},
              {"-background", entry_bg},
              {"-insertcolor", colors.text},
              {"-bordercolor", colors.border},
              {"-relief", "flat"}});
  style_call(interp, "map", "TEntry",
             {{"-fieldbackground", state_map({{"disabled", entry_disabled_bg}})},
              {"-foreground", state_map({{"disabled", colors.text_subtle}})}});

  for (const char* style : {"TCheckbutton", "TRadiobutton"}) {
    style_call(interp, "configure", style,
               {{"-background", colors.card_bg}, {"-foreground", colors.text}, {"-focuscolor", colors.primary}});
    // Order matters in the foreground map: a disabled button under the pointer is also active, and
    // only with "disabled" first does it keep the subtle text colour.
    style_call(interp, "map", style,
               {{"-foreground", state_map({{"disabled", colors.text_subtle}, {"active", colors.text}})},
                {"-background", state_map({{"active", colors.card_bg}})}});
  }

  // A ttk scroll bar takes its default style from its orientation, so both names are coloured.
  for (const char* style : {"Vertical.TScrollbar", "Horizontal.TScrollbar"}) {
    style_call(interp, "configure", style,
               {{"-background", scrollbar_bg},
                {"-troughcolor", colors.card_bg},
                {"-bordercolor", colors.border},
                {"-arrowcolor", colors.text}});
    style_call(interp, "map", style,
               {{"-background", state_map({{"active", colors.primary}})},
                {"-arrowcolor", state_map({{"active", colors.text}})}});
  }
  return true;
}

} // namespace theme
