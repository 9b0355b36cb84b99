// ModernButton: the rounded push button of every window. A Tk canvas on which the button paints itself: a
// rounded body in the button's colour, a one-pixel border a shade darker and one caption. It shows a hover
// colour while the pointer is over it, a pressed colour while a press on it is held and a faded look while
// disabled, and runs its command when the left button is released over it after a press on it. It has no
// keyboard bindings.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "tk/interp.h"
#include "widgets/style.h"

namespace widgets {

/// A handle to one button; copies share the button. The button lives as long as its Tk window, whether or
/// not a handle is kept; a handle that outlives the window only answers from its stored state. GUI thread
/// only.
class ModernButton {
public:
  /// What a completed click runs, with no arguments. Empty: nothing runs.
  using Command = std::function<void()>;

  /// Construction options, in the order they are taken. An unset optional takes its default at that point:
  /// font _font(12, "bold"); master_bg the surrounding background of `parent`; bg COLORS["primary"];
  /// hover_bg _shade_color(bg, -0.12); active_bg _shade_color(bg, -0.2); fg _contrasting_text(bg).
  struct Options {
    Command command{};
    std::string text{};
    std::optional<std::string> font{};
    int corner_radius = 22;
    int padx = 26;
    int pady = 14;
    int min_width = 150;
    int min_height = 58;
    std::string anchor = "w";
    std::string justify = "left";
    std::string cursor = "hand2";
    std::optional<std::string> master_bg{};
    std::optional<std::string> bg{};
    std::optional<std::string> hover_bg{};
    std::optional<std::string> active_bg{};
    std::optional<std::string> fg{};
    std::string state = "normal";
    /// Asks the layout for the width the caption needs (its widest line and the insets on both sides, at
    /// least min_width) instead of the canvas's default width, and again after each change of text or font.
    /// For buttons laid side by side, whose width comes from what they say.
    bool width_from_caption = false;
    /// A caption wider than the body wraps to the body's width, and the button asks for the height the
    /// wrapped caption needs. A caption that fits is drawn as without it.
    bool wrap_caption = false;
    /// The widget's name under its parent; a fresh one when empty.
    std::string name{};
  };

  /// The changes configure() makes, applied in this order whatever order the caller thinks of: text, font,
  /// bg (which re-derives the hover and pressed colours), hover_bg, fg, state, command, then every entry of
  /// `canvas_options` goes to the canvas's own configure.
  struct Changes {
    std::optional<std::string> text{};
    std::optional<std::string> font{};
    std::optional<std::string> bg{};
    std::optional<std::string> hover_bg{};
    std::optional<std::string> fg{};
    std::optional<std::string> state{};
    std::optional<Command> command{};
    OptionList canvas_options{};
  };

  /// Creates the button as a child of `parent` and queues its first repaint on a 0 ms timer.
  ModernButton(tk::Interp& interp, const Style& style, const std::string& parent, Options options);
  ModernButton(tk::Interp& interp, const Style& style, const std::string& parent);

  /// The Tk path of the button's canvas.
  const std::string& path() const;

  /// Changes options (see Changes) and repaints when the look changed. Returns the canvas's answer when
  /// options went to the canvas, none otherwise. A canvas option Tk rejects throws tk::TclError after the
  /// own options have taken effect, without their repaint.
  std::optional<std::string> configure(const Changes& changes);
  std::optional<std::string> config(const Changes& changes) { return configure(changes); }

  /// Answers "text" and "state" itself, and "command" with the name of a Tcl command that runs the current
  /// command (the empty text when there is none); any other key is the canvas's own option, so "bg" is the
  /// master background and not the body colour.
  std::string cget(const std::string& key) const;

  const Command& command() const;
  const std::string& text() const;
  const std::string& state() const;
  const std::string& normal_bg() const;
  const std::string& hover_bg() const;
  const std::string& active_bg() const;
  const std::string& text_color() const;
  const std::string& disabled_bg() const;
  const std::string& disabled_fg() const;

private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

} // namespace widgets
