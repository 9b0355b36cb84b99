/*
 * Pins what status reporting derives from plain values: the JSON text of a report, its counters,
 * the report interval, the step of the material warning, the address of the command poll and the
 * reading of its answer. The tests call free functions with literal input, so they share no state
 * and need no server. In one of them two steps are chained: the derived counters go into the
 * report head, and the serialized head is compared as text.
 */
#include "reporting/status_report.h"

#include "base/json_text.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using Json = nlohmann::ordered_json;

TEST(StatusReport, RequestBodyIsAsciiWithSpacedSeparatorsInInsertionOrder) {
  Json body = Json::object();
  body["z_first"] = "Grüße 📶\u2009/\"\\\n\r\t\b\f\x01\x7f";
  body["count"] = -3;
  // This is 2^64 - 1, which neither a signed 64-bit integer nor a double can hold exactly, so a
  // detour through either would change the digits.
  body["big"] = 18446744073709551615ull;
  body["flag"] = false;
  body["none"] = nullptr;
  body["list"] = Json::array({1, "a", Json::object()});
  // The fraction must stay in the text: written as 1, it would read back as an integer.
  body["fraction"] = 1.0;
  EXPECT_EQ(reporting::json_request_body(body),
            R"({"z_first": "Gr\u00fc\u00dfe \ud83d\udcf6\u2009/\"\\\n\r\t\b\f\u0001\u007f", "count": -3, )"
            R"("big": 18446744073709551615, "flag": false, "none": null, "list": [1, "a", {}], "fraction": 1.0})");
  // The text is JSON that reads back to the same value.
  EXPECT_EQ(Json::parse(reporting::json_request_body(body)), body);
}

TEST(StatusReport, RequestBodyReplacesBytesThatAreNoUtf8) {
  // The literal is split after \xff because a hex escape swallows the hex digits that follow it,
  // and B is one. \xc3 opens a two-byte sequence that the end of the text cuts off, which gives
  // one replacement character; in the key, 0x80 may not follow 0xe0, so both bytes are replaced.
  Json body = {{"computer_name", std::string("A\xff"
                                             "B\xc3")},
               {"k\xe0\x80", 1}};
  EXPECT_EQ(reporting::json_request_body(body), R"({"computer_name": "A\ufffdB\ufffd", "k\ufffd\ufffd": 1})");
}

TEST(StatusReport, CountsAndHead) {
  // Differences are floored at zero: 120 - 125 gives 0 and 120 - 100 gives 20. The session total
  // of 7 passes through, while 7 - 9 becomes 0.
  reporting::ReportCounts counts = reporting::derive_report_counts(120, 100, 125, 7, 9);
  EXPECT_EQ(counts.total_print_jobs, 0) << "a reset baseline above the total";
  EXPECT_EQ(counts.print_jobs_since_start, 20);
  EXPECT_EQ(counts.sessions_total, 7);
  EXPECT_EQ(counts.sessions_since_start, 0);
  // The two print baselines now swap roles: 120 - 20 gives 100 and 120 - 130 is floored to 0.
  // Negative session counts still subtract normally: -2 - (-5) is 3.
  counts = reporting::derive_report_counts(120, 130, 20, -2, -5);
  EXPECT_EQ(counts.total_print_jobs, 100);
  EXPECT_EQ(counts.print_jobs_since_start, 0);
  EXPECT_EQ(counts.sessions_total, -2) << "reported without a floor";
  EXPECT_EQ(counts.sessions_since_start, 3);

  EXPECT_EQ(reporting::json_request_body(reporting::status_report_head("BOOTH", "net", "0:00:05", counts)),
            R"({"computer_name": "BOOTH", "network_status": "net", "uptime": "0:00:05", "total_print_jobs": 100, )"
            R"("print_jobs_since_start": 0, "sessions_total": -2, "sessions_since_start": 3})");
}

TEST(StatusReport, MaterialWarningStep) {
  using Step = reporting::MaterialWarningStep;
  struct Case {
    long long threshold, total, last_check;
    bool shown;
    Step step;
  };
  // The warning is due once total - last_check reaches the threshold: 109 - 100 is one short of
  // 10, 110 - 100 meets it. A total below the last check gives no step, and a threshold of zero or
  // less clears the flag whether or not it was set.
  for (const Case& c : std::vector<Case>{{10, 109, 100, false, Step::None},
                                         {10, 110, 100, false, Step::Show},
                                         {10, 500, 100, true, Step::None},
                                         {10, 50, 100, false, Step::None},
                                         {0, 500, 0, true, Step::ClearFlag},
                                         {-5, 500, 0, false, Step::ClearFlag}}) {
    EXPECT_EQ(reporting::material_warning_step(c.threshold, c.total, c.last_check, c.shown), c.step)
        << c.threshold << " " << c.total << " " << c.last_check << " " << c.shown;
  }
}

