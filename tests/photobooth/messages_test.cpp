/*
 * Checks the path of a photobooth message: building its JSON body, posting it to the booth, then
 * polling a status address until the message is confirmed, given up or stopped. The conversions
 * are tested with tables of JSON values, while posting and polling run over real HTTP against a
 * loopback server that gives scripted answers and records the requests. Helpers in the two
 * fixtures capture standard output around the call, because the printed line is part of the
 * expected result. The polling tests share a stop event and shortened intervals; those that pass
 * empty settings run with the real two-second wait.
 */
#include "photobooth/messages.h"

#include "base/unicode.h"
#include "fakes/loopback_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using fakes::ScriptedAnswer;
using json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// Counts pieces, not bytes: 3999 times "ü" is 3999 characters but 7998 bytes in UTF-8, a
// difference the length test depends on.
std::string repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(PhotoboothMessage, BodyMembersTextCutAndFallBack) {
  // The duration goes in as text and the flag as the number 1, yet the body must hold the number 7
  // and a JSON true. Comparing the dump also fixes the member order, which ordered_json keeps as
  // inserted.
  json body = photobooth::photobooth_message_body("m-1", "Hallo {0} [exit]", "7", 1, "Message from Server");
  EXPECT_EQ(body.dump(),
            R"({"message_id":"m-1","text":"Hallo {0} [exit]","duration_seconds":7,"include_contact_info":true})");

  struct Case {
    json text;
    std::string sent;
  };
  // 3999 + 1 + 1 characters. The emoji is character 4000 and takes four bytes in UTF-8 or two
  // units in UTF-16, so a limit counted in either of those would cut too early or through its
  // middle.
  const std::string long_text = repeat("ü", 3999) + "😀" + "x";
  const std::vector<Case> cases = {
      {long_text, repeat("ü", 3999) + "😀"}, // 4001 characters: the first 4000, never half a character
      {repeat("a", 4000), repeat("a", 4000)},
      {"", "Message from Server"},
      {nullptr, "Message from Server"},
      {42, "Message from Server"},
      {"   ", "   "}, // blanks only go as they are
  };
  for (const Case& c : cases) {
    json sent = photobooth::photobooth_message_body("id", c.text, 0, false, "Message from Server");
    EXPECT_EQ(sent["text"], c.sent) << c.text.dump().substr(0, 40);
    EXPECT_LE(base::code_point_count(sent["text"].get<std::string>()), 4000u);
  }
}

TEST(PhotoboothMessage, DurationConversion) {
  struct Case {
    json value;
    long long seconds;
  };
  // Numbers are cut towards zero (3.9 gives 3), but text must be a whole number once blanks are
  // trimmed, so "3.9" gives 0. Negative values give 0 too, and so do values too large for long
  // long: they are not clamped to the maximum.
  for (const Case& c : std::vector<Case>{{"7", 7},
                                         {" +12 ", 12},
                                         {3.9, 3},
                                         {"3.9", 0},
                                         {"abc", 0},
                                         {-5, 0},
                                         {-3.9, 0},
                                         {true, 1},
                                         {nullptr, 0},
                                         {json::array({5}), 0},
                                         {1e300, 0},
                                         {"99999999999999999999", 0}}) {
    EXPECT_EQ(photobooth::message_duration_seconds(c.value), c.seconds) << c.value.dump();
  }
}

TEST(PhotoboothMessage, AcknowledgementLabel) {
  struct Case {
    json text;
    std::string label;
  };
  // The label is the first line that has more than blanks, trimmed at both ends. In the second
  // case two empty lines are skipped and the carriage return is dropped; U+2028 ends a line just
  // as a newline does. A number is not turned into text but gives the default label.
  for (const Case& c : std::vector<Case>{{"  First line  \nSecond", "First line"},
                                         {"\n\n  Later start\r\nmore", "Later start"},
                                         {"one\u2028two", "one"},
                                         {" \t\n ", "Message from Server"},
                                         {"", "Message from Server"},
                                         {7, "Message from Server"}}) {
    EXPECT_EQ(photobooth::acknowledgement_label(c.text, "Message from Server"), c.label) << c.text.dump();
  }
}

