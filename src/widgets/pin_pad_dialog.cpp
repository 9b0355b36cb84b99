#include "widgets/pin_pad_dialog.h"

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "base/log.h"
#include "theme/colors.h"
#include "widgets/modern_button.h"

namespace widgets {

namespace {

// English texts of the keys that the widget set shows on its own.
const std::map<std::string, std::string, std::less<>>& english_texts() {
  static const std::map<std::string, std::string, std::less<>> texts = {
      {"pin_pad_clear", "C"},
      {"pin_pad_back", "\u232B"},
      {"pin_pad_ok", "OK"},
      {"confirm_exit_title", "Exit Application"},
      {"confirm_exit_prompt", "Please enter the Service PIN to exit the application:"},
      {"menu_service", "Service Menu"},
      {"ask_service_pin", "Please enter the Service PIN:"},
      {"config_edit_title", "Edit Configuration"},
      {"set_service_pin_prompt", "Please enter a PIN for the Service Menu (min. 4 digits):"},
  };
  return texts;
}

// Number of characters (code points) of a UTF-8 text.
size_t character_count(const std::string& text) {
  size_t count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

// The typing state of one open dialog. The keys' commands hold it; the dialog reads the result from it.
struct PadState {
  tk::Interp& interp;
  std::string window;
  std::string pin_var;
  std::string plain_pin_value;
  std::optional<std::string> entered_pin{};

  // The display shows one "*" per character; the digits themselves never reach Tk.
  void show() { interp.call({"set", pin_var, std::string(character_count(plain_pin_value), '*')}); }

  void _add_digit(const std::string& digit) {
    plain_pin_value += digit;
    show();
  }
  void _clear_pin() {
    plain_pin_value.clear();
    interp.call({"set", pin_var, ""});
  }
  void _backspace() {
    // Drops the whole last character, also when it is not a single byte.
    while (!plain_pin_value.empty()) {
      const auto last = static_cast<unsigned char>(plain_pin_value.back());
      plain_pin_value.pop_back();
      if ((last & 0xC0) != 0x80) break;
    }
    show();
  }
  void _on_ok() {
    entered_pin = plain_pin_value;
    interp.call({"destroy", window});
  }
  void _on_closing() {
    entered_pin.reset();
    interp.call({"destroy", window});
  }
};

} // namespace

std::string default_language_getter(const std::string& key) {
  const auto& texts = english_texts();
  auto it = texts.find(key);
  return it != texts.end() ? it->second : key;
}

std::string NumericPinPadDialog::_darken_color(const std::string& color) { return theme::_shade_color(color, -0.2); }

NumericPinPadDialog::NumericPinPadDialog(tk::Interp& interp, const Style& style, const std::string& parent,
                                         const std::string& title_key, const std::string& prompt_key,
                                         const std::string& initial_value, LanguageGetter language_getter) {
  const theme::Palette& colors = style.colors;
  // Tk grabs do not stack: the grab of a dialog that opened this one is given back when this one closes.
  const std::string previous_grab = interp.call({"grab", "current"});
  const std::string previous_grab_status =
      previous_grab.empty() ? std::string() : interp.call({"grab", "status", previous_grab});

  const std::string window = child_path(interp, parent, "", "pinpad");
  interp.call({"toplevel", window});
  try {
    interp.call({"wm", "iconbitmap", window, style.window_icon});
  } catch (const tk::TclError&) {
    base::print_line("Warnung: Konnte Icon '" + style.window_icon + "' für NumericPinPadDialog nicht laden.");
  }
  const LanguageGetter text = language_getter ? std::move(language_getter) : LanguageGetter(default_language_getter);
  interp.call({"wm", "title", window, text(title_key)});

  interp.call({"wm", "transient", window, parent});
  // The grab is taken before the contents exist. A window system that refuses a grab on a window not yet
  // shown gets it again once the dialog is visible.
  bool grabbed = true;
  try {
    interp.call({"grab", "set", window});
  } catch (const tk::TclError&) {
    grabbed = false;
  }

  auto state = std::make_shared<PadState>(
      PadState{.interp = interp, .window = window, .pin_var = "::quorvel_pin_var" + window,
               .plain_pin_value = initial_value});
  interp.call({"wm", "protocol", window, "WM_DELETE_WINDOW",
               interp.command([state](const tk::Interp::Args&) { state->_on_closing(); }, window)});
  state->show();

  interp.call({window, "configure", "-background", colors.bg});
  interp.call({"label", window + ".prompt", "-text", text(prompt_key), "-font", style.font(14, "bold"),
               "-background", colors.bg, "-foreground", colors.text});
  interp.call({"pack", window + ".prompt", "-pady", tk::Obj::list({20, 10})});

  const std::string display = window + ".display";
  // A read-only entry shows its readonly background, so both backgrounds are the card colour.
  interp.call({"entry", display, "-textvariable", state->pin_var, "-show", "*", "-font", style.font(24),
               "-background", colors.card_bg, "-readonlybackground", colors.card_bg, "-foreground",
               colors.text_light, "-justify", "center", "-state", "readonly", "-width", 10, "-relief", "flat"});
  interp.call({display, "configure", "-insertofftime", 0});
  interp.call({"pack", display, "-pady", 10, "-padx", 20, "-fill", "x"});

  const std::string keypad = window + ".keys";
  interp.call({"frame", keypad, "-background", colors.bg});
  interp.call({"pack", keypad, "-padx", 20, "-pady", 20});

  struct Key {
    std::string name;
    std::string text;
    ModernButton::Command command;
    std::string bg;
  };
  std::vector<Key> keys;
  for (const char* digit : {"1", "2", "3", "4", "5", "6", "7", "8", "9"}) {
    keys.push_back({std::string("k") + digit, digit, [state, d = std::string(digit)] { state->_add_digit(d); },
                    colors.primary});
  }
  keys.push_back({"clear", text("pin_pad_clear"), [state] { state->_clear_pin(); }, colors.danger});
  keys.push_back({"k0", "0", [state] { state->_add_digit("0"); }, colors.primary});
  keys.push_back({"back", text("pin_pad_back"), [state] { state->_backspace(); }, colors.warning});

  int row = 0;
  int column = 0;
  for (Key& key : keys) {
    ModernButton button(interp, style, keypad,
                        {.command = std::move(key.command),
                         .text = key.text,
                         .font = style.font(18, "bold"),
                         .min_height = 98,
                         .anchor = "center",
                         .justify = "center",
                         .bg = key.bg,
                         .hover_bg = _darken_color(key.bg),
                         .name = key.name});
    interp.call({"grid", button.path(), "-row", row, "-column", column, "-padx", 5, "-pady", 5});
    if (++column > 2) {
      column = 0;
      ++row;
    }
  }

  ModernButton ok(interp, style, window,
                  {.command = [state] { state->_on_ok(); },
                   .text = text("pin_pad_ok"),
                   .font = style.font(16, "bold"),
                   .min_height = 108,
                   .anchor = "center",
                   .justify = "center",
                   .bg = colors.success,
                   .hover_bg = _darken_color(colors.success),
                   .name = "ok"});
  interp.call({"pack", ok.path(), "-pady", tk::Obj::list({10, 20}), "-padx", 20, "-fill", "x"});

  // Centred on the parent, whole pixels, not kept on the screen.
  interp.update_idletasks();
  auto number = [&](const char* what, const std::string& path) { return std::stoi(interp.call({"winfo", what, path})); };
  const int x = number("x", parent) + number("width", parent) / 2 - number("width", window) / 2;
  const int y = number("y", parent) + number("height", parent) / 2 - number("height", window) / 2;
  interp.call({"wm", "geometry", window, "+" + std::to_string(x) + "+" + std::to_string(y)});

  interp.call({"wm", "deiconify", window});
  if (!grabbed) {
    try {
      interp.call({"tkwait", "visibility", window});
      interp.call({"grab", "set", window});
    } catch (const tk::TclError&) {
      // Closed before it became visible, or the grab is refused again: the dialog works without it.
    }
  }
  interp.wait_window(window);

  entered_pin_ = state->entered_pin;
  interp.call({"unset", "-nocomplain", state->pin_var});
  if (!previous_grab.empty() && interp.window_exists(previous_grab)) {
    try {
      if (previous_grab_status == "global") {
        interp.call({"grab", "set", "-global", previous_grab});
      } else {
        interp.call({"grab", "set", previous_grab});
      }
    } catch (const tk::TclError&) {
      // The earlier dialog is no longer viewable; it has nothing to get back.
    }
  }
}

} // namespace widgets
