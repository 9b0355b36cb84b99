#include "network/speed_test.h"

#include "base/crypto.h"
#include "base/text.h"

#include <exception>

namespace network {

namespace {

constexpr double kPayloadBits = static_cast<double>(SPEED_TEST_PAYLOAD_BYTES) * 8.0;

} // namespace

double upload_speed_mbps(double duration_seconds) {
  // Keeps the division finite: a duration of 0 gives 8388608 / 1000, about 8389 megabits per
  // second, while one of 4 seconds gives 8388608 / 4000000, about 2.1.
  if (duration_seconds == 0.0) duration_seconds = 0.001;
  return kPayloadBits / (duration_seconds * 1000000.0);
}

std::optional<std::string> upload_url_refusal(std::string_view url) {
  const std::optional<std::string_view> scheme = base::url_scheme(url);
  if (!scheme) return std::nullopt;
  const std::string lower = base::to_lower_ascii(*scheme);
  if (lower == "http" || lower == "https") return std::nullopt;
  return "The upload test address must begin with http:// or https://, not " + std::string(*scheme) + ":";
}

SpeedTestOutcome run_upload_speed_test(const std::string& url, const base::HttpClientSettings& client_settings,
                                       std::chrono::milliseconds timeout) {
  try {
    if (auto refusal = upload_url_refusal(url)) return {false, 0.0, *refusal};
    // Drawn before the clock starts: only the exchange is timed.
    const std::string payload = base::secure_random_bytes(SPEED_TEST_PAYLOAD_BYTES);
    // A client of its own: a cookie that a redirect of this exchange sets goes back along its chain, and
    // no further.
    base::HttpClientSettings settings = client_settings;
    settings.keep_cookies = true;
    base::HttpClient client(settings);
    base::HttpRequestOptions options;
    // The time-out bounds the whole exchange: a line too slow to send the body within it is far too slow
    // for online mode anyway, and the operator's button is never held longer.
    options.timeout = timeout;
    options.total_timeout = timeout;
    options.follow_redirects = true;
    // The whole answer is read and timed, whatever its length; only its first bytes are kept.
    options.max_body_bytes = SPEED_TEST_MAX_ANSWER_BYTES;
    options.beyond_bound = base::BodyBeyondBound::Drop;
    // A steady clock: a wall-clock step during the upload would make the speed meaningless.
    const auto start = std::chrono::steady_clock::now();
    const base::HttpResponse response = client.post_bytes(url, payload, options);
    const auto end = std::chrono::steady_clock::now();
    if (response.status >= 400) return {false, 0.0, response.status_error_text()};
    return {true, upload_speed_mbps(std::chrono::duration<double>(end - start).count()), std::nullopt};
  } catch (const std::exception& e) {
    return {false, 0.0, std::string(e.what())};
  } catch (...) {
    return {false, 0.0, std::string("unknown error")};
  }
}

SpeedTestResult make_speed_test_result(const SpeedTestOutcome& outcome, double now) {
  SpeedTestResult result;
  result.success = outcome.success;
  result.speed_mbps = outcome.success ? outcome.speed_mbps : 0.0;
  result.timestamp = now;
  result.error = outcome.error.value_or("");
  return result;
}

SpeedTestVerdict speed_test_verdict(bool success, double speed_mbps, double threshold_mbps) {
  // Failure is decided before the speed is looked at, so the 0.0 of a failed test never reads as
  // Slow.
  if (!success) return SpeedTestVerdict::Error;
  return speed_mbps < threshold_mbps ? SpeedTestVerdict::Slow : SpeedTestVerdict::Fast;
}

// The views in the answer point to string literals, which live as long as the program, so the
// caller may keep them.
SpeedTestVerdictLook speed_test_verdict_look(SpeedTestVerdict verdict) {
  switch (verdict) {
  case SpeedTestVerdict::Error:
    return {"danger", "\xE2\x9A\xA0\xEF\xB8\x8F", "error_title", "internet_test_error", false};
  case SpeedTestVerdict::Slow:
    return {"danger", "\xF0\x9F\x94\xB4", "internet_test_offline_recommendation", "internet_test_result_slow", true};
  case SpeedTestVerdict::Fast:
    return {"success", "\xF0\x9F\x9F\xA2", "internet_test_online_recommendation", "internet_test_result_ok", true};
  }
  // Reached only by a value outside the three enumerators; it gives empty texts and no metrics.
  return {};
}

} // namespace network
