// Timings: every wait, time-out and watch rhythm of the agent that tests shorten, with the values the
// program runs with.
#pragma once

#include "network/captive_portal.h"
#include "network/speed_test.h"
#include "photobooth/messages.h"
#include "photobooth/stop.h"
#include "reporting/command_confirmation.h"
#include "reporting/status_report.h"
#include "reporting/update_manifest.h"

#include <atomic>
#include <chrono>

namespace app {

/// The members without std::atomic are set before the work that reads them starts (tests set them right after
/// construction); the atomic ones may be changed from any thread at any time and are read at every use.
struct Timings {
  // Photobooth control.
  /// How long a started script is watched for an early exit.
  std::chrono::milliseconds early_exit_watch_delay{3000};
  /// The waits of the photobooth software's stop.
  photobooth::StopTimings photobooth_stop_timings;
  /// The acknowledgement watch's rhythm and limits.
  photobooth::MessageWatchSettings photobooth_message_watch;
  /// The time-out of a message's hand-over to the photobooth software.
  std::chrono::milliseconds photobooth_message_forward_timeout = photobooth::MESSAGES_ENDPOINT.timeout;

  // Reporting.
  /// The exchanges' time-outs of each reporting cycle.
  std::atomic<std::chrono::milliseconds> status_report_timeout{reporting::STATUS_REPORT_TIMEOUT};
  std::atomic<std::chrono::milliseconds> command_poll_timeout{reporting::COMMAND_POLL_TIMEOUT};
  /// The time-out of a command's confirmation.
  std::atomic<std::chrono::milliseconds> command_confirmation_timeout{reporting::COMMAND_CONFIRMATION_TIMEOUT};
  /// The pause between a restart's stop and start, and before a reboot or shut-down.
  std::atomic<std::chrono::milliseconds> remote_command_restart_pause{std::chrono::milliseconds(2000)};
  std::atomic<std::chrono::milliseconds> remote_command_power_pause{std::chrono::milliseconds(1000)};
  /// The update manifest request's time-out.
  std::chrono::milliseconds update_manifest_timeout = reporting::UPDATE_MANIFEST_TIMEOUT;

  // Network.
  /// The time-out of each probe request of the sign-in dialog's and the background detections.
  std::chrono::milliseconds captive_portal_check_timeout = network::CAPTIVE_PORTAL_CHECK_TIMEOUT;
  /// The upload speed test's time-out.
  std::atomic<std::chrono::milliseconds> speed_test_timeout{network::SPEED_TEST_TIMEOUT};
};

} // namespace app
