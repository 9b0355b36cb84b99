// The containers of the widget set: a flat frame with a two-pixel border, a card with rounded corners drawn
// on a canvas (content in `body`), and a frame whose `content` scrolls vertically, with a scrollbar only
// while the content is taller than the view and mouse-wheel scrolling while the pointer is over it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "tk/interp.h"
#include "widgets/style.h"

namespace widgets {

/// A plain Tk frame in the card colour, framed by a two-pixel ring in the border colour whether or not it
/// has the focus. Creating it is all there is; it keeps no state. GUI thread only.
class ModernFrame {
public:
  /// Creates the frame with `options`; bg, relief, borderwidth, highlightbackground, highlightcolor and
  /// highlightthickness are filled in (card_bg, flat, 0, border, border, 2) when not given by that name.
  /// `name` is the widget's name under `parent`; a fresh one when empty.
  ModernFrame(tk::Interp& interp, const Style& style, const std::string& parent, OptionList options = {},
              const std::string& name = {});

  const std::string& path() const { return path_; }

private:
  std::string path_;
};

/// A container whose background is a rounded card drawn on a canvas; callers place their widgets in
/// `body()`. The card is drawn at the canvas's first resize and again at every later one. A handle; the card
/// lives as long as its Tk window. GUI thread only.
class RoundedCard {
public:
  /// Options, in the order they are taken. bg (the outer frame and the canvas) defaults to the surrounding
  /// background of `parent`, card_bg to COLORS["card_bg"], border_color to COLORS["border"].
  struct Options {
    std::optional<std::string> bg{};
    std::optional<std::string> card_bg{};
    std::optional<std::string> border_color{};
    int corner_radius = 26;
    int border_width = 2;
    int padding = 6;
    /// The widget's name under its parent; a fresh one when empty.
    std::string name{};
  };

  RoundedCard(tk::Interp& interp, const Style& style, const std::string& parent, Options options);
  RoundedCard(tk::Interp& interp, const Style& style, const std::string& parent);

  /// The outer frame.
  const std::string& path() const;
  const std::string& canvas() const;
  /// The inner frame that takes the content.
  const std::string& body() const;
  /// The canvas item that holds `body`.
  const std::string& window_id() const;
  const std::string& card_bg() const;
  const std::string& border_color() const;
  int corner_radius() const;
  int border_width() const;
  int padding() const;

private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

/// A frame whose inner frame `content()` scrolls vertically inside a canvas. The themed scrollbar is shown
/// only while the content is taller than the view; removing it returns the view to the top. While the
/// pointer is over the frame, the mouse wheel of the whole application scrolls it. A handle; the frame lives
/// as long as its Tk window. GUI thread only.
class ScrollableFrame {
public:
  /// `bg` is the outer frame's background (empty: the surrounding background of `parent`); `content_bg` the
  /// background of the canvas and of `content` (empty: the resolved `bg`); `options` go to the outer frame.
  /// `name` is the widget's name under `parent`; a fresh one when empty.
  ScrollableFrame(tk::Interp& interp, const Style& style, const std::string& parent, const std::string& bg = {},
                  const std::string& content_bg = {}, OptionList options = {}, const std::string& name = {});

  /// The outer frame.
  const std::string& path() const;
  const std::string& canvas() const;
  const std::string& scrollbar() const;
  /// The inner frame that takes the content.
  const std::string& content() const;
  /// The canvas item that holds `content`.
  const std::string& window_id() const;

private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

} // namespace widgets
