#include "widgets/on_screen_keyboard.h"

#include <gtest/gtest.h>

#include <map>

#include "fakes/layout_check.h"
#include "i18n/text_lookup.h"
#include "widget_test.h"
#include "widgets/shapes.h"

namespace widgets {
namespace {

class KeyboardTest : public widgets_test::WidgetTest {
protected:
  // The base SetUp has to run first, because call(), style and top are used right after it. Both
  // entries exist before any keyboard does, so a test can retarget without building more widgets.
  void SetUp() override {
    WidgetTest::SetUp();
    call({"wm", "geometry", top, "1500x900+10+10"});
    call({"entry", entry, "-font", style.font(14)});
    call({"ttk::entry", themed_entry});
    call({"pack", entry, "-fill", "x"});
    call({"pack", themed_entry, "-fill", "x"});
    settle();
  }

  // The default target repeats the value of `entry`. The returned reference points into the
  // optional, so it ends with the next make() or with keyboard.reset().
  OnScreenKeyboardFrame& make(i18n::TextLookup getter = {}, std::optional<std::string> target = ".t.e1") {
    keyboard.emplace(*interp, style, top, std::move(target), std::move(getter), "osk");
    call({"pack", keyboard->path(), "-fill", "x", "-expand", 0});
    settle();
    return *keyboard;
  }

  // Taps the character key whose base character is `ch`.
  void key(const std::string& ch) {
    // Matches the base character, not the label, so key("a") still finds its key while shift shows
    // "A". Returning with the tap ends the loop at once, which matters because a tap can relabel
    // the keys being walked.
    for (const auto& [button, base] : keyboard->key_buttons()) {
      if (base == ch) return tap(button.path());
    }
    FAIL() << "no key " << ch;
  }
  void control(const std::string& name) { tap(keyboard->path() + ".controls." + name); }

  // Reads the text that Tk displays, so a shift that changed the state but not the buttons would
  // be noticed.
  std::vector<std::string> labels() {
    std::vector<std::string> out;
    for (const auto& [button, base] : keyboard->key_buttons()) out.push_back(button.cget("text"));
    return out;
  }
  // Character keys come first, then the controls: 39 + 5 = 44 in the alphabet layout and 13 + 5 =
  // 18 in the numeric one.
  std::vector<ModernButton> all_buttons() {
    std::vector<ModernButton> out;
    for (const auto& [button, base] : keyboard->key_buttons()) out.push_back(button);
    for (const auto& button : keyboard->control_buttons()) out.push_back(button);
    return out;
  }
  std::string text(const std::string& path) { return call({path, "get"}); }
  // Asks for the window that last had the focus within this toplevel, so the answer does not
  // depend on the desktop giving the test window the real focus.
  std::string focused() { return call({"focus", "-lastfor", top}); }
  // The cursor is placed last because inserting at 0 pushes it along with the text. Positions
  // count characters: 2 in "abcd" lies between b and c.
  void set_text(const std::string& path, const std::string& value, int cursor) {
    call({path, "delete", 0, "end"});
    call({path, "insert", 0, value});
    call({path, "icursor", cursor});
  }
  std::map<std::string, std::string> grid_info(const std::string& path) {
    auto words = interp->split_list(interp->call_obj({"grid", "info", path}));
    std::map<std::string, std::string> info;
    // Tk answers with a flat list of option and value pairs. Testing i + 1 instead of size() - 1
    // keeps an empty list from wrapping around. An option that is absent reads as "" through
    // operator[], so a comparison fails without throwing.
    for (size_t i = 0; i + 1 < words.size(); i += 2) info[words[i]] = words[i + 1];
    return info;
  }

