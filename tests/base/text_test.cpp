/*
 * Checks the text helpers for numbers, lines, replacement, UTF-8 and error messages, mostly with
 * tables of input and expected result. The UTF-8 tests belong together: one finds the first broken
 * byte sequence, the other replaces broken sequences and confirms that the expected text is valid.
 * Many inputs are written as byte escapes because they are deliberately not valid text.
 */
#include "base/text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <system_error>

namespace {

TEST(Text, WholeNumbers) {
  struct Case {
    const char* text;
    std::optional<long long> value;
  };
  // White space around the number and one leading sign are accepted, but the rest must be digits
  // up to the end. A number too large for long long gives no value rather than a clamped one.
  for (const Case& c : std::vector<Case>{{"17", 17},
                                         {" +17 ", 17},
                                         {"-3", -3},
                                         {"\t42\r\n", 42},
                                         {"", std::nullopt},
                                         {"+", std::nullopt},
                                         {"1.5", std::nullopt},
                                         {"12abc", std::nullopt},
                                         {"1 2", std::nullopt},
                                         {"99999999999999999999", std::nullopt}}) {
    EXPECT_EQ(base::parse_whole_number(c.text), c.value) << '"' << c.text << '"';
  }
}

TEST(Text, LinesAndTrim) {
  EXPECT_EQ(base::split_lines("a\r\n\r\nb\n"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(base::trim(" \t x y \r\n"), "x y");
  // Only ASCII letters change; the bytes of Ä pass through untouched.
  EXPECT_EQ(base::to_lower_ascii("ÄBC"), "Äbc");
}

TEST(Text, ReplaceAllGoesLeftToRightAndNeverSearchesWhatItPutIn) {
  // The search goes on behind each match: the first two letters become "b" and the single "a" left
  // over no longer matches.
  EXPECT_EQ(base::replace_all("aaa", "aa", "b"), "ba");
  EXPECT_EQ(base::replace_all("key key", "key", "key key"), "key key key key");
  // The explicit lengths are needed because a string built from a plain literal would end at the
  // first zero byte.
  EXPECT_EQ(base::replace_all(std::string("a\0b\0", 4), std::string_view("\0", 1), "\uFFFD"), "a\uFFFDb\uFFFD");
  // An empty search text matches nothing instead of matching between all characters.
  EXPECT_EQ(base::replace_all("text", "", "x"), "text");
}

TEST(Text, StrictUtf8Check) {
  struct Case {
    std::string text;
    std::optional<size_t> first_invalid;
  };
  // The expected index is where the broken sequence starts, not the byte that reveals the fault:
  // "ok" followed by a truncated three-byte character gives 2.
  const std::vector<Case> cases = {
      {"plain ASCII", std::nullopt},
      {"Farbé ✓ 😀 \xF4\x8F\xBF\xBF", std::nullopt}, // two, three and four bytes; U+10FFFF is the last
      {"", std::nullopt},
      {"/\xC0\xAF", 1},        // overlong "/"
      {"ab\xE0\x80\x80", 2},   // overlong three-byte form
      {"\xF0\x80\x80\x80", 0}, // overlong four-byte form
      {"x\xED\xA0\x80", 1},    // surrogate
      {"\xF4\x90\x80\x80", 0}, // above U+10FFFF
      {"ok\xE2\x9C", 2},       // cut short at the end
      {"\xE2\x9Cx", 0},        // cut short by an ASCII byte
      {"a\x80", 1},            // a continuation byte alone
      {"\xF5\x80\x80\x80", 0}, // no lead byte at all
  };
  for (const Case& c : cases) {
    EXPECT_EQ(base::first_invalid_utf8(c.text), c.first_invalid) << c.text;
    EXPECT_EQ(base::is_valid_utf8(c.text), !c.first_invalid) << c.text;
  }
}

TEST(Text, OneLine) {
  struct Case {
    std::string text;
    std::string line_break;
    std::string expected;
  };
  // A run of line breaks becomes one separator, blanks before it are dropped, and breaks at either
  // end leave nothing. Other control characters become one space each, so the two after "here"
  // leave two spaces.
  const std::vector<Case> cases = {
      {"kaputt\nzweite Zeile", " ", "kaputt zweite Zeile"},
      {"a\r\nb\rc", " ", "a b c"},
      {"#ab\ncdefg", " ", "#ab cdefg"},
      {"VipsForeignLoad: not a known format  \r\n\r\nheader damaged\n", "; ",
       "VipsForeignLoad: not a known format; header damaged"},
      {"\n\nonly\n\n", "; ", "only"},
      {"tab\there\x01\x7F", " ", "tab here  "},
      {"kept as is", "; ", "kept as is"},
      {"", " ", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(base::one_line(c.text, c.line_break), c.expected) << c.text;
}

TEST(Text, ErrnoTextHasAFallbackForNoError) {
  EXPECT_EQ(base::errno_text(ENOENT), std::generic_category().message(ENOENT));
  EXPECT_EQ(base::errno_text(0), "unknown error");
  EXPECT_EQ(base::errno_text(0, "cannot open file"), "cannot open file");
}

} // namespace

namespace {

TEST(Utf8Repair, EachBrokenSequenceBecomesOneReplacementCharacter) {
  // U+FFFD, the replacement character, in UTF-8.
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string in;
    std::string out;
  };
  // A sequence that is merely cut short gives one replacement, as its bytes began a possible
  // character. In an impossible one each byte is replaced: E0 may not be followed by 80, so E0 80
  // AF gives three.
  for (const Case& c : std::vector<Case>{
           {"gr\xC3\xBC\xC3\x9F \xF0\x9F\x93\xB6", "gr\xC3\xBC\xC3\x9F \xF0\x9F\x93\xB6"}, // valid stays
           {"a\xFF"
            "b",
            "a" + r + "b"},                     // never a lead byte
           {"\xC0\xAF", r + r},                 // overlong lead
           {"\xE0\x80\xAF", r + r + r},         // overlong 3-byte
           {"\xED\xA0\x80", r + r + r},         // a surrogate
           {"\xF4\x90\x80\x80", r + r + r + r}, // above U+10FFFF
           {"\xE2\x82", r},                     // cut short at the end
           {"\xE2\x82x", r + "x"},              // cut short inside
       }) {
    EXPECT_EQ(base::utf8_with_replacement(c.in), c.out);
    EXPECT_EQ(base::is_valid_utf8(c.out), true);
  }
}

} // namespace
