/*
 * Checks how a theme becomes a palette: CSS text is parsed into a map of names and values, the map
 * is turned into colours, and a folder is searched for the file that supplies the text. The tests
 * feed each stage directly, so a failure points to the stage that broke, and the folder tests also
 * run the whole path. Colours are compared with a shared table of defaults plus the few that a
 * case changes. Warnings are part of the result, so the palette and file tests capture standard
 * output as well.
 */
#include "theme/palette.h"

#include "fakes/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace theme {
namespace {

namespace fs = std::filesystem;

// The palette without a theme file, in palette order.
const std::vector<std::pair<std::string, std::string>> kDefaultColours = {
    {"bg", "#232430"},          {"card_bg", "#454650"},       {"border", "#73747b"},
    {"primary", "#393944"},     {"primary_hover", "#565660"}, {"success", "#2ec4b6"},
    {"warning", "#d89904"},     {"danger", "#ff6f59"},        {"danger_light", "#ff806c"},
    {"danger_dark", "#bf5342"}, {"text", "#ffffff"},          {"text_light", "#9c9ca1"},
    {"text_subtle", "#707078"},
};

// Checks every colour of `palette`: the default, unless `changed` names another value.
void expect_palette(const Palette& palette, const std::map<std::string, std::string>& changed) {
  // Goes over the defaults, not over `changed`, so a case also checks the colours that must stay
  // as they are. A key in `changed` has to be spelled as in the table; any other key is never
  // looked up.
  for (const auto& [key, default_value] : kDefaultColours) {
    const auto it = changed.find(key);
    EXPECT_EQ(palette.get(key), it == changed.end() ? default_value : it->second) << key;
  }
}

// An empty map is a valid theme and prints nothing. The order of KEYS is checked too, so a colour
// added to the palette needs a row at the same place in the table above.
TEST(Palette, WithoutThemeGivesTheDefaultsInKeyOrder) {
  testing::internal::CaptureStdout();
  const Palette palette = build_palette_from_properties({});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  ASSERT_EQ(Palette::KEYS.size(), kDefaultColours.size());
  for (size_t i = 0; i < kDefaultColours.size(); ++i) {
    EXPECT_EQ(Palette::KEYS[i], kDefaultColours[i].first);
  }
  expect_palette(palette, {});
  EXPECT_EQ(palette["text_subtle"], "#707078");
  EXPECT_THROW(palette.get("accent"), std::out_of_range);
}

TEST(Palette, FollowsTheThemeColours) {
  struct Case {
    std::string label;
    ThemeMap theme;
    std::map<std::string, std::string> changed;
  };
  // Several colours hang on one theme value: a background of #000000 moves bg, card_bg, border,
  // both primary colours and the two muted text colours, while accent moves only warning. A
  // surface equal to the background counts as not set. The two are compared as colours, not as
  // text, so #000 and rgb(0, 0, 0) are equal and give the same palette as the background alone.
  const std::vector<Case> cases = {
      {"background only",
       {{"background-color", "#000000"}},
       {{"bg", "#141414"},
        {"card_bg", "#393939"},
        {"border", "#6a6a6a"},
        {"primary", "#2b2b2b"},
        {"primary_hover", "#4a4a4a"},
        {"text_light", "#959595"},
        {"text_subtle", "#666666"}}},
      {"translucent surface over the default background",
       {{"surface-color", "rgba(255, 255, 255, 0.06)"}},
       {{"card_bg", "#393945"}, {"border", "#6a6a73"}}},
      {"surface equal to the background", {{"background-color", "#10111f"}, {"surface-color", "#10111F"}}, {}},
      {"surface equal to a set background",
       {{"background-color", "#000"}, {"surface-color", "rgb(0, 0, 0)"}},
       {{"bg", "#141414"},
        {"card_bg", "#393939"},
        {"border", "#6a6a6a"},
        {"primary", "#2b2b2b"},
        {"primary_hover", "#4a4a4a"},
        {"text_light", "#959595"},
        {"text_subtle", "#666666"}}},
      {"names keep their case", {{"Background-Color", "#000000"}, {"ACCENT", "#000000"}}, {}},
      {"unrecognised values take the defaults",
       {{"background-color", "var(--base)"}, {"accent", "orange"}, {"text-color", "rgb(1, 2)"}},
       {}},
      {"accent, danger and text",
       {{"accent", "rgb(1,2,3)"}, {"danger-color", "#000"}, {"text-color", "#FFFFFF"}},
       {{"warning", "#010203"}, {"danger", "#000000"}, {"danger_light", "#1e1e1e"}, {"danger_dark", "#000000"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::internal::CaptureStdout();
    const Palette palette = build_palette_from_properties(c.theme);
    // No case here warns: a value in an unrecognised form, such as var(--base) or rgb(1, 2), falls
    // to its default silently, unlike the "#" values in the next test.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    expect_palette(palette, c.changed);
  }
}

// A "#" value is passed on without a look at its digits; such a colour is replaced by its default, with one
// warning, so that no window is ever given a colour the toolkit refuses.
TEST(Palette, ReplacesUnreadableThemeColoursByTheirDefaults) {
  struct Case {
    ThemeMap theme;
    std::map<std::string, std::string> changed;
    std::string output;
  };
  // The messages show what is kept of a "#" value: its first seven characters, in lower case.
  // '##abcdef' is reported as '##abcde' and '#12345Z' as '#12345z'. The same cut turns #1234567
  // into the readable colour #123456, which gives no warning and from which danger_light and
  // danger_dark follow.
  const std::vector<Case> cases = {
      {{{"background-color", "##abcdef"}},
       {},
       "Warnung: Ungültige Farbe '##abcde' für '--background-color' in der CSS-Datei, verwende Standard "
       "'#10111f'.\n"},
      {{{"accent", "#12345Z"}, {"danger-color", "#000000"}},
       {{"danger", "#000000"}, {"danger_light", "#1e1e1e"}, {"danger_dark", "#000000"}},
       "Warnung: Ungültige Farbe '#12345z' für '--accent' in der CSS-Datei, verwende Standard '#d89904'.\n"},
      {{{"surface-color", "#zzzzzz"}},
       {},
       "Warnung: Ungültige Farbe '#zzzzzz' für '--surface-color' in der CSS-Datei, verwende die berechnete "
       "Kartenfarbe.\n"},
      // The diagnostic stays one line even when the value spans lines.
      {{{"text-color", "#ab\ncdefg"}, {"danger-color", "#1234567"}},
       {{"danger", "#123456"}, {"danger_light", "#2e4c6a"}, {"danger_dark", "#0d2740"}},
       "Warnung: Ungültige Farbe '#ab cde' für '--text-color' in der CSS-Datei, verwende Standard '#ffffff'.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    testing::internal::CaptureStdout();
    const Palette palette = build_palette_from_properties(c.theme);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output);
    expect_palette(palette, c.changed);
  }
}

TEST(ParseCssVariables, TakesTheCompleteDeclarationsOfTheFirstRootBlock) {
  struct Case {
    std::string label;
    std::string css;
    ThemeMap expected;
  };
  // In the nested case the block ends at the brace after y, which leaves "--a: x{y" without a
  // semicolon, so nothing is found. In "---x" the first two dashes are the marker and the third
  // belongs to the name. ":root, html" and ":rootish" are passed over because something other than
  // white space stands between ":root" and the brace.
  const std::vector<Case> cases = {
      {"plain",
       ":root { --background-color: #000000; --accent : rgb(1, 2, 3) ; }",
       {{"background-color", "#000000"}, {"accent", "rgb(1, 2, 3)"}}},
      {"later declaration wins", ":root{--a:1;--b:2;--a:3;}", {{"a", "3"}, {"b", "2"}}},
      {"last declaration without semicolon is ignored", ":root {\n  --a: 1;\n  --b: 2\n}", {{"a", "1"}}},
      {"value runs to the next semicolon", ":root { --a: one\n two --b: 3; }", {{"a", "one\n two --b: 3"}}},
      {"white space alone is an empty value, nothing is no declaration",
       ":root { --a: ; --b:; --c: 1; }",
       {{"a", ""}, {"c", "1"}}},
      {"comments are not removed", ":root { /* --a: #fff; */ --b: 2; }", {{"a", "#fff"}, {"b", "2"}}},
      {"block ends at the first closing brace", ":root { --a: 1; } :root { --b: 2; }", {{"a", "1"}}},
      {"a nested brace ends the block", ":root { --a: x{y}; --b: 2; }", {}},
      {"root needs only white space before its brace",
       "body { --x: 0; } :root, html { --y: 0; } :rootish {} :root\n\t{ --a: 1; }",
       {{"a", "1"}}},
      {"names",
       ":root { --Background_Color-2: 1; ---x: 2; -- : 3; --farbé-text: 4; }",
       {{"Background_Color-2", "1"}, {"-x", "2"}, {"farbé-text", "4"}}},
      {"no root block", "body { --a: 1; }", {}},
      {"no closing brace", ":root { --a: 1;", {}},
      {"empty text", "", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_css_variables(c.css), c.expected) << c.label;
  }
}

TEST(ParseCssVariables, StaysFastOnALongBlockWithoutSemicolons) {
  // Any of the dashes could begin a declaration, so a scan that started afresh at each one and ran
  // to the end would need trillions of steps. The block is closed, so its content does get
  // examined.
  const std::string css = ":root { " + std::string(4'000'000, '-') + ": x }";
  EXPECT_TRUE(parse_css_variables(css).empty());
  const std::string many = ":root { " + std::string(2'000'000, '-') + "a: x; --b: 1; }";
  EXPECT_EQ(parse_css_variables(many).at("b"), "1");
}

// A fresh program folder per test.
class ThemeFileTest : public testing::Test {
protected:
  void write(const std::string& name, const std::string& content) { temp_.write(name, content); }

  // Loads the theme map and returns what was printed meanwhile.
  std::string load(ThemeMap& theme) {
    testing::internal::CaptureStdout();
    theme = _load_css_variables(dir_);
    return testing::internal::GetCapturedStdout();
  }

  // Must be declared before dir_, which refers to the path held in it: members are initialised in
  // this order.
  fakes::TempFolder temp_{"quorvel-theme"};
  const fs::path& dir_ = temp_.path();
};

TEST_F(ThemeFileTest, NoFileGivesTheDefaultPalette) {
  ThemeMap theme;
  EXPECT_EQ(load(theme), "");
  EXPECT_TRUE(theme.empty());
  testing::internal::CaptureStdout();
  expect_palette(_build_color_palette(dir_), {});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(ThemeFileTest, StylesCssWinsAndStyleCssIsThenNotRead) {
  write("styles.css", ":root { --accent: #010203; }");
  // A folder in place of the second file would print a warning if it were read.
  fs::create_directory(dir_ / "style.css");
  ThemeMap theme;
  // The empty output is the proof here; the map alone would look the same if the second file were
  // tried and given up.
  EXPECT_EQ(load(theme), "");
  EXPECT_EQ(theme, (ThemeMap{{"accent", "#010203"}}));
}

TEST_F(ThemeFileTest, StylesCssWithoutDeclarationsFallsToStyleCss) {
  // Each of these can be read but yields an empty map, the third because its only declaration
  // lacks the semicolon. That is enough to send the search on to style.css, without a warning.
  const std::vector<std::string> first_files = {
      "body { --accent: #010203; }",
      ":root { }",
      ":root { --accent: #010203 }",
      "",
  };
  write("style.css", ":root {\n  --background-color: #000000;\n  --text-color: #ffffff;\n}\n");
  for (const std::string& first : first_files) {
    write("styles.css", first);
    ThemeMap theme;
    EXPECT_EQ(load(theme), "") << first;
    EXPECT_EQ(theme, (ThemeMap{{"background-color", "#000000"}, {"text-color", "#ffffff"}})) << first;
  }
  testing::internal::CaptureStdout();
  EXPECT_EQ(_build_color_palette(dir_).bg, "#141414");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(ThemeFileTest, UnreadableFileWarnsAndTheSearchGoesOn) {
  write("style.css", ":root { --accent: #010203; }");

  // A folder under this name makes the read fail whatever rights the test runs with. It has to be
  // removed before a file of that name can be written below.
  fs::create_directory(dir_ / "styles.css");
  ThemeMap theme;
  EXPECT_EQ(load(theme), "Warnung: Konnte CSS-Datei 'styles.css' nicht lesen (" +
                             std::make_error_code(std::errc::is_a_directory).message() + ").\n");
  EXPECT_EQ(theme, (ThemeMap{{"accent", "#010203"}}));

  fs::remove(dir_ / "styles.css");
  // The literal is split because a hex escape takes in all hex digits that follow, so the zeros
  // would join \xfe. The position in the warning counts bytes from zero: 19 bytes come before
  // 0xff, the last of them the "#".
  write("styles.css",
        ":root { --accent: #\xff\xfe"
        "0000; }");
  EXPECT_EQ(load(theme),
            "Warnung: Konnte CSS-Datei 'styles.css' nicht lesen (invalid UTF-8 byte 0xff at "
            "position 19).\n");
  EXPECT_EQ(theme, (ThemeMap{{"accent", "#010203"}}));
}

TEST_F(ThemeFileTest, AcceptsUtf8AndRejectsBrokenSequences) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"/* Farbé ✓ 😀 */", true},   {"\xc0\xaf", false}, // overlong "/"
      {"\xed\xa0\x80", false},                          // surrogate
      {"\xf4\x90\x80\x80", false},                      // above U+10FFFF
      {"\xe2\x9c", false},                              // cut short
  };
  for (const auto& [comment, readable] : cases) {
    // The bytes under test follow a complete :root block, so an empty map shows that a broken
    // sequence rejects the whole file and not just the rest of it. There is no style.css here to
    // take over.
    write("styles.css", ":root { --accent: #010203; } " + comment);
    ThemeMap theme;
    const std::string output = load(theme);
    EXPECT_EQ(output.empty(), readable) << output;
    EXPECT_EQ(theme.empty(), !readable);
  }
}

} // namespace
} // namespace theme
