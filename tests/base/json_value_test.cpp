/*
 * Checks how JSON values are read as truth values and as whole numbers. Both tests walk a table
 * and give each value to the function twice: as json, and as the ordered_json that comes from
 * dumping the value and parsing the text again. The second pass covers the other object flavour
 * without a second table, and the dumped text also labels a failing row.
 */
#include "base/json_number.h"
#include "base/json_truth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

TEST(JsonTruth, FollowsTheUsualTruthRuleInEitherFlavour) {
  // Every zero counts as false, whether signed, unsigned or floating, negative zero included, and
  // so do null and empty containers.
  for (const json& falsy : {json(nullptr), json(false), json(0), json(0u), json(0.0), json(-0.0), json(""),
                            json::array(), json::object()}) {
    EXPECT_FALSE(base::json_truthy(falsy)) << falsy.dump();
    EXPECT_FALSE(base::json_truthy(ordered_json::parse(falsy.dump()))) << falsy.dump();
  }
  // A container is judged by its size alone: [0] and {"a": null} are true although what they hold
  // is false.
  for (const json& truthy :
       {json(true), json(-1), json(0.5), json(" "), json("no"), json::array({0}), json{{"a", nullptr}}}) {
    EXPECT_TRUE(base::json_truthy(truthy)) << truthy.dump();
    EXPECT_TRUE(base::json_truthy(ordered_json::parse(truthy.dump()))) << truthy.dump();
  }
}

TEST(JsonWholeNumber, OverflowPolicyTable) {
  using base::WholeNumberOverflow;
  constexpr long long kMax = std::numeric_limits<long long>::max();
  constexpr long long kMin = std::numeric_limits<long long>::min();
  constexpr std::optional<long long> kNone;
  struct Case {
    json value;
    // Expected result under each policy. The three differ only for numbers outside the long long
    // range.
    std::optional<long long> saturate, refuse, zero;
  };
  // Fractions are cut towards zero: 7.9 gives 7 and -2.5 gives -2. The double
  // 9223372036854775808.0 is 2^63, one above kMax, so it overflows, while -2^63 is exactly kMin
  // and fits.
  const std::vector<Case> cases = {
      {12, 12, 12, 12},
      {-4, -4, -4, -4},
      {7.9, 7, 7, 7},
      {-2.5, -2, -2, -2},
      {true, 1, 1, 1},
      {false, 0, 0, 0},
      {" +17 ", 17, 17, 17},
      {"\t-3\n", -3, -3, -3},
      {json::parse("9223372036854775807"), kMax, kMax, kMax},
      {json::parse("18446744073709551615"), kMax, kNone, 0},
      {9223372036854775808.0, kMax, kNone, 0},
      {-9223372036854775808.0, kMin, kMin, kMin},
      {1e300, kMax, kNone, 0},
      {-1e300, kMin, kNone, 0},
      // Texts beyond the range and values that are no number hold none under every policy.
      {"99999999999999999999", kNone, kNone, kNone},
      {std::nan(""), kNone, kNone, kNone},
      {std::numeric_limits<double>::infinity(), kNone, kNone, kNone},
      {nullptr, kNone, kNone, kNone},
      {"1.5", kNone, kNone, kNone},
      {"abc", kNone, kNone, kNone},
      {"", kNone, kNone, kNone},
      {"+", kNone, kNone, kNone},
      {json::array({1}), kNone, kNone, kNone},
      {json::object({{"n", 1}}), kNone, kNone, kNone},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(base::json_whole_number(c.value, WholeNumberOverflow::Saturate), c.saturate) << c.value.dump();
    EXPECT_EQ(base::json_whole_number(c.value, WholeNumberOverflow::Refuse), c.refuse) << c.value.dump();
    EXPECT_EQ(base::json_whole_number(c.value, WholeNumberOverflow::Zero), c.zero) << c.value.dump();
    // NaN and infinity dump as null, so these rows reach the ordered flavour as null, which holds
    // no number either.
    EXPECT_EQ(base::json_whole_number(ordered_json::parse(c.value.dump()), WholeNumberOverflow::Refuse), c.refuse)
        << c.value.dump();
  }
}

} // namespace
