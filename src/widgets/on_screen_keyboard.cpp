#include "widgets/on_screen_keyboard.h"

#include <algorithm>

#include "i18n/text_lookup.h"
#include "theme/colors.h"
#include "widgets/shapes.h"

namespace widgets {

namespace {

// Looks at a single byte, so a letter that takes two bytes in UTF-8, such as an umlaut, does not
// count and passes through shift unchanged. The size test comes first and also turns away empty
// text.
bool is_ascii_letter(const std::string& ch) {
  return ch.size() == 1 && ((ch[0] >= 'a' && ch[0] <= 'z') || (ch[0] >= 'A' && ch[0] <= 'Z'));
}

bool is_ascii_digit(const std::string& ch) { return ch.size() == 1 && ch[0] >= '0' && ch[0] <= '9'; }

bool is_symbol_key(const std::string& ch) { return ch == "-" || ch == "_" || ch == "."; }

// The sizes of the keys, in pixels and font points: the full ones unless fit() chose smaller.
struct KeySizes {
  int key_height = 92;
  int key_pady = 22;
  int letter_font = 26;
  int other_font = 24;
  int key_radius = 24;
  int control_height = 86;
  int control_pady = 20;
  int control_font = 14;
  int control_radius = 26;

  bool operator==(const KeySizes&) const = default;
};

// The spacing around the keys: the frame's inner margin and border, the gaps between keys and rows.
constexpr int kFrameMargin = 12;
constexpr int kFrameBorder = 1;
constexpr int kKeyGap = 5;
constexpr int kControlGap = 6;
constexpr int kControlColumns = 6;
constexpr int kControlRowGap = 10;
// The smallest keys fit() goes down to, in percent of the full size, and the smallest caption.
constexpr int kLeastPercent = 33;
constexpr int kLeastFont = 8;

} // namespace

// The keyboard's state. A Tcl command owned by the frame holds it, so it lives exactly as long as the frame
// (and any handle); the keys' commands hold it weakly, so no cycle keeps it beyond that.
struct OnScreenKeyboardFrame::Impl : std::enable_shared_from_this<Impl> {
  Impl(tk::Interp& interp, const Style& style, std::string path)
      : interp(interp), style(style), path(std::move(path)) {}

  // Held by reference, so the interpreter has to outlive this state.
  tk::Interp& interp;
  // A copy: each rendering of the keys reads the fonts again.
  const Style style;
  const std::string path;

  KeyboardPalette palette;
  std::optional<std::string> target_widget;
  i18n::TextLookup language_getter;
  bool shift_active = false;
  std::string mode = "alpha";
  bool enabled = true;
  std::vector<std::pair<ModernButton, std::string>> key_buttons;
  std::vector<ModernButton> control_buttons;
  std::string key_container;
  std::string controls;
  KeySizes sizes{};

  void build(std::optional<std::string> first_target, i18n::TextLookup getter);
  // A handle can keep this state after the frame is destroyed, so operations that touch the
  // keyboard's own buttons ask this first.
  bool alive() const { return interp.window_exists(path); }

  const Layout& _current_layout() const { return mode == "alpha" ? ALPHA_LAYOUT : NUMERIC_LAYOUT; }
  void _render_keys();
  void render_controls(const std::vector<std::string>& texts);
  int linespace(int font_size) const;
  KeySizes sizes_at(int percent) const;
  int height_with(const KeySizes& candidate) const;
  int control_font_for(int width, int largest) const;
  void fit(int width, int height);
  ModernButton _create_control_button(const std::string& parent, const std::string& name, const std::string& text,
                                      ModernButton::Command command, bool accent = false);
  void _update_mode_button();
  void _toggle_mode();
  std::pair<std::string, std::string> _key_colors(const std::string& ch) const;
  std::string _display_char(const std::string& ch) const;
  void _handle_character(const std::string& ch);
  void _insert_text(const std::string& text);
  void _backspace();
  void _clear();
  void _toggle_shift();
  bool _target_valid() const;
  void set_enabled(bool flag);

