/*
 * Converts between seconds since 1970 in UTC and ISO text by its own calendar arithmetic; only
 * local_time asks the C library. Both directions go through a day count, with years that begin in
 * March, so that the leap day comes last, and eras of 400 years or 146097 days. IsoReader reads
 * from left to right, each step moving `pos_` past what it accepts.
 */
#include "base/utc_time.h"

#include <cstdio>

namespace base {

namespace {

// Proleptic Gregorian calendar.

constexpr std::int64_t kSecondsPerDay = 86400;

/// Days since 1970-01-01 of a civil date.
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day) {
  // January and February belong to the year before, as the shifted year begins on 1 March.
  year -= month <= 2;
  // Division rounds towards zero, so a negative year is lowered first: -1 gives -400 / 400 = era
  // -1, not 0.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto year_of_era = static_cast<unsigned>(year - era * 400);
  // With March as month 0, (153 * m + 2) / 5 gives the days before month m: 0, 31, 61, 92 and so
  // on.
  const unsigned day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  // 719468 is the day count from 0000-03-01 to 1970-01-01. For 1970-01-01 the era is 4, the year
  // of era 369 and the day of year 306, so 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<std::int64_t>(day_of_era) - 719468;
}

struct CivilDate {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

CivilDate civil_from_days(std::int64_t days) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto day_of_era = static_cast<unsigned>(days - era * 146097);
  // Takes the leap days out before dividing by 365. The last term matters only on day 146096, the
  // final day of an era, which would otherwise give year 400 instead of 399.
  const unsigned year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const unsigned day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // Reverses the month formula: day 306 gives 1532 / 153 = 10, which becomes January below.
  const unsigned mp = (5 * day_of_year + 2) / 153;
  const unsigned day = day_of_year - (153 * mp + 2) / 5 + 1;
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<std::int64_t>(year_of_era) + era * 400 + (month <= 2), month, day};
}

bool is_leap_year(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

unsigned days_in_month(std::int64_t year, unsigned month) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // `month` must be 1 to 12, as it indexes the table; read() checks it before calling.
  return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

/// The reader of read_iso_time.
class IsoReader {
public:
  explicit IsoReader(std::string_view text) : text_(text) {}

  /// Seconds since 1970 in UTC and microseconds, or none when the text is not of that form.
  std::optional<std::pair<std::int64_t, int>> read() {
    auto year = digits(4);
    if (!year || !literal('-')) return std::nullopt;
    auto month = digits(2);
    if (!month || !literal('-')) return std::nullopt;
    auto day = digits(2);
    if (!day) return std::nullopt;
    if (*year < 1 || *month < 1 || *month > 12) return std::nullopt;
    if (*day < 1 || *day > static_cast<int>(days_in_month(*year, static_cast<unsigned>(*month)))) return std::nullopt;

    int hour = 0, minute = 0, second = 0, microsecond = 0, offset = 0;
    // A date alone means midnight UTC. Each finer part is looked for only after the coarser one,
    // so "12" and "12:30" pass as times but "12:30.5" does not.
    if (!at_end()) {
      if (!literal('T') && !literal(' ')) return std::nullopt;
      auto h = digits(2);
      if (!h || *h > 23) return std::nullopt;
      hour = *h;
      if (literal(':')) {
        auto m = digits(2);
        if (!m || *m > 59) return std::nullopt;
        minute = *m;
        if (literal(':')) {
          auto s = digits(2);
          if (!s || *s > 59) return std::nullopt;
          second = *s;
          if (literal('.')) {
            auto fraction = fraction_microseconds();
            if (!fraction) return std::nullopt;
            microsecond = *fraction;
          }
        }
      }
      if (!at_end()) {
        auto parsed = utc_offset_seconds();
        if (!parsed || !at_end()) return std::nullopt;
        offset = *parsed;
      }
    }
    // The offset is subtracted to reach UTC: 12:00+02:00 is 10:00. Without an offset the time
    // counts as UTC.
    const std::int64_t seconds =
        days_from_civil(*year, static_cast<unsigned>(*month), static_cast<unsigned>(*day)) * kSecondsPerDay +
        hour * 3600 + minute * 60 + second - offset;
    return std::make_pair(seconds, microsecond);
  }

private:
  bool at_end() const { return pos_ >= text_.size(); }

  bool literal(char c) {
    if (at_end() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }

  static bool is_digit(char c) { return c >= '0' && c <= '9'; }

  std::optional<int> digits(size_t count) {
    // `pos_` never passes the size, so the subtraction cannot wrap; it moves only when all the
    // digits are there.
    if (text_.size() - pos_ < count) return std::nullopt;
    int value = 0;
    for (size_t i = 0; i < count; ++i) {
      const char c = text_[pos_ + i];
      if (!is_digit(c)) return std::nullopt;
      value = value * 10 + (c - '0');
    }
    pos_ += count;
    return value;
  }

  /// One or more digits; the first six give the microseconds, the others are dropped.
  std::optional<int> fraction_microseconds() {
    int value = 0;
    size_t count = 0;
    while (!at_end() && is_digit(text_[pos_])) {
      if (count < 6) value = value * 10 + (text_[pos_] - '0');
      ++count;
      ++pos_;
    }
    if (count == 0) return std::nullopt;
    // Fills up to six places: ".25" is read as 25 and becomes 250000.
    for (size_t i = count; i < 6; ++i) value *= 10;
    return value;
  }

  std::optional<int> utc_offset_seconds() {
    int sign = 0;
    if (literal('+')) {
      sign = 1;
    } else if (literal('-')) {
      sign = -1;
    } else {
      return std::nullopt;
    }
    auto hours = digits(2);
    if (!hours || *hours > 23 || !literal(':')) return std::nullopt;
    auto minutes = digits(2);
    if (!minutes || *minutes > 59) return std::nullopt;
    // The sign covers the minutes too: "-05:30" gives -19800.
    return sign * (*hours * 3600 + *minutes * 60);
  }

  std::string_view text_;
  size_t pos_ = 0;
};

} // namespace

std::optional<std::string> utc_time_text(std::int64_t seconds, int microseconds) {
  std::int64_t days = seconds / kSecondsPerDay;
  std::int64_t rest = seconds % kSecondsPerDay;
  // Before 1970 the remainder is negative: -1 second gives day 0 and rest -1, corrected to day -1
  // and 86399, which is 1969-12-31T23:59:59.
  if (rest < 0) {
    rest += kSecondsPerDay;
    --days;
  }
  const CivilDate date = civil_from_days(days);
  // The text has room for four year digits only; the check also keeps the cast to int in range.
  if (date.year < 1 || date.year > 9999) return std::nullopt;
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(date.year), date.month, date.day,
                static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
  std::string out = text;
  // Zero microseconds leave the fraction out; 1500 is written as ".001500".
  if (microseconds != 0) {
    std::snprintf(text, sizeof text, ".%06d", microseconds);
    out += text;
  }
  return out + "Z";
}

std::optional<std::pair<std::int64_t, int>> read_iso_time(std::string_view text) { return IsoReader(text).read(); }

// Both calls fill the caller's own struct, where std::localtime would share one between threads.
// Their arguments come in opposite order.
std::tm local_time(std::time_t when) {
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &when);
#else
  localtime_r(&when, &local);
#endif
  return local;
}

} // namespace base
