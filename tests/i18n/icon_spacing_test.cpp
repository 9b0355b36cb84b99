// The spacing after a leading icon, over the character classes that decide where the icon run ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "i18n/text_lookup.h"

namespace {

using i18n::_normalize_icon_spacing;

// One row of the table: `name` is printed when the row fails, to tell which of the looped cases it
// was.
struct Case {
  const char* name;
  std::string input;
  std::string expected;
};

// The thin space and the variation selector can hardly be seen in an editor, so the rows spell
// them by name. These strings must stay defined above `CASES`, which concatenates them during its
// own initialisation.
const std::string THIN = "\u2009";
const std::string VS16 = "\uFE0F";
const std::string WARNING = "\u26A0";
const std::string TOOLS = "\U0001F6E0";

const std::vector<Case> CASES = {
    {"empty", "", ""},
    {"starts with a letter", "Running", "Running"},
    {"starts with a digit", "150 prints", "150 prints"},
    {"starts with a space", " files deleted", " files deleted"},
    {"starts with a line break", "\n\u2705 ok", "\n\u2705 ok"},
    {"starts with a no-break space", "\u00A0x", "\u00A0x"},
    {"keycap starts with its digit", "1" + VS16 + "\u20E3 Step", "1" + VS16 + "\u20E3 Step"},
    {"bar and space", "| Photobooth Control Center", "|" + THIN + "Photobooth Control Center"},
    {"minus sign before digits", "-3 prints", "-" + THIN + "3 prints"},
    {"punctuation run", "(x)", "(" + THIN + "x)"},
    {"selector kept on a later icon", WARNING + VS16 + " Warning " + WARNING + VS16,
     WARNING + THIN + "Warning " + WARNING + VS16},
    {"two icons lose both selectors", WARNING + VS16 + TOOLS + VS16 + " Tools", WARNING + TOOLS + THIN + "Tools"},
    {"line breaks after the icon", "\U0001F512\n\nText", "\U0001F512" + THIN + "Text"},
    {"icon with selector alone", "\u2699" + VS16, "\u2699"},
    {"icon and spaces only", "\u232B   ", "\u232B"},
    {"check mark touching a letter", "\u2705Done", "\u2705" + THIN + "Done"},
    {"one thin space already", "\u2705" + THIN + "Done", "\u2705" + THIN + "Done"},
    {"mixed whitespace after the icon", "\u2705 \t\u00A0\u2028Done", "\u2705" + THIN + "Done"},
    {"joiner sequence is one run", "\U0001F468\u200D\U0001F4BB Dev", "\U0001F468\u200D\U0001F4BB" + THIN + "Dev"},
    {"selector alone before the text", VS16 + " abc", THIN + "abc"},
    {"field-like braces", "{} x", "{}" + THIN + "x"},
    {"invalid UTF-8 at the start", "\xFF abc", "\xFF abc"},
    {"invalid UTF-8 after the icon", "\u2705 \xFF", "\u2705" + THIN + "\xFF"},
};

TEST(IconSpacingTest, NormalisesTheLeadingRunOnly) {
  for (const Case& c : CASES) {
    EXPECT_EQ(_normalize_icon_spacing(c.input), c.expected) << c.name;
  }
}

// A text may pass through the function more than once, so its own output has to be a fixed point:
// the thin space it inserted must be neither doubled nor dropped.
TEST(IconSpacingTest, ApplyingTwiceEqualsApplyingOnce) {
  for (const Case& c : CASES) {
    const std::string once = _normalize_icon_spacing(c.input);
    EXPECT_EQ(_normalize_icon_spacing(once), once) << c.name;
  }
  // The same property is checked on each text of the language tables, which covers combinations
  // the hand-written rows lack; a failure prints the language code and the key.
  for (const auto& [code, table] : i18n::LANGUAGES()) {
    for (const auto& [key, value] : table) {
      const std::string once = _normalize_icon_spacing(value.text);
      EXPECT_EQ(_normalize_icon_spacing(once), once) << code << " " << key;
    }
  }
}

// The run is returned without its selectors and without the space after it: warning and tools,
// each with a selector, give just the two icons. A text that starts with a letter or a space has
// no leading icon, even if one follows the space.
TEST(IconSpacingTest, LeadingIconIsTheRunWithoutSelectors) {
  EXPECT_EQ(i18n::leading_icon(WARNING + VS16 + TOOLS + VS16 + " Tools"), WARNING + TOOLS);
  EXPECT_EQ(i18n::leading_icon("| Title"), "|");
  EXPECT_EQ(i18n::leading_icon("Title"), "");
  EXPECT_EQ(i18n::leading_icon(" \u2705"), "");
}

} // namespace
