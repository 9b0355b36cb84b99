#include "network/speed_test.h"

#include "fakes/loopback_server.h"

#include <gtest/gtest.h>

#include <set>

namespace network {
namespace {

using namespace std::chrono_literals;

// The body is 1 MiB, or 8,388,608 bits, and a megabit is 1,000,000 bits: over 4 s that makes
// 2.097152 Mbit/s. A time of 0 is raised to 0.001 s, which gives 8388.608 and avoids dividing by
// zero.
TEST(UploadSpeed, IsTheTestBodyOverTheWholeExchange) {
  EXPECT_DOUBLE_EQ(upload_speed_mbps(4.0), 2.097152);
  EXPECT_DOUBLE_EQ(upload_speed_mbps(0.5), 16.777216);
  // An answer within the clock's resolution counts as one millisecond.
  EXPECT_DOUBLE_EQ(upload_speed_mbps(0.0), 8388.608);
}

TEST(UploadUrlRefusal, OnlyHttpAndHttpsAreRefusedNever) {
  // The scheme is compared without regard to case. A URL with no scheme, even a blank one, passes
  // this check; the run itself reports it later, as the "   " case further down shows.
  for (const char* url : {"http://x/up", "HTTPS://x/up", "Http://x", "", "   ", "x/up", "127.0.0.1:80/up"}) {
    EXPECT_FALSE(upload_url_refusal(url)) << url;
  }
  for (const char* url : {"ftp://x/up", "file:///etc/passwd", "gopher://x", "javascript:alert(1)"}) {
    auto refusal = upload_url_refusal(url);
    ASSERT_TRUE(refusal) << url;
    EXPECT_NE(refusal->find("http:// or https://"), std::string::npos) << *refusal;
  }
}

TEST(SpeedTestVerdict, TheThresholdItselfCountsAsFast) {
  EXPECT_EQ(speed_test_verdict(true, 2.0, 2.0), SpeedTestVerdict::Fast);
  EXPECT_EQ(speed_test_verdict(true, 1.999, 2.0), SpeedTestVerdict::Slow);
  // Success is looked at before speed: 50.0 is far above the threshold and still gives Error.
  EXPECT_EQ(speed_test_verdict(false, 50.0, 2.0), SpeedTestVerdict::Error);
  EXPECT_EQ(speed_test_verdict_look(SpeedTestVerdict::Fast).tone, "success");
  EXPECT_EQ(speed_test_verdict_look(SpeedTestVerdict::Slow).tone, "danger");
  EXPECT_FALSE(speed_test_verdict_look(SpeedTestVerdict::Error).shows_metrics);
}

TEST(SpeedTestResultRecord, FailuresCarryNoSpeedAndSuccessesNoError) {
  SpeedTestResult ok = make_speed_test_result({true, 12.5, std::nullopt}, 1700000000.25);
  EXPECT_TRUE(ok.success);
  EXPECT_DOUBLE_EQ(ok.speed_mbps, 12.5);
  EXPECT_DOUBLE_EQ(ok.timestamp, 1700000000.25);
  EXPECT_EQ(ok.error, "");
  // The outcome handed in carries 3.0 on purpose: the record must drop the speed of a failed test
  // and store 0.0.
  SpeedTestResult failed = make_speed_test_result({false, 3.0, "boom"}, 1.0);
  EXPECT_FALSE(failed.success);
  EXPECT_DOUBLE_EQ(failed.speed_mbps, 0.0);
  EXPECT_EQ(failed.error, "boom");
}

class UploadSpeedTestServer : public ::testing::Test {
protected:
  fakes::LoopbackServer server;
};

TEST_F(UploadSpeedTestServer, PostsOneMebibyteOfFreshRandomBytes) {
  server.answer("POST", "/upload", fakes::ScriptedAnswer::text("ok"));
  SpeedTestOutcome first = run_upload_speed_test(server.url("/upload"), {});
  SpeedTestOutcome second = run_upload_speed_test(server.url("/upload"), {});
  ASSERT_TRUE(first.success) << first.error.value_or("");
  // Success and error exclude each other, so a caller can test either one.
  EXPECT_FALSE(first.error);
  EXPECT_GT(first.speed_mbps, 0.0);
  EXPECT_TRUE(second.success);

  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].body.size(), SPEED_TEST_PAYLOAD_BYTES);
  EXPECT_EQ(requests[1].body.size(), SPEED_TEST_PAYLOAD_BYTES);
  EXPECT_NE(requests[0].body, requests[1].body) << "a new body for every test";
  // Random bytes, not a pattern: nearly every byte value occurs.
  EXPECT_GT(std::set<char>(requests[0].body.begin(), requests[0].body.end()).size(), 250u);
  // Raw bytes: no form content type.
  EXPECT_NE(requests[0].header("Content-Type").value_or(""), "application/x-www-form-urlencoded");
}

