#include "widgets/pin_pad_dialog.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/unicode.h"
#include "theme/colors.h"
#include "widgets/modal_dialog.h"
#include "widgets/modern_button.h"

namespace widgets {

namespace {

// The typing state of one open dialog. The keys' commands hold it; the dialog's result is what OK stores.
struct PadState {
  // Held by reference, so the interpreter has to outlive every command that shares this state.
  tk::Interp& interp;
  std::string pin_var;
  // Starts as initial_value, so OK without a key press returns that value unchanged. No length
  // limit is applied here.
  std::string plain_pin_value;
  ModalDialog::Closer close;

  // The display shows one "*" per character; the digits themselves never reach Tk.
  void show() { interp.call({"set", pin_var, std::string(base::code_point_count(plain_pin_value), '*')}); }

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
      // UTF-8 continuation bytes have the form 10xxxxxx, so the loop goes on until it has removed
      // a byte that is not one. With the bytes 31 C3 A9, A9 is dropped and the loop continues, C3
      // is dropped and ends it, and 31 stays.
      const auto last = static_cast<unsigned char>(plain_pin_value.back());
      plain_pin_value.pop_back();
      if ((last & 0xC0) != 0x80) break;
    }
    show();
  }
  // An empty text is a result too, distinct from the none that a close request gives.
  void _on_ok() { close(plain_pin_value); }
  void _on_closing() { close(std::nullopt); }
};

// The twelve keys of the pad, and the wide OK key below them.
enum class KeyKind { Pad, Ok };

constexpr int kKeyHeight = 98;
constexpr int kOkHeight = 108;

// The keys' size. Where the screen has room for the whole pad the keys keep their own size: the canvas's
// default width and the heights above; on a smaller screen they shrink to what is left.
struct KeySizes {
  std::optional<int> key_width{};
  int key_height = kKeyHeight;
  int ok_height = kOkHeight;
};

KeySizes key_sizes(tk::Interp& interp, const std::string& window, int above_keys, int default_key_width) {
  const int screen_width = interp.call_int({"winfo", "screenwidth", window});
  const int screen_height = interp.call_int({"winfo", "screenheight", window});
  KeySizes sizes;
  // Three keys with 5 pixels on each side, in a keypad with 20 pixels on each side.
  const int room_for_keys = screen_width - WINDOW_FRAME_WIDTH - 2 * 20;
  if (3 * (default_key_width + 10) > room_for_keys) sizes.key_width = std::max(150, room_for_keys / 3 - 10);
  // Four rows of keys, the keypad's 20 pixels above and below, the OK key's 10 above and 20 below.
  const int needed = above_keys + 4 * (kKeyHeight + 10) + 40 + kOkHeight + 30;
  const int excess = needed - (screen_height - WINDOW_FRAME_HEIGHT);
  if (excess > 0) {
    // Each of the five rows gives up its share.
    const int share = (excess + 4) / 5;
    sizes.key_height = std::max(60, kKeyHeight - share);
    sizes.ok_height = std::max(60, kOkHeight - share);
  }
  return sizes;
}

ModernButton::Options key_options(const Style& style, KeyKind kind, ModernButton::Command command, std::string text,
                                  const std::string& bg, const std::string& name, const KeySizes& sizes) {
  const bool ok = kind == KeyKind::Ok;
  return {.command = std::move(command),
          .text = std::move(text),
          .font = ok ? style.font(16, "bold") : style.font(18, "bold"),
          .min_height = ok ? sizes.ok_height : sizes.key_height,
          .anchor = "center",
          .justify = "center",
          .bg = bg,
          .hover_bg = NumericPinPadDialog::_darken_color(bg),
          .name = name};
}

void add_prompt_and_display(tk::Interp& interp, const Style& style, const std::string& window,
                            const std::string& prompt, const std::string& pin_var) {
  const theme::Palette& colors = style.colors;
  interp.call({"label", window + ".prompt", "-text", prompt, "-font", style.font(14, "bold"), "-background", colors.bg,
               "-foreground", colors.text});
  interp.call({"pack", window + ".prompt", "-pady", tk::Obj::list({20, 10})});

  // The readonly state keeps a physical keyboard from editing the entry, which still follows
  // pin_var, so changes arrive through PadState::show() alone.
  const std::string display = window + ".display";
  // A read-only entry shows its readonly background, so both backgrounds are the card colour.
  interp.call({"entry",
               display,
               "-textvariable",
               pin_var,
               "-show",
               "*",
               "-font",
               style.font(24),
               "-background",
               colors.card_bg,
               "-readonlybackground",
               colors.card_bg,
               "-foreground",
               colors.text_light,
               "-justify",
               "center",
               "-state",
               "readonly",
               "-width",
               10,
               "-relief",
               "flat"});
  // An off time of 0 stops the insertion cursor from blinking.
  interp.call({display, "configure", "-insertofftime", 0});
  interp.call({"pack", display, "-pady", 10, "-padx", 20, "-fill", "x"});
}