  const std::string entry = ".t.e1";
  const std::string themed_entry = ".t.e2";
  // Empty until make() runs, since the frame needs the window and entries that SetUp prepares.
  std::optional<OnScreenKeyboardFrame> keyboard;
};

// Order matters, as tests index into it: digits are 0 to 9, q to p 10 to 19, a to l 20 to 28, and
// y to the dot 29 to 38.
const std::vector<std::string> ALPHA_LABELS = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "q", "w", "e",
                                               "r", "t", "z", "u", "i", "o", "p", "a", "s", "d", "f", "g", "h",
                                               "j", "k", "l", "y", "x", "c", "v", "b", "n", "m", "-", "_", "."};

// Grey inputs make each blend readable as one number: background 100, card 200 and primary 0 give
// a panel of 88, a key of 147 and an accent of 76. The text colour is the one non-grey input and
// must arrive unchanged as key_fg.
TEST_F(KeyboardTest, PaletteFollowsTheApplicationColours) {
  theme::Palette colors = style.colors;
  colors.bg = "#646464";
  colors.card_bg = "#c8c8c8";
  colors.primary = "#000000";
  colors.text = "#123456";
  EXPECT_EQ(OnScreenKeyboardFrame::_build_palette(colors), (KeyboardPalette{.panel_bg = "#585858",
                                                                            .panel_border = "#767676",
                                                                            .key_bg = "#939393",
                                                                            .digit_key_bg = "#a3a3a3",
                                                                            .symbol_key_bg = "#8d8d8d",
                                                                            .key_fg = "#123456",
                                                                            .control_bg = "#888888",
                                                                            .accent_bg = "#4c4c4c"}));
}

TEST_F(KeyboardTest, ANewKeyboardShowsTheAlphabetInLowerCaseWithItsLookAndLayout) {
  auto& kb = make();
  EXPECT_EQ(kb.mode(), "alpha");
  EXPECT_FALSE(kb.shift_active());
  EXPECT_TRUE(kb.enabled());
  EXPECT_EQ(labels(), ALPHA_LABELS);
  ASSERT_EQ(all_buttons().size(), 44u);
  for (const auto& button : all_buttons()) EXPECT_EQ(button.state(), "normal") << button.path();

  const KeyboardPalette& p = kb.palette();
  EXPECT_EQ(call({kb.path(), "cget", "-background"}), p.panel_bg);
  EXPECT_EQ(call({kb.path(), "cget", "-padx"}), "12");
  EXPECT_EQ(call({kb.path(), "cget", "-pady"}), "12");
  EXPECT_EQ(call({kb.path(), "cget", "-highlightthickness"}), "1");
  EXPECT_EQ(call({kb.path(), "cget", "-highlightbackground"}), p.panel_border);
  EXPECT_EQ(call({kb.path(), "cget", "-highlightcolor"}), p.panel_border);

  // Key classes: digits (also in the top row here), the three symbols, letters; each on the panel colour.
  for (const auto& [button, ch] : kb.key_buttons()) {
    // The base character decides the class, so the digits of the alphabet layout must carry the
    // digit colour as well.
    const bool digit = ch[0] >= '0' && ch[0] <= '9';
    const bool symbol = ch == "-" || ch == "_" || ch == ".";
    EXPECT_EQ(button.normal_bg(), digit ? p.digit_key_bg : symbol ? p.symbol_key_bg : p.key_bg) << ch;
    EXPECT_EQ(button.text_color(), p.key_fg) << ch;
    EXPECT_EQ(button.cget("bg"), p.panel_bg) << ch;
    EXPECT_EQ(button.cget("height"), "92") << ch;
  }
  const auto& controls = kb.control_buttons();
  ASSERT_EQ(controls.size(), 5u);
  // The mode key leads the control list and is the one with the accent colour. Other tests rely on
  // this order when they take index 1 for Shift.
  EXPECT_EQ(controls[0].path(), kb.mode_button().path());
  EXPECT_EQ(controls[0].normal_bg(), p.accent_bg);
  EXPECT_EQ(controls[0].text_color(), _contrasting_text(p.accent_bg));
  std::vector<std::string> control_texts;
  for (const auto& button : controls) {
    control_texts.push_back(button.text());
    if (button.path() != kb.mode_button().path()) {
      EXPECT_EQ(button.normal_bg(), p.control_bg);
      EXPECT_EQ(button.text_color(), _contrasting_text(p.control_bg));
    }
  }
  EXPECT_EQ(control_texts, (std::vector<std::string>{"123", "Shift", "Space", "Backspace", "Clear"}));

  // Grid: rows start at column 0 (the third row leaves column 9 empty); the space key spans two columns.
  auto a = grid_info(kb.key_buttons()[20].first.path());
  // Index 20 is the first key after ten digits and ten letters; the row it starts has nine keys,
  // so its last one is index 28 in column 8.
  EXPECT_EQ(kb.key_buttons()[20].second, "a");
  EXPECT_EQ(a["-row"], "2");
  EXPECT_EQ(a["-column"], "0");
  EXPECT_EQ(a["-sticky"], "nesw");
  EXPECT_EQ(a["-padx"], "5");
  EXPECT_EQ(grid_info(kb.key_buttons()[28].first.path())["-column"], "8") << "l, the last key of its row";
  EXPECT_EQ(grid_info(kb.key_buttons()[29].first.path())["-row"], "3") << "y starts the bottom row";
  auto space = grid_info(kb.path() + ".controls.space");
  // Starting at column 2 and spanning two, the space key covers columns 2 and 3, which is why
  // backspace sits in column 4.
  EXPECT_EQ(space["-column"], "2");
  EXPECT_EQ(space["-columnspan"], "2");
  EXPECT_EQ(space["-padx"], "6");
  EXPECT_EQ(grid_info(kb.path() + ".controls.backspace")["-column"], "4");
  EXPECT_EQ(grid_info(kb.path() + ".controls.clear")["-column"], "5");
}

TEST_F(KeyboardTest, ShiftIsOneShotForLettersOnly) {
  auto& kb = make();
  key("h");
  control("shift");
  EXPECT_TRUE(kb.shift_active());
  std::vector<std::string> upper = ALPHA_LABELS;
  for (auto& label : upper) {
    // Only a to z are changed, so digits and the three symbols are expected to keep their labels
    // under shift.
    if (label[0] >= 'a' && label[0] <= 'z') label[0] = static_cast<char>(label[0] - 'a' + 'A');
  }
  EXPECT_EQ(labels(), upper);
  EXPECT_EQ(kb.control_buttons()[1].text(), "Shift") << "the shift key's own look does not change";

  // Typing runs h, 5, space, A, b: the shift set after "h" survives the digit and the space, is
  // used up by "a", and leaves "b" small.
  key("5");
  control("space");
  EXPECT_TRUE(kb.shift_active()) << "digits and space keep shift";
  key("a");
  EXPECT_FALSE(kb.shift_active());
  EXPECT_EQ(labels(), ALPHA_LABELS);
  key("b");
  EXPECT_EQ(text(entry), "h5 Ab");

  // Two taps cancel each other, so the next letter is small again.
  control("shift");
  control("shift");
  EXPECT_FALSE(kb.shift_active());
  key("c");
  EXPECT_EQ(text(entry), "h5 Abc");
}

TEST_F(KeyboardTest, EditingWorksAtTheInsertionCursorAndFocusesTheTarget) {
  make();
  set_text(entry, "abcd", 2);
  // The focus is moved away first; otherwise the focus check below would pass even if the key
  // never set it.
  call({"focus", themed_entry});
  key("x");
  EXPECT_EQ(text(entry), "abxcd");
  EXPECT_EQ(focused(), entry);
  // The cursor stands at 3 after the x in "abxcd", so backspace removes the x and puts it back at
  // 2.
  control("backspace");
  EXPECT_EQ(text(entry), "abcd") << "the character before the cursor, not the last one";
  EXPECT_EQ(call({entry, "index", "insert"}), "2");

  call({entry, "icursor", 0});
  call({"focus", themed_entry});
  control("backspace");
  EXPECT_EQ(text(entry), "abcd");
  EXPECT_EQ(focused(), entry) << "nothing to delete, and still focused";

  // A selection is not replaced: the key inserts at the cursor.
  call({entry, "selection", "range", 0, "end"});
  call({entry, "icursor", 4});
  // With all of "abcd" selected, replacing the selection would have left just "z".
  key("z");
  EXPECT_EQ(text(entry), "abcdz");

  call({"focus", themed_entry});
  control("clear");
  EXPECT_EQ(text(entry), "");
  EXPECT_EQ(focused(), entry);
}

TEST_F(KeyboardTest, TheModeKeySwitchesLayoutsAndResetsShift) {
  auto& kb = make();
  // Shift is on when the layout changes, so the check below proves a reset and not merely the
  // initial state.
  control("shift");
  control("mode");
  EXPECT_EQ(kb.mode(), "numeric");
  EXPECT_FALSE(kb.shift_active());
  EXPECT_EQ(labels(), (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9", "0", ".", "-", "_"}));
  EXPECT_EQ(kb.mode_button().text(), "ABC");
  ASSERT_EQ(all_buttons().size(), 18u);
  for (const auto& button : all_buttons()) EXPECT_EQ(button.state(), "normal");
  // Index 9 is the zero, which opens the fourth row after the digits 1 to 9.
  auto zero = grid_info(kb.key_buttons()[9].first.path());
  EXPECT_EQ(zero["-row"], "3");
  EXPECT_EQ(zero["-column"], "0");
  EXPECT_EQ(call({"grid", "columnconfigure", kb.key_container(), 9, "-weight"}), "1")
      << "the alphabet's column settings stay";
  // The children list also holds windows that are no longer gridded, so merely hiding the 39 old
  // keys would fail this count.
  EXPECT_EQ(interp->split_list(interp->call_obj({"winfo", "children", kb.key_container()})).size(), 13u)
      << "the old keys are gone";

  key("7");
  key(".");
  EXPECT_EQ(text(entry), "7.");

  control("mode");
  EXPECT_EQ(kb.mode(), "alpha");
  EXPECT_EQ(labels(), ALPHA_LABELS);
  EXPECT_EQ(kb.mode_button().text(), "123");
  key("k");
  EXPECT_EQ(text(entry), "7.k");
}

TEST_F(KeyboardTest, SetTargetMovesTypingAndChangesNothingElse) {
  auto& kb = make();
  key("a");
  control("shift");
  // Shift was turned on before the retargeting, so the capital Q in the other entry shows that the
  // state moved along.
  kb.set_target(themed_entry);
  EXPECT_TRUE(kb.shift_active());
  key("q");
  EXPECT_EQ(text(themed_entry), "Q");
  EXPECT_EQ(text(entry), "a");

  // No target: nothing is typed anywhere, and a letter still ends the shift.
  kb.set_target(std::nullopt);
  control("shift");
  // The w reaches no entry but still uses up the shift, as the check after the controls confirms.
  key("w");
  control("space");
  control("backspace");
  control("clear");
  EXPECT_FALSE(kb.shift_active());
  EXPECT_EQ(text(entry), "a");
  EXPECT_EQ(text(themed_entry), "Q");

  // A target whose window is gone: the same, without an error.
  call({"entry", ".t.gone"});
  kb.set_target(".t.gone");
  call({"destroy", ".t.gone"});
  EXPECT_FALSE(kb._target_valid());
  key("e");
  control("backspace");
  // Going back to a live entry shows that a lost target leaves no lasting effect: r lands after
  // the earlier "a".
  kb.set_target(entry);
  key("r");
  EXPECT_EQ(text(entry), "ar");
}

TEST_F(KeyboardTest, ADisabledKeyboardShowsItAndIgnoresEverything) {
  auto& kb = make();
  set_text(entry, "abc", 3);
  kb.set_enabled(false);
  EXPECT_FALSE(kb.enabled());
  for (const auto& button : all_buttons()) {
    EXPECT_EQ(button.state(), "disabled") << button.path();
    // Compares the colour actually painted on the canvas item, so a state change without a redraw
    // is caught.
    EXPECT_EQ(item(button.path(), "btn-bg", "fill"), button.disabled_bg()) << button.path();
  }
  key("x");
  control("backspace");
  control("clear");
  control("mode");
  EXPECT_EQ(kb.mode(), "alpha");
  // Called directly, too.
  kb._toggle_shift();
  kb._handle_character("y");
  kb._insert_text("z");
  kb._backspace();
  kb._clear();
  EXPECT_FALSE(kb.shift_active());
  EXPECT_EQ(text(entry), "abc");

  kb.set_enabled(true);
  for (const auto& button : all_buttons()) {
    EXPECT_EQ(button.state(), "normal") << button.path();
    EXPECT_EQ(item(button.path(), "btn-bg", "fill"), button.normal_bg()) << button.path();
  }
  key("x");
  EXPECT_EQ(text(entry), "abcx");
}

TEST_F(KeyboardTest, TextsComeFromTheGetterAndOnlyTheModeKeyIsLookedUpAgain) {
  std::vector<std::string> asked;
  std::string language = "de";
  // The lambda holds `asked` and `language` by reference, so assigning a new language later
  // affects the next lookup without rebuilding the keyboard.
  auto& kb = make([&](std::string_view key, std::span<const i18n::TextArg>) {
    asked.emplace_back(key);
    return i18n::lookup_text(language, key).text;
  });
  std::vector<std::string> control_texts;
  for (const auto& button : kb.control_buttons()) control_texts.push_back(button.text());
  EXPECT_EQ(control_texts,
            (std::vector<std::string>{"123", "Umschalt", "Leerzeichen", "L\u00f6schen", "Alles l\u00f6schen"}));

  // Drops the lookups made during construction, leaving just those caused by the mode tap.
  asked.clear();
  language = "fr";
  control("mode");
  EXPECT_EQ(asked, (std::vector<std::string>{"keyboard_mode_alpha"}));
  EXPECT_EQ(kb.control_buttons()[1].text(), "Umschalt") << "a language switch relabels nothing else";
}

// A window short of room fits the keyboard into it: smaller keys, control captions that fit their keys,
// and nothing else changed; given room again, the keys are full size again.
TEST_F(KeyboardTest, FitSizesTheKeysToTheRoomAndKeepsTheKeyboardsState) {
  auto& kb =
      make([](std::string_view key, std::span<const i18n::TextArg>) { return i18n::lookup_text("de", key).text; });
  const int full = number({"winfo", "reqheight", kb.path()});
  EXPECT_EQ(kb.full_height(), full);
  const std::string first_key = kb.key_buttons()[0].first.path();
  const std::string window = call({"winfo", "id", first_key});
  kb.fit(1500, full);
  settle();
  EXPECT_EQ(call({"winfo", "id", first_key}), window) << "the full size fits: nothing is built anew";

  control("shift");
  control("mode");
  control("mode");
  control("shift");
  kb.set_target(themed_entry);
  kb.set_enabled(false);
  const std::vector<std::string> shifted = labels();
  for (const int height : {420, 300}) {
    SCOPED_TRACE(height);
    kb.fit(1500, height);
    settle();
    EXPECT_LE(number({"winfo", "reqheight", kb.path()}), height);
    EXPECT_LT(number({"winfo", "height", first_key}), 92);
    EXPECT_TRUE(kb.shift_active());
    EXPECT_EQ(labels(), shifted);
    EXPECT_EQ(kb.target_widget(), themed_entry);
    EXPECT_EQ(kb.mode(), "alpha");
    EXPECT_EQ(kb.control_buttons().size(), 5u);
    EXPECT_EQ(kb.control_buttons()[4].text(), "Alles l\u00f6schen");
    for (const auto& button : all_buttons()) EXPECT_EQ(button.state(), "disabled") << button.path();
    EXPECT_EQ(fakes::check_layout(*interp, top), std::vector<std::string>{});
  }
  kb.set_enabled(true);
  key("a");
  EXPECT_EQ(text(themed_entry), "A") << "the keys type as before";

  // Narrow: the control captions shrink until each fits its key.
  call({"wm", "geometry", top, "640x900"});
  settle();
  kb.fit(number({"winfo", "width", kb.path()}), full);
  settle();
  EXPECT_EQ(fakes::check_layout(*interp, top), std::vector<std::string>{});

  call({"wm", "geometry", top, "1500x900"});
  settle();
  kb.fit(1500, full);
  settle();
  EXPECT_EQ(number({"winfo", "height", first_key}), 92);
  EXPECT_EQ(number({"winfo", "height", kb.path() + ".controls.space"}), 86);
  EXPECT_EQ(number({"winfo", "reqheight", kb.path()}), full);
}

TEST_F(KeyboardTest, TextReachesTheEntryAsOneWord) {
  auto& kb = make();
  // Holds Tcl's command, variable, brace, escape, quote and separator characters. If the text were
  // evaluated as script, "[exit]" could end the process and "destroy ." could remove the window,
  // hence the check that the window still exists.
  const std::string tricky = "[exit] $x {y} \\ \"q\" ;destroy .";
  kb._insert_text(tricky);
  EXPECT_EQ(text(entry), tricky);
  EXPECT_TRUE(interp->window_exists(top));
  kb.set_target(themed_entry);
  kb._insert_text(tricky);
  EXPECT_EQ(text(themed_entry), tricky);
}

TEST_F(KeyboardTest, TheKeyboardEndsWithItsParent) {
  auto& kb = make();
  // Copied while the window is alive, because the path is what gets destroyed next.
  const std::string path = kb.path();
  call({"destroy", path});
  settle();
  // The handle still answers and its operations do nothing.
  EXPECT_EQ(kb.mode(), "alpha");
  kb._toggle_mode();
  kb._toggle_shift();
  kb._handle_character("a");
  // The capital comes from the direct _toggle_shift call: the shift flag still turns although
  // there is no button left to relabel.
  EXPECT_EQ(text(entry), "A") << "the entry itself is still a valid target";
  kb.set_enabled(false);
  EXPECT_FALSE(kb.enabled());
  // Ends the frame object within the test body, so its destructor runs here after its window has
  // already gone.
  keyboard.reset();
}

} // namespace
} // namespace widgets
