/*
 * Formats an uptime and works out print and session counts from running totals and their starting
 * values. The functions keep no state, so each result depends only on the arguments passed in.
 */
#include "reporting/status_refresh.h"

#include "base/text.h"

#include <algorithm>
#include <cstdio>

namespace reporting {

std::string uptime_text(std::int64_t seconds) {
  constexpr std::int64_t kDay = 24 * 3600;
  // Floor division, so the remainder always lies within one day.
  std::int64_t days = seconds / kDay;
  // C++ division cuts toward zero, so negative input needs this step: -1 second gives day -1 and
  // rest 86399, shown as "-1 day, 23:59:59".
  if (seconds % kDay < 0) --days;
  std::int64_t rest = seconds - days * kDay;
  char clock[32];
  std::snprintf(clock, sizeof clock, "%lld:%02lld:%02lld", static_cast<long long>(rest / 3600),
                static_cast<long long>(rest % 3600 / 60), static_cast<long long>(rest % 60));
  if (days == 0) return clock;
  std::string unit = (days == 1 || days == -1) ? " day, " : " days, ";
  return std::to_string(days) + unit + clock;
}

long long whole_number_setting(const base::SettingsSection& settings, std::string_view key) {
  // A missing key and a text that does not parse both end as 0.
  return base::parse_whole_number(settings.get(key, "0")).value_or(0);
}

DynamicInfo derive_counts(std::string network_status, long long print_total, long long session_total,
                          long long initial_print_count, long long initial_session_count, long long reset_baseline) {
  DynamicInfo info;
  info.network_status = std::move(network_status);
  // Clamped because a total can lie below its starting value: 5 prints against 8 gives 0, not -3.
  info.prints_since_start = std::max(0LL, print_total - initial_print_count);
  info.persistent_display_count = std::max(0LL, print_total - reset_baseline);
  info.total_sessions = session_total;
  info.sessions_since_start = std::max(0LL, session_total - initial_session_count);
  return info;
}

} // namespace reporting