  // A key command that reaches this keyboard while it exists.
  ModernButton::Command action(void (Impl::*operation)()) {
    // weak_from_this only yields a usable pointer once a shared_ptr owns the object, so action()
    // must not be called from Impl's constructor.
    std::weak_ptr<Impl> weak = weak_from_this();
    return [weak, operation] {
      if (auto self = weak.lock()) ((*self).*operation)();
    };
  }
};

void OnScreenKeyboardFrame::Impl::build(std::optional<std::string> first_target, i18n::TextLookup getter) {
  palette = _build_palette(style.colors);

  interp.call({"frame", path, "-background", palette.panel_bg, "-padx", kFrameMargin, "-pady", kFrameMargin,
               "-highlightthickness", kFrameBorder, "-highlightbackground", palette.panel_border, "-highlightcolor",
               palette.panel_border, "-bd", 0});
  // The state lives as long as the frame.
  interp.keep_alive_with(path, shared_from_this());

  target_widget = std::move(first_target);
  language_getter = std::move(getter);
  shift_active = false;
  mode = "alpha";
  enabled = true;
  key_buttons.clear();
  control_buttons.clear();

  key_container = path + ".keys";
  interp.call({"frame", key_container, "-background", palette.panel_bg});
  interp.call({"pack", key_container, "-fill", "both", "-expand", 0});

  _render_keys();

  controls = path + ".controls";
  interp.call({"frame", controls, "-background", palette.panel_bg});
  interp.call({"pack", controls, "-fill", "x", "-pady", tk::Obj::list({kControlRowGap, 0})});
  for (int column = 0; column < kControlColumns; ++column) {
    interp.call({"grid", "columnconfigure", controls, column, "-weight", 1, "-uniform", "keyboard_ctrl"});
  }
  render_controls({language_getter("keyboard_mode_numeric"), language_getter("keyboard_shift"),
                   language_getter("keyboard_space"), language_getter("keyboard_backspace"),
                   language_getter("keyboard_clear")});

  _update_mode_button();
  set_enabled(true);
}

// The control keys in the order mode, shift, space, backspace, clear, with these captions.
void OnScreenKeyboardFrame::Impl::render_controls(const std::vector<std::string>& texts) {
  for (const std::string& child : interp.split_list(interp.call_obj({"winfo", "children", controls}))) {
    interp.call({"destroy", child});
  }
  control_buttons.clear();
  auto place = [&](const ModernButton& button, int column, int span) {
    interp.call({"grid", button.path(), "-row", 0, "-column", column, "-columnspan", span, "-padx", kControlGap,
                 "-pady", 0, "-sticky", "nsew"});
  };
  ModernButton mode_key = _create_control_button(controls, "mode", texts[0], action(&Impl::_toggle_mode), true);
  place(mode_key, 0, 1);
  control_buttons.push_back(mode_key);

  std::weak_ptr<Impl> weak = weak_from_this();
  struct ControlKey {
    const char* name;
    ModernButton::Command command;
    int span;
  };
  const ControlKey others[] = {
      {"shift", action(&Impl::_toggle_shift), 1},
      {"space",
       [weak] {
         if (auto keyboard = weak.lock()) keyboard->_insert_text(" ");
       },
       2},
      {"backspace", action(&Impl::_backspace), 1},
      {"clear", action(&Impl::_clear), 1},
  };
  int column = 1;
  std::size_t text = 1;
  for (const ControlKey& key : others) {
    ModernButton button = _create_control_button(controls, key.name, texts[text++], key.command);
    place(button, column, key.span);
    column += key.span;
    control_buttons.push_back(button);
  }
}

int OnScreenKeyboardFrame::Impl::linespace(int font_size) const {
  return interp.call_int({"font", "metrics", style.font(font_size, "bold"), "-linespace"});
}

// Keys `percent` of the full height, and corners alike; the captions keep the full size where they fit
// with a margin of an eighth of the key's height above and below, else the largest size that does.
KeySizes OnScreenKeyboardFrame::Impl::sizes_at(int percent) const {
  const KeySizes full;
  if (percent >= 100) return full;
  auto part = [percent](int value) { return value * percent / 100; };
  auto largest_font = [this](int size, int height) {
    while (size > kLeastFont && linespace(size) > height) --size;
    return size;
  };
  KeySizes sizes;
  sizes.key_height = part(full.key_height);
  sizes.key_pady = sizes.key_height / 8;
  sizes.letter_font = largest_font(full.letter_font, sizes.key_height - 2 * sizes.key_pady);
  sizes.other_font = largest_font(full.other_font, sizes.key_height - 2 * sizes.key_pady);
  sizes.key_radius = std::max(4, part(full.key_radius));
  sizes.control_height = part(full.control_height);
  sizes.control_pady = sizes.control_height / 8;
  sizes.control_font = largest_font(full.control_font, sizes.control_height - 2 * sizes.control_pady);
  sizes.control_radius = std::max(4, part(full.control_radius));
  return sizes;
}

int OnScreenKeyboardFrame::Impl::height_with(const KeySizes& candidate) const {
  // A key asks for its least height or its caption's line and margins, whichever is more (the letters' font
  // is the larger one); both layouts have four rows.
  const int key =
      std::max(candidate.key_height,
               std::max(linespace(candidate.letter_font), linespace(candidate.other_font)) + 2 * candidate.key_pady);
  const int control =
      std::max(candidate.control_height, linespace(candidate.control_font) + 2 * candidate.control_pady);
  const int rows = static_cast<int>(std::max(ALPHA_LAYOUT.size(), NUMERIC_LAYOUT.size()));
  return 2 * (kFrameMargin + kFrameBorder) + rows * (key + 2 * kKeyGap) + kControlRowGap + control;
}

// The largest font size up to `largest` in which every control key's caption fits its key, the keyboard
// being `width` pixels wide (the narrowest key is one of the six equal columns of the control row).
int OnScreenKeyboardFrame::Impl::control_font_for(int width, int largest) const {
  const int key = (width - 2 * (kFrameMargin + kFrameBorder)) / kControlColumns - 2 * kControlGap;
  std::vector<std::string> captions{language_getter("keyboard_mode_numeric"), language_getter("keyboard_mode_alpha")};
  for (const ModernButton& button : control_buttons) captions.push_back(button.text());
  int size = largest;
  for (const std::string& caption : captions) {
    // A margin on either side, so that no caption touches its key's rounded edge.
    while (size > kLeastFont &&
           interp.call_int({"font", "measure", style.font(size, "bold"), caption}) + 2 * kControlGap > key) {
      --size;
    }
  }
  return size;
}

void OnScreenKeyboardFrame::Impl::fit(int width, int height) {
  KeySizes wanted{};
  for (int percent = 100; percent > kLeastPercent && height_with(wanted) > height; percent -= 2) {
    wanted = sizes_at(percent - 2);
  }
  wanted.control_font = control_font_for(width, wanted.control_font);
  if (wanted == sizes || !alive()) return;
  sizes = wanted;
  // The captions stay as they are: the control keys' texts were looked up once, the mode key's at the last
  // layout switch.
  std::vector<std::string> texts;
  for (const ModernButton& button : control_buttons) texts.push_back(button.text());
  _render_keys();
  render_controls(texts);
  set_enabled(enabled);
}

void OnScreenKeyboardFrame::Impl::_render_keys() {
  for (const std::string& child : interp.split_list(interp.call_obj({"winfo", "children", key_container}))) {
    interp.call({"destroy", child});
  }
  key_buttons.clear();

  const Layout& layout = _current_layout();
  size_t columns = 0;
  for (const auto& row : layout) columns = std::max(columns, row.size());
  // Settings of columns an earlier layout used are left as they are.
  for (size_t column = 0; column < columns; ++column) {
    interp.call(
        {"grid", "columnconfigure", key_container, static_cast<int>(column), "-weight", 1, "-uniform", "keyboard_col"});
  }

  std::weak_ptr<Impl> weak = weak_from_this();
  for (size_t row = 0; row < layout.size(); ++row) {
    interp.call({"grid", "rowconfigure", key_container, static_cast<int>(row), "-weight", 1});
    for (size_t column = 0; column < layout[row].size(); ++column) {
      const std::string ch = layout[row][column];
      auto [bg, fg] = _key_colors(ch);
      ModernButton::Options options;
      options.text = _display_char(ch);
      options.command = [weak, ch] {
        if (auto self = weak.lock()) self->_handle_character(ch);
      };
      options.font = style.font(is_ascii_letter(ch) ? sizes.letter_font : sizes.other_font, "bold");
      options.bg = bg;
      options.fg = fg;
      options.corner_radius = sizes.key_radius;
      options.padx = 16;
      options.pady = sizes.key_pady;
      options.min_width = 0;
      options.min_height = sizes.key_height;
      options.anchor = "center";
      options.master_bg = palette.panel_bg;
      options.name = "key_" + std::to_string(row) + "_" + std::to_string(column);
      ModernButton button(interp, style, key_container, std::move(options));
      interp.call({"grid", button.path(), "-row", static_cast<int>(row), "-column", static_cast<int>(column), "-sticky",
                   "nsew", "-padx", kKeyGap, "-pady", kKeyGap});
      key_buttons.emplace_back(button, ch);
    }
  }
}

ModernButton OnScreenKeyboardFrame::Impl::_create_control_button(const std::string& parent, const std::string& name,
                                                                 const std::string& text, ModernButton::Command command,
                                                                 bool accent) {
  const std::string& bg = accent ? palette.accent_bg : palette.control_bg;
  ModernButton::Options options;
  options.text = text;
  options.command = std::move(command);
  options.font = style.font(sizes.control_font, "bold");
  options.bg = bg;
  options.fg = _contrasting_text(bg);
  options.corner_radius = sizes.control_radius;
  options.padx = 20;
  options.pady = sizes.control_pady;
  options.min_width = 0;
  options.min_height = sizes.control_height;
  options.anchor = "center";
  options.master_bg = palette.panel_bg;
  options.name = name;
  return ModernButton(interp, style, parent, std::move(options));
}

void OnScreenKeyboardFrame::Impl::_update_mode_button() {
  // front() on an empty vector is undefined, hence the first test; the second avoids configuring a
  // button whose window is gone.
  if (control_buttons.empty() || !alive()) return;
  // Looked up at every switch, so the key names its target layout in the language current now.
  const std::string text = language_getter(mode == "alpha" ? "keyboard_mode_numeric" : "keyboard_mode_alpha");
  control_buttons.front().config({.text = text});
}

void OnScreenKeyboardFrame::Impl::_toggle_mode() {
  if (!alive()) return;
  // Mode and shift change before the rebuild because _render_keys reads both, through
  // _current_layout and _display_char. Done later, the new keys would show the old layout or
  // capitals.
  mode = mode == "alpha" ? "numeric" : "alpha";
  shift_active = false;
  _render_keys();
  _update_mode_button();
}

// Anything that is neither a digit nor one of the three symbols gets the letter colours. The text
// colour is the same for all three groups.
std::pair<std::string, std::string> OnScreenKeyboardFrame::Impl::_key_colors(const std::string& ch) const {
  if (is_ascii_digit(ch)) return {palette.digit_key_bg, palette.key_fg};
  if (is_symbol_key(ch)) return {palette.symbol_key_bg, palette.key_fg};
  return {palette.key_bg, palette.key_fg};
}

std::string OnScreenKeyboardFrame::Impl::_display_char(const std::string& ch) const {
  if (shift_active && is_ascii_letter(ch)) {
    // Shifts the letter by the distance between the two ASCII ranges: "q" is 113, minus 97 plus 65
    // gives 81, which is "Q". A letter already in upper case is kept.
    return std::string(1, static_cast<char>(ch[0] >= 'a' && ch[0] <= 'z' ? ch[0] - 'a' + 'A' : ch[0]));
  }
  return ch;
}

void OnScreenKeyboardFrame::Impl::_handle_character(const std::string& ch) {
  if (!enabled) return;
  // Must run before shift is switched off, since _display_char reads the flag. With shift on, "q"
  // types "Q" and the keys return to lower case; "1" types "1" and leaves shift on.
  _insert_text(_display_char(ch));
  // One-shot: the letter just typed ends the shift, whether or not it reached a target.
  if (shift_active && is_ascii_letter(ch)) _toggle_shift();
}

bool OnScreenKeyboardFrame::Impl::_target_valid() const {
  // The order matters: the optional is tested before it is dereferenced, and Tk is asked only
  // about a path that is not empty.
  return enabled && target_widget && !target_widget->empty() && interp.window_exists(*target_widget);
}

void OnScreenKeyboardFrame::Impl::_insert_text(const std::string& text) {
  if (!_target_valid()) return;
  // The text is one word of the command, whatever characters it holds.
  interp.call({*target_widget, "insert", "insert", text});
  interp.call({"focus", *target_widget});
}

void OnScreenKeyboardFrame::Impl::_backspace() {
  if (!_target_valid()) return;
  // The index equals the number of characters left of the cursor. In "abcd" with the cursor at 3,
  // deleting index 2 removes "c". At 0 nothing is deleted, yet the target still receives the
  // focus.
  const int cursor = interp.call_int({*target_widget, "index", "insert"});
  if (cursor > 0) interp.call({*target_widget, "delete", cursor - 1});
  interp.call({"focus", *target_widget});
}

void OnScreenKeyboardFrame::Impl::_clear() {
  if (!_target_valid()) return;
  interp.call({*target_widget, "delete", 0, "end"});
  interp.call({"focus", *target_widget});
}

// The flag flips even when the frame is gone; only the relabelling needs the window. Digits and
// symbols are configured too, but with the text they already show.
void OnScreenKeyboardFrame::Impl::_toggle_shift() {
  if (!enabled) return;
  shift_active = !shift_active;
  if (!alive()) return;
  for (auto& [button, ch] : key_buttons) button.config({.text = _display_char(ch)});
}

// Stores the flag before the window test, so enabled() answers correctly even after the frame is
// gone. The loop over control_buttons includes the mode key, which is what blocks layout switches
// by click while disabled.
void OnScreenKeyboardFrame::Impl::set_enabled(bool flag) {
  enabled = flag;
  if (!alive()) return;
  const std::string state = flag ? "normal" : "disabled";
  for (auto& [button, ch] : key_buttons) button.config({.state = state});
  for (auto& button : control_buttons) button.config({.state = state});
}

// ----------------------------------------------------------------------------------------------------

OnScreenKeyboardFrame::OnScreenKeyboardFrame(tk::Interp& interp, const Style& style, const std::string& parent,
                                             std::optional<std::string> target_widget, i18n::TextLookup language_getter,
                                             const std::string& name) {
  impl_ = std::make_shared<Impl>(interp, style, child_path(interp, parent, name, "keyboard"));
  impl_->build(std::move(target_widget), std::move(language_getter));
}

// The colours build on each other, so the order of assignment counts: panel_bg feeds surface_mix,
// that feeds key_bg and control_bg, and key_bg feeds the digit and symbol colours. A new "bg"
// therefore moves all of these, while key_fg depends only on "text" and accent_bg only on
// "primary".
KeyboardPalette OnScreenKeyboardFrame::_build_palette(const theme::Palette& COLORS) {
  const std::string panel_bg = theme::_shade_color(COLORS["bg"], -0.12);
  const std::string surface_mix = theme::_blend_colors(COLORS["card_bg"], panel_bg, 0.65);
  KeyboardPalette palette;
  palette.panel_bg = panel_bg;
  palette.panel_border = theme::_shade_color(panel_bg, 0.18);
  palette.key_bg = theme::_shade_color(surface_mix, -0.08);
  palette.digit_key_bg = theme::_shade_color(palette.key_bg, 0.15);
  palette.symbol_key_bg = theme::_shade_color(palette.key_bg, -0.04);
  palette.key_fg = COLORS["text"];
  palette.control_bg = theme::_shade_color(surface_mix, -0.15);
  palette.accent_bg = theme::_shade_color(COLORS["primary"], 0.3);
  return palette;
}

const std::string& OnScreenKeyboardFrame::path() const { return impl_->path; }
void OnScreenKeyboardFrame::set_target(std::optional<std::string> widget) { impl_->target_widget = std::move(widget); }
void OnScreenKeyboardFrame::set_enabled(bool enabled) { impl_->set_enabled(enabled); }
void OnScreenKeyboardFrame::fit(int width, int height) { impl_->fit(width, height); }
int OnScreenKeyboardFrame::full_height() const { return impl_->height_with(KeySizes{}); }

void OnScreenKeyboardFrame::_handle_character(const std::string& ch) { impl_->_handle_character(ch); }
void OnScreenKeyboardFrame::_insert_text(const std::string& text) { impl_->_insert_text(text); }
void OnScreenKeyboardFrame::_backspace() { impl_->_backspace(); }
void OnScreenKeyboardFrame::_clear() { impl_->_clear(); }
void OnScreenKeyboardFrame::_toggle_shift() { impl_->_toggle_shift(); }
void OnScreenKeyboardFrame::_toggle_mode() { impl_->_toggle_mode(); }
std::string OnScreenKeyboardFrame::_display_char(const std::string& ch) const { return impl_->_display_char(ch); }
std::pair<std::string, std::string> OnScreenKeyboardFrame::_key_colors(const std::string& ch) const {
  return impl_->_key_colors(ch);
}
bool OnScreenKeyboardFrame::_target_valid() const { return impl_->_target_valid(); }
const OnScreenKeyboardFrame::Layout& OnScreenKeyboardFrame::_current_layout() const { return impl_->_current_layout(); }

// The accessors from here on that return references point into the shared state, not at copies.
// They stay valid only while that state lives, and a layout switch replaces the elements of
// key_buttons, so don't hold on to one of its entries by reference.
const KeyboardPalette& OnScreenKeyboardFrame::palette() const { return impl_->palette; }
const std::optional<std::string>& OnScreenKeyboardFrame::target_widget() const { return impl_->target_widget; }
bool OnScreenKeyboardFrame::shift_active() const { return impl_->shift_active; }
const std::string& OnScreenKeyboardFrame::mode() const { return impl_->mode; }
bool OnScreenKeyboardFrame::enabled() const { return impl_->enabled; }
const std::vector<std::pair<ModernButton, std::string>>& OnScreenKeyboardFrame::key_buttons() const {
  return impl_->key_buttons;
}
const std::vector<ModernButton>& OnScreenKeyboardFrame::control_buttons() const { return impl_->control_buttons; }
// Relies on build() having stored the mode key before the constructor returns.
const ModernButton& OnScreenKeyboardFrame::mode_button() const { return impl_->control_buttons.front(); }
const std::string& OnScreenKeyboardFrame::key_container() const { return impl_->key_container; }

} // namespace widgets
