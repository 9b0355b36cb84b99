/*
 * Turns one cycle's totals, baselines and settings into what the status backend is sent, and reads
 * the backend's answer to the command poll. The counts go from derive_report_counts into
 * status_report_head, whose ordered object json_request_body then serializes by hand: write_value
 * recurses over the tree, and write_string reads each text code point by code point, so the output
 * is ASCII whatever bytes went in. The functions share no state. The warning flag and the
 * baselines belong to the caller, which passes them in and acts on the step or counts it gets
 * back.
 */
#include "reporting/status_report.h"

#include "base/http_client.h"
#include "base/json_text.h"
#include "base/json_truth.h"
#include "base/text.h"
#include "base/utc_time.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>

namespace reporting {

namespace {

// The next code point of `text` at `pos`, advancing `pos`; a byte that starts no valid sequence (overlong,
// surrogate, beyond U+10FFFF or cut short) gives U+FFFD and is skipped alone.
char32_t next_code_point(std::string_view text, std::size_t& pos) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(pos);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  // `length` stays 0 for the lead bytes 0x80-0xC1 and 0xF5-0xFF, which begin no sequence. `min` is
  // the smallest code point that needs the chosen length; the check after the loop uses it to
  // reject overlong forms.
  std::size_t length = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, cp = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, cp = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, cp = lead & 0x07, min = 0x10000;
  }
  if (length == 0 || pos + length > text.size()) {
    ++pos;
    return 0xFFFD;
  }
  // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
  for (std::size_t i = 1; i < length; ++i) {
    unsigned char c = byte(pos + i);
    if ((c & 0xC0) != 0x80) {
      // Only the lead byte is given up, so the byte that broke the sequence is read again on its
      // own: C3 41 gives U+FFFD, then "A".
      ++pos;
      return 0xFFFD;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    return 0xFFFD;
  }
  pos += length;
  return cp;
}

void append_escape(std::string& out, unsigned value) {
  // An escape is six characters plus the terminator. Callers split code points above U+FFFF first,
  // so `value` always fits four hex digits.
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "\\u%04x", value);
  out += buffer;
}

void write_string(std::string& out, std::string_view text) {
  out += '"';
  std::size_t pos = 0;
  while (pos < text.size()) {
    char32_t cp = next_code_point(text, pos);
    switch (cp) {
    case '"':
      out += "\\\"";
      // `continue` belongs to the while loop: it skips the general output below the switch, which
      // would write the character a second time.
      continue;
    case '\\':
      out += "\\\\";
      continue;
    case '\n':
      out += "\\n";
      continue;
    case '\r':
      out += "\\r";
      continue;
    case '\t':
      out += "\\t";
      continue;
    case '\b':
      out += "\\b";
      continue;
    case '\f':
      out += "\\f";
      continue;
    default:
      break;
    }
    if (cp >= 0x20 && cp <= 0x7E) {
      out += static_cast<char>(cp);
    } else if (cp < 0x10000) {
      append_escape(out, static_cast<unsigned>(cp));
    } else {
      // Splits the 20 bits above 0x10000 into two surrogates: U+1F600 leaves 0xF600, whose upper
      // ten bits 0x3D give d83d and lower ten bits 0x200 give de00.
      char32_t v = cp - 0x10000;
      append_escape(out, static_cast<unsigned>(0xD800 + (v >> 10)));
      append_escape(out, static_cast<unsigned>(0xDC00 + (v & 0x3FF)));
    }
  }
  out += '"';
}

void write_value(std::string& out, const nlohmann::ordered_json& value) {
  using Type = nlohmann::ordered_json::value_t;
  switch (value.type()) {
  case Type::object: {
    out += '{';
    bool first = true;
    for (const auto& [key, member] : value.items()) {
      if (!first) out += ", ";
      first = false;
      write_string(out, key);
      out += ": ";
      write_value(out, member);
    }
    out += '}';
    return;
  }
  case Type::array: {
    out += '[';
    bool first = true;
    for (const auto& item : value) {
      if (!first) out += ", ";
      first = false;
      write_value(out, item);
    }
    out += ']';
    return;
  }
  case Type::string:
    write_string(out, value.get_ref<const std::string&>());
    return;
  case Type::boolean:
    out += value.get<bool>() ? "true" : "false";
    return;
  case Type::number_integer:
    out += std::to_string(value.get<std::int64_t>());
    return;
  // Kept apart from the signed case, since a value above the int64 range would turn negative
  // there.
  case Type::number_unsigned:
    out += std::to_string(value.get<std::uint64_t>());
    return;
  // Infinity and NaN have no JSON form; dump() writes them as null.
  case Type::number_float:
    // The shortest text that reads back the same; nlohmann writes it as "1.0" for whole values.
    out += value.dump();
    return;
  case Type::null:
  // Binary and discarded values have no JSON text either; null keeps the surrounding document well
  // formed.
  case Type::binary:
  case Type::discarded:
    out += "null";
    return;
  }
}

} // namespace

