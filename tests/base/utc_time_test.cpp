/*
 * Checks the conversion between seconds since 1970 and ISO texts in both directions. The tables
 * concentrate on the edges: leap days, the ends of the supported years and texts that are almost
 * valid.
 */
#include "base/utc_time.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

TEST(UtcTime, TextsOfSecondsAcrossTheCalendar) {
  struct Case {
    std::int64_t seconds;
    int microseconds;
    std::optional<std::string> text;
  };
  // 2000 has a 29 February but 2100 does not, so one second after 28 February 2100 is 1 March.
  // Years 1 to 9999 can be written; one second beyond either end gives no text. Microseconds
  // appear only when they are not zero, padded to six digits.
  for (const Case& c : std::vector<Case>{
           {0, 0, "1970-01-01T00:00:00Z"},
           {-1, 0, "1969-12-31T23:59:59Z"},
           {951782400, 0, "2000-02-29T00:00:00Z"},
           {4107542399, 0, "2100-02-28T23:59:59Z"},
           {4107542400, 0, "2100-03-01T00:00:00Z"},
           {1714559696, 5, "2024-05-01T10:34:56.000005Z"},
           {-62135596800, 0, "0001-01-01T00:00:00Z"},
           {253402300799, 999999, "9999-12-31T23:59:59.999999Z"},
           {-62135596801, 0, std::nullopt},
           {253402300800, 0, std::nullopt},
       }) {
    EXPECT_EQ(base::utc_time_text(c.seconds, c.microseconds), c.text) << c.seconds;
  }
}

TEST(UtcTime, IsoTextsReadBackAndImpossibleDatesDoNot) {
  struct Case {
    const char* text;
    std::optional<std::pair<std::int64_t, int>> read;
  };
  // A time without an offset is read as UTC, and an offset is subtracted: 12:34:56+02:00 is
  // 10:34:56 UTC. Digits beyond microseconds are cut, not rounded.
  for (const Case& c : std::vector<Case>{
           {"2024-05-01", std::pair<std::int64_t, int>{1714521600, 0}},
           {"2024-05-01T10", std::pair<std::int64_t, int>{1714557600, 0}},
           {"2024-05-01 10:34", std::pair<std::int64_t, int>{1714559640, 0}},
           {"2024-05-01T10:34:56.1234567", std::pair<std::int64_t, int>{1714559696, 123456}},
           {"2024-05-01T12:34:56+02:00", std::pair<std::int64_t, int>{1714559696, 0}},
           {"2024-05-01T08:04:56-02:30", std::pair<std::int64_t, int>{1714559696, 0}},
           {"2000-02-29", std::pair<std::int64_t, int>{951782400, 0}},
           {"1900-02-29", std::nullopt},
           {"2024-13-01", std::nullopt},
           {"0000-01-01", std::nullopt},
           {"2024-05-01T24:00", std::nullopt},
           {"2024-05-01T10:34:56.", std::nullopt},
           {"2024-05-01T10:34Z", std::nullopt},
           {"2024-05-01T10:34+2:00", std::nullopt},
           {"2024-5-1", std::nullopt},
           {"", std::nullopt},
       }) {
    EXPECT_EQ(base::read_iso_time(c.text), c.read) << c.text;
  }
}

} // namespace
