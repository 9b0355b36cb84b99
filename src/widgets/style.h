// What every widget of the set is drawn with, handed down from start-up: the palette, the active font family
// and the window icon of the dialogs; plus the small helpers the widgets share (widget names, option lists,
// the surrounding background of a widget drawn on a canvas of its own).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "theme/gui/fonts.h"
#include "theme/palette.h"
#include "tk/interp.h"

namespace widgets {

/// The look the application computed at start-up. A plain value; read-only once built, so any thread may
/// read it. The widgets read it at construction and keep nothing of it.
struct Style {
  theme::Palette colors;
  std::string font_family{theme::DEFAULT_FONT_FAMILY};
  /// The icon file of the dialogs, handed to Tk as it is (a name relative to the working folder).
  std::string window_icon = "icon.ico";

  /// Returns the font description in the active family (theme::_font).
  std::string font(int size, std::string_view weight = "normal", bool italic = false) const {
    return theme::_font(font_family, size, weight, italic);
  }
};

/// Tk options by name without the leading "-", in the order they are applied.
using OptionList = std::vector<std::pair<std::string, tk::Obj>>;

/// Returns `name` as a child of `parent` ("." + name for the root window); when `name` is empty, a new
/// unused child name made from `stem`. GUI thread only.
std::string child_path(tk::Interp& interp, const std::string& parent, std::string_view name, std::string_view stem);

/// Returns the background a canvas widget shows around its drawing when the caller gives none: the
/// parent's current background option for an ordinary child widget, COLORS["bg"] for a top-level window or
/// the root window (and for a parent without a background option). GUI thread only.
std::string surrounding_background(tk::Interp& interp, const Style& style, const std::string& parent);

/// Appends "-name value" for every entry of `options` to `words`.
void append_options(std::vector<tk::Obj>& words, const OptionList& options);

/// The room a plain label's border, highlight ring and inner padding take around its text: across (the
/// sides) or down (above and below), both sides together. GUI thread only.
int label_insets(tk::Interp& interp, const std::string& label, bool across = true);

} // namespace widgets
