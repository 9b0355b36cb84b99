/*
 * Checks the limits the JSON reader adds to plain parsing: a cap on nesting, and a choice between
 * refusing numbers too large for a double and keeping them as text. Refusals are compared by
 * message, so a nesting error is not mistaken for a syntax error.
 */
#include "base/json_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using base::JsonTextError;
using base::parse_json_text;
using Json = nlohmann::ordered_json;

std::string nested(int depth, const std::string& inside = "") {
  return std::string(depth, '[') + inside + std::string(depth, ']');
}

TEST(JsonText, RefusesNestingBeyondTheLimitWhereverItIs) {
  const int limit = base::MAX_JSON_NESTING;
  // 1000 opening and 1000 closing brackets around one digit make 2001 characters.
  EXPECT_EQ(parse_json_text(nested(limit, "7")).dump().size(), 2u * limit + 1) << "the limit itself is allowed";
  // The object around 1000 arrays makes 1001 levels. The last text consists of opening brackets
  // only, so the nesting error must come before the one about the missing ends.
  const std::string too_deep[] = {
      nested(limit + 1),
      nested(100000),
      R"({"command": "x", "param": )" + nested(25000) + "}",
      "{\"a\": " + nested(limit) + "}", // an object counts as a level too
      nested(200000).substr(0, 200000), // never closed
  };
  for (const std::string& text : too_deep) {
    try {
      parse_json_text(text);
      ADD_FAILURE() << "parsed: " << text.substr(0, 40);
    } catch (const JsonTextError& e) {
      EXPECT_EQ(std::string(e.what()), "arrays and objects nested deeper than 1000 levels");
    }
  }
  // Brackets inside texts are characters, escaped quotes included.
  const std::string brackets = "\"\\\"" + std::string(5000, '[') + "\"";
  // 5001 is the unescaped quote plus 5000 brackets.
  EXPECT_EQ(parse_json_text("[" + brackets + "]")[0].get<std::string>().size(), 5001u);
  EXPECT_THROW(parse_json_text(nested(11), {.max_nesting = 10}), JsonTextError);
}

TEST(JsonText, HugeNumbersBecomeTheirTextOnlyWhenAsked) {
  const std::string digits400(400, '9');
  struct Case {
    std::string text;
    Json as_text; ///< with huge_numbers_as_text
  };
  // The digits are kept as written, sign and exponent included. 0.00001e320 equals 1e315, still
  // beyond the largest double of about 1.8e308, so a small mantissa does not save it.
  const Case cases[] = {
      {"1e400", "1e400"},
      {"[-1E+400, 2]", Json::array({"-1E+400", 2})},
      {digits400, digits400},
      {"{\"t\": -" + digits400 + ".5}", {{"t", "-" + digits400 + ".5"}}},
      {"0.00001e320", "0.00001e320"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_json_text(c.text, {.huge_numbers_as_text = true}), c.as_text) << c.text;
    try {
      parse_json_text(c.text);
      ADD_FAILURE() << "parsed: " << c.text;
    } catch (const JsonTextError& e) {
      EXPECT_NE(std::string(e.what()).find("number overflow"), std::string::npos) << e.what();
    }
  }
  // Everything else keeps its reading: numbers in range, a number too small (0), a huge number in a text.
  const std::string plain = R"([1e308, -0.5, 18446744073709551616, 1e-400, "1e400"])";
  EXPECT_EQ(parse_json_text(plain, {.huge_numbers_as_text = true}), parse_json_text(plain));
  EXPECT_EQ(parse_json_text(plain)[3].get<double>(), 0.0);
  // A broken document stays broken: the quoting never mends syntax.
  for (const char* broken : {"01e400", "[1e400", "1e400 1", "-", "1.e400", "[1e400,]"}) {
    EXPECT_THROW(parse_json_text(broken, {.huge_numbers_as_text = true}), JsonTextError) << broken;
  }
}

} // namespace