class ForwardTest : public ::testing::Test {
protected:
  // GoogleTest builds a new fixture for each test, so the request counts below start from zero.
  fakes::LoopbackServer booth;

  std::pair<bool, std::string> forward(const std::string& base_url) {
    // GoogleTest allows one stdout capture at a time, so each capture has to be closed by
    // GetCapturedStdout before the next begins.
    testing::internal::CaptureStdout();
    bool accepted = photobooth::forward_message_to_photobooth(
        base_url, photobooth::photobooth_message_body("m-7", "Hi", 3, false, "-"), {});
    return {accepted, testing::internal::GetCapturedStdout()};
  }
};

TEST_F(ForwardTest, OnlyTwoHundredCountsAsAccepted) {
  struct Case {
    ScriptedAnswer answer;
    bool accepted;
    std::string printed;
  };
  // 201 is a success code in HTTP, but here it is a rejection like 500. The rejection line repeats
  // the status and the answer's body.
  const std::vector<Case> cases = {
      {ScriptedAnswer::json("{}"), true, "Nachricht m-7 an Fotobox-Software übermittelt.\n"},
      {ScriptedAnswer::json("{}", 201), false, "Fotobox-Software hat die Nachricht abgelehnt (HTTP 201): {}\n"},
      {ScriptedAnswer::text("queue full", 500), false,
       "Fotobox-Software hat die Nachricht abgelehnt (HTTP 500): queue full\n"},
  };
  for (const Case& c : cases) {
    // The same path is scripted anew in each round, so the next post meets this case's answer.
    booth.answer("POST", "/api/system/messages", c.answer);
    EXPECT_EQ(forward(booth.base_url()), (std::pair<bool, std::string>{c.accepted, c.printed}));
  }
  auto requests = booth.requests();
  // An assertion that ends the test, because requests[0] below would be out of range on an empty
  // list.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].body, R"({"message_id":"m-7","text":"Hi","duration_seconds":3,"include_contact_info":false})");
  EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
  EXPECT_FALSE(requests[0].header("Cookie"));
}

TEST_F(ForwardTest, TransportFailuresPrintTheirLine) {
  // A port that refuses the connection and an empty base address must both end in false and a
  // printed line, not in an exception reaching the caller.
  for (const std::string& base : {"http://127.0.0.1:" + std::to_string(fakes::refused_port()), std::string()}) {
    auto [accepted, printed] = forward(base);
    EXPECT_FALSE(accepted);
    // rfind with position 0 can match only at the very start, which makes it a prefix test; the
    // error detail that follows is left open.
    EXPECT_EQ(printed.rfind("Fehler beim Weiterleiten der Nachricht an die Fotobox-Software: ", 0), 0u) << printed;
  }
}

// A photobooth interface whose status answers follow a script, one answer per poll; the last one repeats.
class WatchTest : public ::testing::Test {
protected:
  fakes::LoopbackServer booth;
  base::StopEvent stop;
  // Five milliseconds between polls keeps the tests with many polls short. A test may change this
  // copy freely, since it belongs to its own fixture object.
  photobooth::MessageWatchSettings fast{.poll_interval = 5ms, .request_timeout = 2s};

  void script(const std::string& id, std::vector<ScriptedAnswer> answers) {
    // The counter sits behind a shared_ptr so that copies of the handler advance the same count,
    // and it is atomic because requests are served while the test thread is blocked in the watch.
    auto next = std::make_shared<std::atomic<size_t>>(0);
    booth.answer("GET", "/api/system/messages/" + id, [answers, next](const fakes::RecordedRequest&) {
      size_t index = next->fetch_add(1);
      // The index is held at the last answer: with two answers, polls one to three get indices 0,
      // 1 and 1. The list must not be empty, or size() - 1 would wrap around.
      return answers[std::min(index, answers.size() - 1)];
    });
  }
  std::pair<photobooth::MessageWatchEnd, std::string> watch(const std::string& id,
                                                            photobooth::MessageWatchSettings settings) {
    testing::internal::CaptureStdout();
    // The label is fixed while the id varies, so the expected lines show which of the two a
    // message prints: the confirmation names the label, the not-found line the id.
    auto end = photobooth::watch_message_acknowledgement(photobooth::message_status_url(booth.base_url(), id), id,
                                                         "Label", stop, {}, settings);
    return {end, testing::internal::GetCapturedStdout()};
  }
  static ScriptedAnswer not_found() { return ScriptedAnswer::text("", 404); }
  // The value is pasted in as raw JSON, so ack("true") sends a boolean and ack("\"true\"") sends a
  // string.
  static ScriptedAnswer ack(const std::string& value) {
    return ScriptedAnswer::json(R"({"acknowledged":)" + value + "}");
  }
};