TEST(StatusReport, ReportInterval) {
  struct Case {
    const char* text;
    long long seconds;
    bool fell_back;
  };
  // Overflow is clamped, not rejected: the huge positive text becomes LLONG_MAX and counts as
  // valid. The huge negative one ends below 1, as -5 does, and so falls back to 30.
  for (const Case& c : std::vector<Case>{{"45", 45, false},
                                         {" 45 ", 45, false},
                                         {"+7", 7, false},
                                         {"0", 30, true},
                                         {"-5", 30, true},
                                         {"1.5", 30, true},
                                         {"word", 30, true},
                                         {"", 30, true},
                                         {"99999999999999999999999", LLONG_MAX, false},
                                         {"-99999999999999999999999", 30, true}}) {
    base::SettingsSection settings(base::SettingsSection::Entries{{"report_interval_seconds", c.text}});
    reporting::ReportInterval interval = reporting::report_interval(settings);
    EXPECT_EQ(interval.seconds, c.seconds) << "'" << c.text << "'";
    EXPECT_EQ(interval.fell_back, c.fell_back) << "'" << c.text << "'";
  }
  // A missing setting gives the same 30 seconds as a bad one, but without the fell_back mark, so a
  // caller can tell the two apart.
  EXPECT_EQ(reporting::report_interval(base::SettingsSection{}).seconds, 30) << "a missing setting";
  EXPECT_FALSE(reporting::report_interval(base::SettingsSection{}).fell_back);
}

TEST(StatusReport, CommandPollUrlAppendsToTheEndpointAsItIs) {
  EXPECT_EQ(reporting::command_poll_url("http://h/status.php", "BOOTH-01"),
            "http://h/status.php?action=get_commands&computer_name=BOOTH-01");
  // The endpoint is not parsed, so its own query does not change the appended "?action=". Only the
  // name is percent-encoded, byte by byte in UTF-8: ü becomes %C3%BC.
  EXPECT_EQ(reporting::command_poll_url("http://h/s?x=1", "Booth 7&ü"),
            "http://h/s?x=1?action=get_commands&computer_name=Booth%207%26%C3%BC");
}

TEST(StatusReport, PollAnswers) {
  // Empty or zero-like JSON values mean that no command is waiting. The last text also shows that
  // a byte-order mark and surrounding blanks are skipped before parsing.
  for (const char* none : {"null", "false", "0", "0.0", "\"\"", "[]", "{}", "\xef\xbb\xbf {} "}) {
    EXPECT_FALSE(reporting::command_from_poll_body(none).has_value()) << none;
  }
  for (const char* some : {R"({"command": "x"})", "[1, \"a\", null]", "\" \"", "true", "-1"}) {
    ASSERT_TRUE(reporting::command_from_poll_body(some).has_value()) << some;
    EXPECT_EQ(*reporting::command_from_poll_body(some), Json::parse(some));
  }
  // The brackets are balanced, so it is the nesting depth alone that makes this text fail.
  const std::string deep = R"({"command": "x", "param": )" + std::string(25000, '[') + std::string(25000, ']') + "}";
  // The list needs a single element type, hence c_str() on the one std::string among literals.
  for (std::string broken : {"", "<html></html>", "{\"command\":", "{} {}", deep.c_str()}) {
    EXPECT_THROW(reporting::command_from_poll_body(broken), base::JsonTextError) << broken.substr(0, 40);
  }
  // A number beyond the double range keeps the command: it arrives as the number's text.
  EXPECT_EQ(
      *reporting::command_from_poll_body(R"({"command": "reset_counters", "param": {"material_threshold": 1e400}})"),
      Json::parse(R"({"command": "reset_counters", "param": {"material_threshold": "1e400"}})"));
}

TEST(StatusReport, RedactHidesEveryOccurrenceOfTheKey) {
  // Two keys in a row give six asterisks: each match is replaced separately, and neighbours are
  // not merged.
  EXPECT_EQ(reporting::redact(R"({"api_key": "k3y", "echo": "k3yk3y"})", "k3y"),
            R"({"api_key": "***", "echo": "******"})");
  EXPECT_EQ(reporting::redact("nothing", ""), "nothing");
}

} // namespace
