/*
 * Checks text helpers that work on characters beyond ASCII: lower case, stripping, line ends,
 * splitting, counting and cutting. Inputs mix characters of one to four bytes, so code that took
 * bytes for characters would fail. Broken bytes are expected to survive lower-casing and stripping
 * unchanged.
 */
#include "base/unicode.h"

#include <gtest/gtest.h>

namespace {

TEST(Unicode, LowerCaseCoversMoreThanAscii) {
  EXPECT_EQ(base::to_lower_unicode("VERBUNDEN Ä Ö Ü ΣΑ Ł"), "verbunden ä ö ü σα ł");
  EXPECT_EQ(base::to_lower_unicode("\xC4\xB0"), "i\xCC\x87") << "capital I with dot: two code points";
  EXPECT_EQ(base::to_lower_unicode("A\xFF"
                                   "B\xC3"),
            "a\xFF"
            "b\xC3")
      << "broken bytes are kept";
}

TEST(Unicode, StripRemovesUnicodeWhiteSpace) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"\xC2\xA0 Booth WLAN\t\xE3\x80\x80", "Booth WLAN"}, // no-break and ideographic spaces
      {"\r\n x \xE2\x80\xAF", "x"},                        // narrow no-break space
      {" \xC2\xA0\xE2\x80\x83 ", ""},
      {"\xFF x \xFF", "\xFF x \xFF"}, // a broken byte is no white space
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(base::strip_unicode(c.text), c.expected) << c.text;
}

TEST(Unicode, LineEndsAndSplitting) {
  // CR LF counts as one break and a lone CR as another, so the tail "\n\r\r\n" becomes three line
  // feeds.
  EXPECT_EQ(base::normalise_line_ends("a\r\nb\rc\n\r\r\n"), "a\nb\nc\n\n\n");
  using Pieces = std::vector<std::string_view>;
  // Separators are taken from the left without overlap, so of three line feeds the third stays
  // with the next piece.
  EXPECT_EQ(base::split("one\n\ntwo\n\n\nthree", "\n\n"), (Pieces{"one", "two", "\nthree"}));
  EXPECT_EQ(base::split("a:b:", ":"), (Pieces{"a", "b", ""}));
  EXPECT_EQ(base::split("", ":"), (Pieces{""}));
  // An empty separator leaves the text whole.
  EXPECT_EQ(base::split("abc", ""), (Pieces{"abc"}));
}

TEST(Unicode, CodePointCount) {
  EXPECT_EQ(base::code_point_count(""), 0u);
  EXPECT_EQ(base::code_point_count("1234"), 4u);
  // Three characters in 2 + 3 + 4 = 9 bytes.
  EXPECT_EQ(base::code_point_count("ü€😀"), 3u);
}

TEST(Unicode, FirstCodePointsCutsBetweenCharacters) {
  EXPECT_EQ(base::first_code_points("ü€😀x", 3), "ü€😀");
  EXPECT_EQ(base::first_code_points("ü€", 2), "ü€");
  // Asking for more than there is returns the whole text.
  EXPECT_EQ(base::first_code_points("ü€", 5), "ü€");
  EXPECT_EQ(base::first_code_points("abc", 0), "");
}

TEST(Unicode, FirstLineEndsAtEveryLineBreak) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // The control characters 1C and 1E end a line but 1F does not. Some literals are split because a
  // following "b" would be read as part of the hex escape.
  const std::vector<Case> cases = {
      {"one\ntwo", "one"},
      {"one\r\ntwo", "one"},
      {"one\rtwo", "one"},
      {"a\vb", "a"},
      {"a\fb", "a"},
      {"a\x1c"
       "b",
       "a"},
      {"a\x1e"
       "b",
       "a"},
      {"a\x1f"
       "b",
       "a\x1f"
       "b"},
      {"a\xC2\x85"
       "b",
       "a"},
      {"a\u2028b", "a"},
      {"a\u2029b", "a"},
      {"\nlater", ""},
      {"no break \t here", "no break \t here"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(base::first_line(c.text), c.expected) << c.text;
}

} // namespace