TEST_F(WatchTest, ANotFoundRunIsBrokenByAnyOtherAnswer) {
  // Four 404s, a pending answer, four more 404s: never five in a row, so the confirmation is reached.
  std::vector<ScriptedAnswer> answers(4, not_found());
  answers.push_back(ack("false"));
  answers.insert(answers.end(), 4, not_found());
  answers.push_back(ack("true"));
  script("m-1", answers);
  EXPECT_EQ(watch("m-1", fast), std::make_pair(photobooth::MessageWatchEnd::Acknowledged,
                                               std::string("Nachricht 'Label' in der Fotobox bestätigt.\n")));
  // 4 + 1 + 4 + 1 polls: the watch asks no more once it is confirmed.
  EXPECT_EQ(booth.requests().size(), 10u);
}

TEST_F(WatchTest, FiveNotFoundInARowFallBack) {
  // The single 404 would repeat without end, so the count of five shows where the watch gives up.
  // The 404s before that print nothing of their own.
  script("m-2", {not_found()});
  EXPECT_EQ(
      watch("m-2", fast),
      std::make_pair(photobooth::MessageWatchEnd::FallBack,
                     std::string("Nachricht m-2 nicht im Photobooth-Backend gefunden. Fallback wird verwendet.\n")));
  EXPECT_EQ(booth.requests().size(), 5u);
}

TEST_F(WatchTest, OnlyTheLiteralTrueConfirms) {
  // A string, a number, a body that is not JSON, an array and an object without the member all
  // leave the watch running; the sixth answer is the first to hold the boolean.
  script("m-3", {ack("\"true\""), ack("1"), ScriptedAnswer::text("not json"), ScriptedAnswer::json("[true]"),
                 ScriptedAnswer::json(R"({"status":"shown"})"), ack("true")});
  EXPECT_EQ(watch("m-3", fast).first, photobooth::MessageWatchEnd::Acknowledged);
  EXPECT_EQ(booth.requests().size(), 6u);
}

TEST_F(WatchTest, FiveFailedPollsInAllFallBack) {
  // Failures are counted over the whole watch; answers in between do not reset the count, but a failure
  // does reset the not-found run.
  script("m-4", {ScriptedAnswer::text("", 500), ack("false"), ScriptedAnswer::text("", 503), not_found(), not_found(),
                 not_found(), not_found(), ScriptedAnswer::text("", 400), not_found(), ScriptedAnswer::text("", 500),
                 ScriptedAnswer::text("", 500)});
  auto [end, printed] = watch("m-4", fast);
  EXPECT_EQ(end, photobooth::MessageWatchEnd::FallBack);
  EXPECT_EQ(booth.requests().size(), 11u);
  const std::string line = "Fehler beim Abfragen des Nachrichtenstatus: HTTP 500 Server Error";
  EXPECT_EQ(printed.rfind(line, 0), 0u) << printed;
  EXPECT_NE(printed.find("for url: " + booth.url("/api/system/messages/m-4")), std::string::npos) << printed;
  EXPECT_EQ(printed.find("nicht im Photobooth-Backend gefunden"), std::string::npos) << printed;
}

