// OnScreenKeyboardFrame: the touch keyboard that lives as a panel inside another window and types into one
// single-line text entry at a time, its target. Two layouts (the letters in the QWERTZ arrangement with the
// digits above them, and a numeric pad), a one-shot shift for letters, space, backspace and clear, all of
// them ModernButton keys on plain Tk frames. It reads no physical keyboard and starts no timers of its own.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "i18n/text_lookup.h"
#include "theme/palette.h"
#include "tk/interp.h"
#include "widgets/modern_button.h"
#include "widgets/style.h"

namespace widgets {

/// The eight colours of the keyboard, in this order, computed once from the palette. A plain value.
struct KeyboardPalette {
  std::string panel_bg;
  std::string panel_border;
  std::string key_bg;
  std::string digit_key_bg;
  std::string symbol_key_bg;
  std::string key_fg;
  std::string control_bg;
  std::string accent_bg;

  bool operator==(const KeyboardPalette&) const = default;
};

/// A handle to one keyboard; copies share it. The keyboard lives as long as its Tk frame, whether or not a
/// handle is kept; once the frame is gone a handle only answers from its stored state. GUI thread only.
///
/// Widget names under the keyboard's frame (for tests and screen tools): "keys" holding the character keys
/// "key_<row>_<column>", and "controls" holding "mode", "shift", "space", "backspace" and "clear".
class OnScreenKeyboardFrame {
public:
  /// Rows of keys, each key one character (its base character, letters in lower case).
  using Layout = std::vector<std::vector<std::string>>;

  static inline const Layout ALPHA_LAYOUT = {
      {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"},
      {"q", "w", "e", "r", "t", "z", "u", "i", "o", "p"},
      {"a", "s", "d", "f", "g", "h", "j", "k", "l"},
      {"y", "x", "c", "v", "b", "n", "m", "-", "_", "."},
  };
  static inline const Layout NUMERIC_LAYOUT = {
      {"1", "2", "3"},
      {"4", "5", "6"},
      {"7", "8", "9"},
      {"0", ".", "-", "_"},
  };

  /// Builds the keyboard as a child of `parent` (any Tk container), named `name` under it (a fresh name
  /// when empty); the caller places it with the geometry manager of its choice. `target_widget` is the
  /// first target (the path of a Tk or themed entry), or none. `language_getter` gives the labels of the
  /// control keys; without one they are the English texts.
  OnScreenKeyboardFrame(tk::Interp& interp, const Style& style, const std::string& parent,
                        std::optional<std::string> target_widget, i18n::TextLookup language_getter,
                        const std::string& name = {});

  /// The Tk path of the keyboard's frame.
  const std::string& path() const;

  /// Makes `widget` the target; nothing else changes (no focus, no relabelling, mode and shift stay).
  /// None: the keyboard types nowhere until a target is set.
  void set_target(std::optional<std::string> widget);

  /// Sizes the keys to the room the keyboard is given, `width` by `height` pixels: the full size where it
  /// fits, else keys, their captions and corners shrunk alike until the keyboard asks for no more than
  /// `height` (down to a third of the full size); and the control keys' captions smaller where they would
  /// not fit their keys across `width`. Keys and control keys are built anew only when a size changes;
  /// target, mode, shift, captions and the enabled state stay. For a window short of room; a keyboard
  /// that is never fitted keeps the full size.
  void fit(int width, int height);
  /// The height the keyboard asks for with its full-size keys, in pixels.
  int full_height() const;

  /// Stores the flag and puts every key and control key in the state normal (true) or disabled (false).
  /// While disabled, typing, shift, space, backspace and clear do nothing, also when called directly.
  void set_enabled(bool enabled);

  // The operations the keys run, callable directly as well. Each does nothing, silently, while the keyboard
  // is disabled, and the editing ones also while there is no target or its window is gone.

  /// A character key: types `_display_char(ch)`; a letter typed with shift on then turns shift off, also
  /// when there was no valid target to type into.
  void _handle_character(const std::string& ch);
  /// Inserts `text` at the target's insertion cursor (a selection is not replaced) and focuses the target.
  void _insert_text(const std::string& text);
  /// Deletes the character before the target's insertion cursor, if any, and focuses the target.
  void _backspace();
  /// Empties the target and focuses it.
  void _clear();
  /// Flips shift and relabels the character keys.
  void _toggle_shift();
  /// Switches between the alphabet and the numeric layout: shift off, keys rebuilt, mode key relabelled.
  /// It has no test of its own for the disabled state: the mode key is disabled with all others.
  void _toggle_mode();

  /// `ch` in upper case while shift is on and `ch` is a letter, else `ch` unchanged.
  std::string _display_char(const std::string& ch) const;
  /// The (background, text colour) of a character key: digit, symbol ("-", "_", ".") or letter key.
  std::pair<std::string, std::string> _key_colors(const std::string& ch) const;
  /// True only while the keyboard is enabled, a target is set and the target's window exists.
  bool _target_valid() const;
  /// ALPHA_LAYOUT in mode "alpha", else NUMERIC_LAYOUT.
  const Layout& _current_layout() const;
  /// The keyboard colours derived from the application palette.
  static KeyboardPalette _build_palette(const theme::Palette& COLORS);

  // State, for the window that embeds the keyboard and for tests.
  const KeyboardPalette& palette() const;
  const std::optional<std::string>& target_widget() const;
  bool shift_active() const;
  /// "alpha" or "numeric".
  const std::string& mode() const;
  bool enabled() const;
  /// The character keys with their base characters, row by row, left to right; replaced whenever the keys
  /// are rendered anew (a layout switch).
  const std::vector<std::pair<ModernButton, std::string>>& key_buttons() const;
  /// The control keys in the order mode, shift, space, backspace, clear.
  const std::vector<ModernButton>& control_buttons() const;
  const ModernButton& mode_button() const;
  /// The Tk path of the frame holding the key grid.
  const std::string& key_container() const;

private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

} // namespace widgets