// The 4 x 3 keys, row by row: the digits 1 to 9, then clear, 0 and backspace.
void add_keypad(tk::Interp& interp, const Style& style, const std::string& window,
                const std::shared_ptr<PadState>& state, const i18n::TextLookup& text, const KeySizes& sizes) {
  const theme::Palette& colors = style.colors;
  const std::string keypad = window + ".keys";
  interp.call({"frame", keypad, "-background", colors.bg});
  interp.call({"pack", keypad, "-padx", 20, "-pady", 20});

  std::vector<ModernButton::Options> keys;
  for (const char* digit : {"1", "2", "3", "4", "5", "6", "7", "8", "9"}) {
    keys.push_back(key_options(
        style, KeyKind::Pad, [state, d = std::string(digit)] { state->_add_digit(d); }, digit, colors.primary,
        std::string("k") + digit, sizes));
  }
  keys.push_back(key_options(
      style, KeyKind::Pad, [state] { state->_clear_pin(); }, text("pin_pad_clear"), colors.danger, "clear", sizes));
  keys.push_back(key_options(
      style, KeyKind::Pad, [state] { state->_add_digit("0"); }, "0", colors.primary, "k0", sizes));
  keys.push_back(key_options(
      style, KeyKind::Pad, [state] { state->_backspace(); }, text("pin_pad_back"), colors.warning, "back", sizes));

  int row = 0;
  int column = 0;
  for (ModernButton::Options& key : keys) {
    ModernButton button(interp, style, keypad, std::move(key));
    if (sizes.key_width) interp.call({button.path(), "configure", "-width", *sizes.key_width});
    interp.call({"grid", button.path(), "-row", row, "-column", column, "-padx", 5, "-pady", 5});
    if (++column > 2) {
      column = 0;
      ++row;
    }
  }
}

} // namespace

std::string NumericPinPadDialog::_darken_color(const std::string& color) { return theme::_shade_color(color, -0.2); }

NumericPinPadDialog::NumericPinPadDialog(tk::Interp& interp, const Style& style, const std::string& parent,
                                         const std::string& title_key, const std::string& prompt_key,
                                         const std::string& initial_value, i18n::TextLookup language_getter) {
  // Centred on the parent, whole pixels.
  ModalDialog dialog(interp, style, parent,
                     {.stem = "pinpad",
                      .title = language_getter(title_key),
                      .window_icon = WindowIcon::Warn,
                      .icon_warning_name = "NumericPinPadDialog",
                      .placement = Placement::ParentCentreTruncated});
  const std::string& window = dialog.path();

  auto state = std::make_shared<PadState>(PadState{.interp = interp,
                                                   .pin_var = "::quorvel_pin_var" + window,
                                                   .plain_pin_value = initial_value,
                                                   .close = dialog.closer()});
  dialog.on_close_request([state] { state->_on_closing(); });
  state->show();

  add_prompt_and_display(interp, style, window, language_getter(prompt_key), state->pin_var);
  // What lies above the keys is laid out first; the keys take their size from what is left of the screen.
  interp.update_idletasks();
  const int above_keys = interp.call_int({"winfo", "reqheight", window + ".prompt"}) + 30 +
                         interp.call_int({"winfo", "reqheight", window + ".display"}) + 20;
  const std::string probe = window + ".width_probe";
  interp.call({"canvas", probe, "-highlightthickness", 0, "-borderwidth", 0});
  const int default_key_width = interp.call_int({"winfo", "reqwidth", probe});
  interp.call({"destroy", probe});
  const KeySizes sizes = key_sizes(interp, window, above_keys, default_key_width);
  add_keypad(interp, style, window, state, language_getter, sizes);
  ModernButton ok(interp, style, window,
                  key_options(
                      style, KeyKind::Ok, [state] { state->_on_ok(); }, language_getter("pin_pad_ok"),
                      style.colors.success, "ok", sizes));
  interp.call({"pack", ok.path(), "-pady", tk::Obj::list({10, 20}), "-padx", 20, "-fill", "x"});

  entered_pin_ = dialog.run();
  interp.call({"unset", "-nocomplain", state->pin_var});
}

} // namespace widgets