TEST_F(WatchTest, AStalledInterfaceCountsAsFailedPolls) {
  ScriptedAnswer stall = ack("true");
  stall.delay = 3s;
  script("m-5", {stall, stall, ack("true")});
  // Far below the three-second delay, so the first two polls time out and only the third gets its
  // answer.
  fast.request_timeout = 200ms;
  auto [end, printed] = watch("m-5", fast);
  EXPECT_EQ(end, photobooth::MessageWatchEnd::Acknowledged);
  EXPECT_EQ(booth.requests().size(), 3u);
  EXPECT_EQ(printed.rfind("Fehler beim Abfragen des Nachrichtenstatus: ", 0), 0u) << printed;
  // The leading newline makes this find a second failure line, since the first one stands at the
  // very start of the output.
  EXPECT_NE(printed.find("\nFehler beim Abfragen des Nachrichtenstatus: "), std::string::npos) << printed;
}

TEST_F(WatchTest, UnreachableInterfaceFallsBackAfterFiveFailures) {
  // The capture is done by hand here because watch() builds its address from the running loopback
  // server.
  testing::internal::CaptureStdout();
  auto end = photobooth::watch_message_acknowledgement(
      "http://127.0.0.1:" + std::to_string(fakes::refused_port()) + "/api/system/messages/x", "x", "L", stop, {}, fast);
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(end, photobooth::MessageWatchEnd::FallBack);
  size_t lines = 0;
  // Searching on from at + 1 moves past the match just found; the loop counts one line for each
  // failed poll.
  for (size_t at = printed.find("Fehler beim Abfragen"); at != std::string::npos;
       at = printed.find("Fehler beim Abfragen", at + 1)) {
    ++lines;
  }
  EXPECT_EQ(lines, 5u);
}

TEST_F(WatchTest, TheIdTravelsAsOneEncodedSegmentWithoutCookies) {
  // Left as they are, the slash would split the path, "?" would start a query and "#" a fragment.
  // "ü" is encoded as its two UTF-8 bytes, %C3%BC.
  const std::string id = "a b/ü?#";
  // The answer is registered under the plain id, while the recorded target below shows the encoded
  // form that was sent.
  booth.answer("GET", "/api/system/messages/" + id, ack("true"));
  EXPECT_EQ(photobooth::message_status_url("http://h", id), "http://h/api/system/messages/a%20b%2F%C3%BC%3F%23");
  EXPECT_EQ(watch(id, fast).first, photobooth::MessageWatchEnd::Acknowledged);
  auto requests = booth.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/api/system/messages/a%20b%2F%C3%BC%3F%23");
  EXPECT_FALSE(requests[0].header("Cookie"));
}

TEST_F(WatchTest, AStopEndsTheWatchWithoutFallBack) {
  // Already set: no request at all.
  stop.set();
  EXPECT_EQ(watch("m-6", fast), std::make_pair(photobooth::MessageWatchEnd::Stopped, std::string()));
  EXPECT_TRUE(booth.requests().empty());
  // Without this the second watch would end before its first request, as the first one did.
  stop.clear();

  // Set during the real two-second wait: the watch ends at once, after one poll.
  script("m-6", {ack("false")});
  std::thread setter([this] {
    // Waiting for the first request and then a little longer puts the stop inside the pause
    // between polls, not in front of the first poll.
    booth.wait_for_requests(1, 5s);
    std::this_thread::sleep_for(100ms);
    stop.set();
  });
  const auto started = std::chrono::steady_clock::now();
  auto [end, printed] = watch("m-6", {});
  const auto took = std::chrono::steady_clock::now() - started;
  // Joined before the checks, because the thread uses fixture members and destroying a joinable
  // std::thread ends the program.
  setter.join();
  EXPECT_EQ(end, photobooth::MessageWatchEnd::Stopped);
  EXPECT_EQ(printed, "");
  EXPECT_EQ(booth.requests().size(), 1u);
  // Below the two-second interval, so the stop must have cut the pause short.
  EXPECT_LT(took, 1500ms);
}

TEST_F(WatchTest, PollsEveryTwoSecondsInRealTime) {
  script("m-7", {ack("false"), ack("true")});
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(watch("m-7", {}).first, photobooth::MessageWatchEnd::Acknowledged);
  const auto took = std::chrono::steady_clock::now() - started;
  // Two polls with one pause between them take about two seconds. The lower bound leaves 50 ms for
  // timer tolerance; the upper one rules out a second pause, such as one before the first poll.
  EXPECT_GE(took, 1950ms);
  EXPECT_LT(took, 3500ms);
}

} // namespace
