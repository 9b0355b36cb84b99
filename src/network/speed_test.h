// The upload speed test: one mebibyte of fresh random bytes POSTed to the configured address, timed over
// the whole exchange and turned into megabits per second, and the reading of an outcome as a
// recommendation for online or offline mode. Tk-free and blocking; any thread.
#pragma once

#include "base/http_client.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace network {

/// The size of the test body: 1,048,576 bytes, 8,388,608 bits.
inline constexpr std::size_t SPEED_TEST_PAYLOAD_BYTES = 1048576;
/// The body bytes kept of the answer to the upload, which only its status is read of: the rest of the answer,
/// however long, is read to its end (the measure runs until then), counted and dropped.
inline constexpr std::size_t SPEED_TEST_MAX_ANSWER_BYTES = 64 * 1024;
/// The time-out of the upload, connection to last byte of the answer: the deadline of the whole exchange.
inline constexpr std::chrono::milliseconds SPEED_TEST_TIMEOUT{30000};
/// The speed from which online mode is recommended, in megabits per second.
inline constexpr double ONLINE_MODE_MIN_MBPS = 2.0;

/// One completed test, kept as the last result. A plain value, never changed once made.
struct SpeedTestResult {
  /// The upload was answered with a status below 400.
  bool success = false;
  /// Megabits (10^6 bits) per second; 0.0 when the test failed.
  double speed_mbps = 0.0;
  /// Seconds since the Unix epoch at the completion.
  double timestamp = 0.0;
  /// Why the test failed; "" when it succeeded.
  std::string error;
};

/// What the upload itself found out, before it becomes a result.
struct SpeedTestOutcome {
  bool success = false;
  double speed_mbps = 0.0;
  /// Why it failed; none when it succeeded.
  std::optional<std::string> error;
};

/// The speed of the test body sent in `duration_seconds`: 8,388,608 / (duration x 1,000,000). A duration
/// of exactly 0 (an answer within the clock's resolution) counts as 0.001 seconds.
double upload_speed_mbps(double duration_seconds);

/// Why `url` cannot be used for the upload: it has a scheme other than http or https (compared without
/// regard to case). None otherwise: everything else about the address is left to the HTTP client, which
/// refuses it with a text of its own.
std::optional<std::string> upload_url_refusal(std::string_view url);

/// Runs one test against `url`, used as given: draws the body, then POSTs it as raw bytes (redirects
/// followed with the cookies they set kept for this exchange only, `timeout` for the whole exchange) and
/// measures from just before the request until the whole answer is in. A status of 400 or more, every transport
/// failure, a refused address and a failure to draw the body give a failed outcome with the error's text; nothing is
/// thrown or printed.
SpeedTestOutcome run_upload_speed_test(const std::string& url, const base::HttpClientSettings& client_settings,
                                       std::chrono::milliseconds timeout = SPEED_TEST_TIMEOUT);

/// The result of a completed test at wall-clock time `now`: the speed only for a success (0.0 otherwise),
/// the error's text or "".
SpeedTestResult make_speed_test_result(const SpeedTestOutcome& outcome, double now);

/// How the result dialog reads one outcome.
enum class SpeedTestVerdict { Error, Slow, Fast };

/// Error for a failed test, else Slow below `threshold_mbps` and Fast from it on (equal counts as fast).
SpeedTestVerdict speed_test_verdict(bool success, double speed_mbps, double threshold_mbps);

/// What the result dialog shows for a verdict: the palette colour of its band ("danger" or "success"), its
/// icon and the translation keys of its headline and detail text.
struct SpeedTestVerdictLook {
  std::string_view tone;
  std::string_view icon;
  std::string_view headline_key;
  std::string_view detail_key;
  /// The measured speed and the threshold are shown below the band.
  bool shows_metrics = false;
};

SpeedTestVerdictLook speed_test_verdict_look(SpeedTestVerdict verdict);

} // namespace network