TEST_F(UploadSpeedTestServer, TheTimeCoversTheWholeExchange) {
  // 400 ms until the answer: at most 8,388,608 bits / 0.4 s.
  server.answer("POST", "/slow", fakes::ScriptedAnswer{200, "ok", "text/plain", {}, 400ms});
  // The upper bound is 8.388608 / 0.4, about 20.97 Mbit/s; a clock stopped once the body was sent
  // would report far more. The lower bound, about 1.68, allows a slow machine up to 5 s.
  SpeedTestOutcome outcome = run_upload_speed_test(server.url("/slow"), {});
  ASSERT_TRUE(outcome.success);
  EXPECT_LE(outcome.speed_mbps, upload_speed_mbps(0.4));
  EXPECT_GT(outcome.speed_mbps, upload_speed_mbps(5.0));
}

TEST_F(UploadSpeedTestServer, RedirectsAreFollowed) {
  // Status 307 makes the client repeat the POST with its body. That matters because /new is
  // scripted for POST alone.
  server.answer("POST", "/old", fakes::ScriptedAnswer::redirect(307, server.url("/new")));
  server.answer("POST", "/new", fakes::ScriptedAnswer::text("ok"));
  EXPECT_TRUE(run_upload_speed_test(server.url("/old"), {}).success);
}

TEST_F(UploadSpeedTestServer, TheWholeAnswerIsReadHoweverLongAndATrickleEndsAtTheTimeOut) {
  server.answer("POST", "/large", fakes::ScriptedAnswer::text(std::string(2 * 1024 * 1024, 'a')));
  SpeedTestOutcome large = run_upload_speed_test(server.url("/large"), {});
  EXPECT_TRUE(large.success) << large.error.value_or("");
  EXPECT_GT(large.speed_mbps, 0.0);

  fakes::ScriptedAnswer trickle = fakes::ScriptedAnswer::text("ok");
  trickle.trickle = 400ms;
  server.answer("POST", "/trickle", trickle);
  const auto start = std::chrono::steady_clock::now();
  SpeedTestOutcome trickled = run_upload_speed_test(server.url("/trickle"), {}, 1s);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 6s) << "it ended";
  EXPECT_FALSE(trickled.success);
  // The deadline ends it; on a loaded machine a pause between two bytes may outlast the wait bound first.
  const std::string error = trickled.error.value_or("");
  EXPECT_TRUE(error.find("imed out") != std::string::npos || error.find("too slow") != std::string::npos) << error;
}

TEST(UploadSpeedTestCookies, ACookieThatARedirectSetsGoesBackWithinTheSameTestOnly) {
  // The target redirects to itself until it gets its cookie back: 302 goes on as a GET, 307 repeats the POST.
  for (int status : {302, 307}) {
    fakes::LoopbackServer server;
    const fakes::LoopbackServer::Script target = [&](const fakes::RecordedRequest& request) {
      if (request.cookies.contains("upload_session")) return fakes::ScriptedAnswer::text("ok");
      fakes::ScriptedAnswer again = fakes::ScriptedAnswer::redirect(status, server.url("/upload"));
      again.headers.push_back({"Set-Cookie", "upload_session=7; Path=/"});
      return again;
    };
    server.answer("POST", "/upload", target);
    server.answer("GET", "/upload", target);
    for (int test = 0; test < 2; ++test) {
      SpeedTestOutcome outcome = run_upload_speed_test(server.url("/upload"), {});
      EXPECT_TRUE(outcome.success) << status << ": " << outcome.error.value_or("");
    }
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 4u) << status;
    EXPECT_TRUE(requests[2].cookies.empty()) << status << ": a new test starts without the last one's cookie";
    EXPECT_EQ(requests[3].method, status == 307 ? "POST" : "GET");
  }
}

TEST_F(UploadSpeedTestServer, FailuresBecomeAFailedOutcomeWithTheirReason) {
  server.answer("POST", "/broken", fakes::ScriptedAnswer::text("no", 500));
  // The answer is held back for 3 s, longer than the 1 s timeout its case passes, so the client
  // gives up first.
  server.answer("POST", "/hang", fakes::ScriptedAnswer{200, "late", "text/plain", {}, 3000ms});
  struct Case {
    std::string url;
    std::chrono::milliseconds timeout;
    std::vector<std::string> reason_parts;
  };
  // Only fragments of the reasons are compared, as the full wording comes partly from the HTTP
  // library. "imed out" leaves off the first letter to match either capitalisation.
  const std::vector<Case> cases = {
      {server.url("/broken"), 30s, {"500", server.url("/broken")}},
      {server.url("/missing"), 30s, {"404"}},
      {server.url("/hang"), 1000ms, {"imed out"}},
      {"http://127.0.0.1:" + std::to_string(fakes::refused_port()) + "/upload", 30s, {"127.0.0.1"}},
      {"ftp://127.0.0.1/upload", 30s, {"http:// or https://", "ftp:"}},
      {"   ", 30s, {"scheme"}},
  };
  for (const Case& c : cases) {
    SpeedTestOutcome outcome = run_upload_speed_test(c.url, {}, c.timeout);
    EXPECT_FALSE(outcome.success) << c.url;
    EXPECT_EQ(outcome.speed_mbps, 0.0) << c.url;
    // ASSERT, not EXPECT: the next line dereferences the optional, which must not happen when it
    // is empty.
    ASSERT_TRUE(outcome.error) << c.url;
    for (const auto& part : c.reason_parts) EXPECT_NE(outcome.error->find(part), std::string::npos) << *outcome.error;
  }
}

} // namespace
} // namespace network
