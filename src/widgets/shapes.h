// Rounded shapes on a Tk canvas, and the choice of a readable caption colour for a background.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "tk/interp.h"
#include "widgets/style.h"

namespace widgets {

/// Dark caption text, for light backgrounds.
inline constexpr std::string_view DARK_TEXT = "#0f111a";
/// White caption text, for dark backgrounds and for colours that cannot be read.
inline constexpr std::string_view WHITE_TEXT = "#ffffff";

/// Returns DARK_TEXT when the BT.601 luminance of `color` is above 0.6, otherwise WHITE_TEXT (also for an
/// empty or unreadable colour). Any thread.
std::string _contrasting_text(std::string_view color);

/// Returns the outline of a rectangle with rounded corners as 13 points (x, y, x, y, ...), the last one
/// repeating the first. The radius is limited to half the width and half the height, and to at least 0; each
/// corner stands between the two points that end the straight runs beside it, so smoothing rounds the
/// corners and keeps the edges straight. Any thread.
std::array<double, 26> _rounded_rect_points(double x1, double y1, double x2, double y2, double radius);

/// Creates one smoothed polygon (24 spline steps) with that outline on `canvas`, plus the item options given
/// (fill, outline, width, tags...), and returns the new item's id. GUI thread only.
std::string _draw_rounded_rect(tk::Interp& interp, const std::string& canvas, double x1, double y1, double x2,
                               double y2, double radius, const OptionList& options);

} // namespace widgets
