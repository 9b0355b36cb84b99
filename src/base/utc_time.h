// Calendar times: the UTC time texts of the agent's wire forms (proleptic Gregorian calendar), the ISO 8601
// texts it reads, and the local time of a wall-clock second. Any thread.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace base {

/// "YYYY-MM-DDTHH:MM:SSZ" of a second since 1970 in UTC, with ".ffffff" before the "Z" when
/// `microseconds` (0 to 999999) is not 0; none outside the years 1 to 9999.
std::optional<std::string> utc_time_text(std::int64_t seconds, int microseconds);

/// Reads "YYYY-MM-DD", then optionally "T" or a blank and "HH", ":MM", ":SS", ".f..." (each only after
/// the one before; of a fraction of any length six digits count), then optionally an offset "+HH:MM" or
/// "-HH:MM" (without one, UTC). The seconds since 1970 in UTC and the microseconds; none when the text
/// is not of that form or names no date (month 13, February 30, year 0).
std::optional<std::pair<std::int64_t, int>> read_iso_time(std::string_view text);

/// The calendar fields of `when` in the system's local time zone.
std::tm local_time(std::time_t when);

} // namespace base