std::string json_request_body(const nlohmann::ordered_json& value) {
  std::string out;
  write_value(out, value);
  return out;
}

base::HttpRequestOptions backend_request(std::chrono::milliseconds timeout) {
  base::HttpRequestOptions options;
  options.timeout = timeout;
  options.https_redirects_only = true;
  options.max_body_bytes = MAX_BACKEND_ANSWER_BYTES;
  return options;
}

ReportCounts derive_report_counts(long long current_total_prints, long long initial_print_count,
                                  long long last_reset_count, long long current_total_sessions,
                                  long long initial_session_count) {
  ReportCounts counts;
  // With a total of 120, a reset baseline of 100 and 110 at start, the report says 20 and 10. A
  // total that fell below a baseline reports 0 instead of a negative count.
  counts.total_print_jobs = std::max(0LL, current_total_prints - last_reset_count);
  counts.print_jobs_since_start = std::max(0LL, current_total_prints - initial_print_count);
  counts.sessions_total = current_total_sessions;
  counts.sessions_since_start = std::max(0LL, current_total_sessions - initial_session_count);
  return counts;
}

MaterialWarningStep material_warning_step(long long threshold, long long current_total_prints,
                                          long long last_check_print_count, bool warning_shown) {
  // Comes back in every cycle while the warning is off, whether or not the flag is set, so
  // clearing it must be harmless to repeat.
  if (threshold <= 0) return MaterialWarningStep::ClearFlag;
  // No floor: a baseline above the total (a replaced counters file) gives a negative difference.
  long long prints_since_last_check = current_total_prints - last_check_print_count;
  // With a threshold of 500 and a baseline of 1000, a total of 1499 gives None and 1500 gives
  // Show. Later cycles give None as long as the caller keeps `warning_shown` set.
  if (prints_since_last_check >= threshold && !warning_shown) return MaterialWarningStep::Show;
  return MaterialWarningStep::None;
}

nlohmann::ordered_json status_report_head(std::string_view computer_name, std::string_view network_status,
                                          std::string_view uptime, const ReportCounts& counts) {
  // The order of these assignments is the order of the members on the wire.
  nlohmann::ordered_json report = nlohmann::ordered_json::object();
  report["computer_name"] = std::string(computer_name);
  report["network_status"] = std::string(network_status);
  report["uptime"] = std::string(uptime);
  report["total_print_jobs"] = counts.total_print_jobs;
  report["print_jobs_since_start"] = counts.print_jobs_since_start;
  report["sessions_total"] = counts.sessions_total;
  report["sessions_since_start"] = counts.sessions_since_start;
  return report;
}

ReportInterval report_interval(const base::SettingsSection& settings) {
  std::string text = settings.get("report_interval_seconds", "30");
  if (std::optional<long long> value = base::parse_whole_number(text)) {
    // Zero and negative numbers parse well but are no usable interval, so they take the default
    // and say so.
    if (*value > 0) return {*value, false};
    return {DEFAULT_REPORT_INTERVAL_SECONDS, true};
  }
  // A positive number too long for 64 bits is still a number of seconds: it saturates.
  std::string trimmed = base::trim(text);
  std::string_view digits = trimmed;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  // Only digits may remain after one plus sign: "+99999999999999999999" saturates, while the same
  // number with a minus falls back to the default. Text made of zeros alone is no positive number
  // and falls back too.
  if (!digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
      digits.find_first_not_of('0') != std::string_view::npos) {
    return {LLONG_MAX, false};
  }
  return {DEFAULT_REPORT_INTERVAL_SECONDS, true};
}

std::string command_poll_url(std::string_view server_url, std::string_view computer_name) {
  // The query begins with its own "?", so `server_url` must come without one.
  return std::string(server_url) +
         "?action=get_commands&computer_name=" + base::percent_encode_path_segment(computer_name);
}

std::optional<nlohmann::ordered_json> command_from_poll_body(std::string_view body) {
  // One huge number must not void the whole command: it reaches the parameter rules as its text.
  nlohmann::ordered_json value = base::parse_json_text(body, {.huge_numbers_as_text = true});
  if (!base::json_truthy(value)) return std::nullopt;
  return value;
}

std::string redact(std::string text, std::string_view secret) {
  return base::replace_all(std::move(text), secret, "***");
}

std::string local_clock_text(std::time_t when) {
  const std::tm local = base::local_time(when);
  char buffer[16];
  std::strftime(buffer, sizeof buffer, "%H:%M:%S", &local);
  return buffer;
}

} // namespace reporting
