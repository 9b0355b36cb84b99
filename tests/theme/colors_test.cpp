/*
 * Pins down the colour arithmetic of the theme and the differences between its readers.
 * _hex_to_rgb throws ColorError on text it cannot read, while blending, shading and darkening hand
 * such text back unchanged and _css_color_to_hex returns the caller's fallback. The expected
 * values depend on truncating each channel, so rounding to nearest would break many of them.
 */
#include "theme/colors.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

namespace theme {
namespace {

// Lets callers that catch std::invalid_argument handle a ColorError too; checked at compile time.
static_assert(std::is_base_of_v<std::invalid_argument, ColorError>);

TEST(HexToRgb, ReadsTheAcceptedForms) {
  struct Case {
    std::string input;
    Rgb expected;
  };
  // Blanks around the text and more than one leading "#" are dropped, and three digits are
  // doubled: "#AbC" becomes aa, bb, cc, which is 170, 187, 204.
  const std::vector<Case> cases = {
      {"  #AbC  ", {170, 187, 204}}, {"##fff", {255, 255, 255}},     {"fff", {255, 255, 255}},
      {"#2ec4b6", {46, 196, 182}},   {"\t#00FF7f\n", {0, 255, 127}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(_hex_to_rgb(c.input), c.expected) << c.input;
  }
}

TEST(HexToRgb, FailsWithItsOwnErrorAndTheOriginalText) {
  struct Case {
    std::string input;
    std::string message;
  };
  // Only "" counts as empty; blanks alone get the other message. "#+f+f+f" has the right length,
  // but a number parser that accepts signs would read each "+f" as 15.
  const std::vector<Case> cases = {
      {"", "Empty color value"},
      {"#abcd", "Unsupported color '#abcd'"},
      {"   ", "Unsupported color '   '"}, // shows the blanks as passed, before trimming
      {" #12345g ", "Unsupported color ' #12345g '"},
      {"##abcde", "Unsupported color '##abcde'"},
      {"white", "Unsupported color 'white'"},
      {"#+f+f+f", "Unsupported color '#+f+f+f'"},
  };
  for (const Case& c : cases) {
    try {
      _hex_to_rgb(c.input);
      ADD_FAILURE() << "no failure for '" << c.input << "'";
    } catch (const ColorError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(RgbToHex, TruncatesTowardZeroThenClamps) {
  EXPECT_EQ(_rgb_to_hex(1.9, 254.99, -0.5), "#01fe00");
  EXPECT_EQ(_rgb_to_hex(300, -2, 12.7), "#ff000c");
  // Converting 1e300 straight to int is undefined in C++, so values this large must be limited
  // while they are still doubles.
  EXPECT_EQ(_rgb_to_hex(1e300, -1e300, 171), "#ff00ab");
  EXPECT_EQ(_rgb_to_hex(Rgb{10, 171, 255}), "#0aabff");
}

TEST(BlendColors, MixesWithClampedAlphaAndPassesUnreadableColoursThrough) {
  struct Case {
    std::string foreground;
    std::string background;
    double alpha;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"#ffffff", "#000000", 0.5, "#7f7f7f"}, // 127.5 truncated
      {"#ffffff", "#000000", 7, "#ffffff"},
      {"#ffffff", "#000000", -1, "#000000"},
      {"#FFF", "oops", 0.5, "#FFF"}, // foreground exactly as passed
      {"oops", "#000000", 0.5, "oops"},
      {"##abcde", "#000000", 0.5, "##abcde"},
      // One rounding per operation: 255*0.35 + 35*0.65 comes to exactly 112 in doubles; exact or
      // extended-precision arithmetic gives 111.99... and #6f7078.
      {"#ffffff", "#232430", 0.35, "#707078"},
      {"#ffffff", "#232430", 0.55, "#9c9ca1"},
      {"#ffffff", "#10111f", 0.12, "#2c2d39"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(_blend_colors(c.foreground, c.background, c.alpha), c.expected)
        << c.foreground << " over " << c.background << " with " << c.alpha;
  }
}

TEST(ShadeColor, LightensAndDarkensWithClampedFactor) {
  struct Case {
    std::string color;
    double factor;
    std::string expected;
  };
  // A positive factor mixes towards white, a negative one towards black, limited to -1 and 1. For
  // "#ff6f59" with 0.12 the green channel is 111 + 144 * 0.12 = 128.28, cut to 128, or 80 in hex.
  // A factor of 0 still rewrites "#ABC" in the long form.
  const std::vector<Case> cases = {
      {"#808080", 2.0, "#ffffff"},  {"#808080", -2.0, "#000000"}, {"#808080", 0, "#808080"},
      {"#ABC", 0, "#aabbcc"},       {"#ff6f59", 0.12, "#ff806c"}, {"#ff6f59", -0.25, "#bf5342"},
      {"#10111f", 0.08, "#232430"}, {"oops", 0.5, "oops"},        {"#12345z", -0.2, "#12345z"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(_shade_color(c.color, c.factor), c.expected) << c.color << " with " << c.factor;
  }
}

TEST(DarkenColor, IsTheStandardHoverShade) {
  // The results fit 82 percent of each channel, truncated: 255 * 0.82 = 209.1 gives 209, or d1.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"#393944", "#2e2e37"},
      {"#2ec4b6", "#25a095"},
      {"#ffffff", "#d1d1d1"},
      {"not a colour", "not a colour"},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(_darken_color(input), expected) << input;
  }
}

TEST(CssColorToHex, TurnsTheKnownFormsIntoHexAndEverythingElseIntoTheFallback) {
  struct Case {
    std::string value;
    std::string background;
    std::string expected; // "FB" stands for the fallback
  };
  // Numbers are picked out as runs of digits and dots, so the minus in "-5" is lost and it counts
  // as 5. In the "#" forms one "#" is dropped, unlike in _hex_to_rgb, and "#12345z" can come out,
  // which is_hex_color rejects.
  const std::vector<Case> cases = {
      // "#" forms: cut to six characters, lower-cased, not checked for hexadecimal digits.
      {"#ABCDEF80", "", "#abcdef"},
      {"#abc", "", "#aabbcc"},
      {"  #1234567  ", "", "#123456"},
      {"#12345Z", "", "#12345z"},
      {"##abcdef", "", "##abcde"},
      {"#abcd", "", "FB"},
      {"#", "", "FB"},
      // rgb() and rgba().
      {"RGB(1,2,3)", "", "#010203"},
      {"rgb(300, -5, 12.9)", "", "#ff050c"},
      {"rgba(255,255,255,0.5)", "#000000", "#7f7f7f"},
      {"rgba(255,255,255,0.5)", "", "#ffffff"},
      {"rgba(255, 0, 0, 0.5)", "#0000ff", "#7f007f"},
      {"rgba(255, 0, 0, 0.5)", "oops", "#7f0000"},   // unreadable background counts as black
      {"rgb(10 20 30 / 50%)", "#ffffff", "#0a141e"}, // alpha 50 is limited to 1
      {"rgba(255,255,255,0.06)", "#10111f", "#1e1f2c"},
      {"rgb(1., .5, 2) ", "", "#010002"},
      {"rgb(1,2,3,0.5,junk 1.2.3)", "#000000", "#000101"}, // runs after the fourth are ignored
      {"rgb(12,34)", "", "FB"},
      // A run of digits and dots that is no number names no colour.
      {"rgb(1.2.3, 4, 5)", "", "FB"},
      {"rgb(., 4, 5)", "", "FB"},
      {"rgba(1, 2, 3, 0..5)", "#000000", "FB"},
      {"rgba(1, 2, 3, 0..5)", "", "#010203"}, // the fourth run is not read without a background
      // Other forms.
      {"var(--x)", "", "FB"},
      {"VAR(--x)", "", "FB"},
      {"white", "", "FB"},
      {"transparent", "", "FB"},
      {"hsl(0, 0%, 0%)", "", "FB"},
      {"   ", "", "FB"},
      {"", "", "FB"},
  };
  for (const Case& c : cases) {
    // The fallback used here is no colour itself, which shows that it is returned as given.
    const std::string expected = c.expected == "FB" ? "fallback" : c.expected;
    EXPECT_EQ(_css_color_to_hex(c.value, "fallback", c.background), expected)
        << "'" << c.value << "' over '" << c.background << "'";
  }
  EXPECT_EQ(_css_color_to_hex("rgb(1,2,3)", ""), "#010203");
}

TEST(CssColorToHex, CountsCharactersNotBytes) {
  // "é" is one character: three characters are doubled, and six are kept whole.
  EXPECT_EQ(_css_color_to_hex("#éab", "fallback"), "#ééaabb");
  // Lower-casing touches ASCII letters only, so "Ä" stays as it is.
  EXPECT_EQ(_css_color_to_hex("#ÄBCDEFG", "fallback"), "#Äbcdef");
  // Two characters but three bytes: a byte count would take this for the short form and double it.
  EXPECT_EQ(_css_color_to_hex("#éa", "fallback"), "fallback");
}

// "##abcde", "#12345z" and "0aF19c0" all have the right length of seven, so each fails on its
// characters alone.
TEST(IsHexColor, AcceptsOnlyHashAndSixHexDigits) {
  EXPECT_TRUE(is_hex_color("#0aF19c"));
  EXPECT_FALSE(is_hex_color("#abc"));
  EXPECT_FALSE(is_hex_color("##abcde"));
  EXPECT_FALSE(is_hex_color("#12345z"));
  EXPECT_FALSE(is_hex_color("0aF19c0"));
  EXPECT_FALSE(is_hex_color(""));
}

} // namespace
} // namespace theme
