// The status report and the command poll: the wire form of what the reporting loop sends to the status
// backend, the numbers it derives from the photobooth totals and the settings, and how it reads the poll's
// answer. Pure functions over their arguments; any thread.
#pragma once

#include "base/http_client.h"
#include "base/settings_section.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstddef>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace reporting {

/// The time-outs of the two exchanges of a cycle, for connecting and for each wait for data; each exchange
/// ends by twice its time-out (base::DEFAULT_DEADLINE_FACTOR), so a cycle's exchange by 40 seconds.
inline constexpr std::chrono::milliseconds STATUS_REPORT_TIMEOUT{15000};
inline constexpr std::chrono::milliseconds COMMAND_POLL_TIMEOUT{5000};
/// The most body bytes read of one answer of the status backend (report, poll, confirmation): a command
/// record or a short error text is far smaller.
inline constexpr std::size_t MAX_BACKEND_ANSWER_BYTES = 1024 * 1024;
/// The report interval when `report_interval_seconds` is no whole number or not above 0.
inline constexpr long long DEFAULT_REPORT_INTERVAL_SECONDS = 30;
/// The longest single wait on the stop event; longer intervals are waited in steps of this size.
inline constexpr long long MAX_WAIT_STEP_SECONDS = 24 * 3600;

/// A JSON request body in the form the status backend reads: members in insertion order, ", " between
/// members and ": " after each key, ASCII only (every character outside 0x20-0x7E as a lower-case \u
/// escape, characters above U+FFFF as surrogate pairs; \" \\ \n \r \t \b \f short), "/" unescaped,
/// integers in decimal, no line break at the end. Bytes that are not UTF-8 become U+FFFD, so one bad byte
/// never loses a report.
std::string json_request_body(const nlohmann::ordered_json& value);

/// The options of a request to the status backend: `timeout`, an answer of at most
/// MAX_BACKEND_ANSWER_BYTES, and https redirects only, since the body carries the API key and must never
/// travel in clear.
base::HttpRequestOptions backend_request(std::chrono::milliseconds timeout);

/// The four counts of a report, derived from the totals of this cycle and the baselines.
struct ReportCounts {
  long long total_print_jobs = 0;       ///< print total minus the reset baseline, at least 0
  long long print_jobs_since_start = 0; ///< print total minus the total at start, at least 0
  long long sessions_total = 0;         ///< the session total as read
  long long sessions_since_start = 0;   ///< session total minus the total at start, at least 0
};
ReportCounts derive_report_counts(long long current_total_prints, long long initial_print_count,
                                  long long last_reset_count, long long current_total_sessions,
                                  long long initial_session_count);

/// What the consumables check asks of the loop in one cycle.
enum class MaterialWarningStep {
  None,      ///< nothing to do
  Show,      ///< hand the warning dialog to the GUI thread, then set the flag
  ClearFlag, ///< the warning is switched off: clear the flag
};
/// The check: a threshold above 0 warns once the prints since the last acknowledged warning reach it and
/// no warning is pending; a threshold of 0 or less switches the warning off.
MaterialWarningStep material_warning_step(long long threshold, long long current_total_prints,
                                          long long last_check_print_count, bool warning_shown);

/// The first seven members of the report, in their order; the photobooth facts follow them.
nlohmann::ordered_json status_report_head(std::string_view computer_name, std::string_view network_status,
                                          std::string_view uptime, const ReportCounts& counts);

/// The seconds between two cycles from `report_interval_seconds`: a whole number above 0 as it is (one
/// too large to represent counts as the largest), anything else DEFAULT_REPORT_INTERVAL_SECONDS.
struct ReportInterval {
  long long seconds = DEFAULT_REPORT_INTERVAL_SECONDS;
  /// True when the setting held text that is no usable interval (the default was taken instead).
  bool fell_back = false;
};
ReportInterval report_interval(const base::SettingsSection& settings);

/// The command poll's address: the endpoint unchanged, then "?action=get_commands&computer_name=" and the
/// host name percent-encoded (letters, digits and "-._~" stay, so ordinary host names read as they are).
std::string command_poll_url(std::string_view server_url, std::string_view computer_name);

/// The poll answer's JSON value, or none when it means "no command" (null, false, 0, "", [] or {}).
/// A number beyond the double range arrives as a text holding the number as written. Throws
/// base::JsonTextError when the body is no JSON text or nests deeper than base::MAX_JSON_NESTING (a
/// UTF-8 byte-order mark is skipped).
std::optional<nlohmann::ordered_json> command_from_poll_body(std::string_view body);

/// `text` with every occurrence of `secret` replaced by "***" (the API key in a printed answer); `text`
/// unchanged when the secret is empty.
std::string redact(std::string text, std::string_view secret);

/// The local wall-clock time of `when` as "%H:%M:%S".
std::string local_clock_text(std::time_t when);

} // namespace reporting
