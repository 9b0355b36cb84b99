// Stopping the photobooth software and its kiosk browser: first a graceful shutdown request through the
// photobooth's local interface and a wait for the process to end, then forced termination (the tracked
// child, every process of the executable's image name or every process whose command line names the
// script) and the kiosk browser by its profile folder. Every step prints its outcome and the stop goes
// on; callers learn nothing. Runs on the caller's thread and blocks it (tens of seconds at worst).
#pragma once

#include "base/settings_section.h"
#include "photobooth/tracked_process.h"
#include "platform/system.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace photobooth {

/// The waits of a stop; tests shorten them.
struct StopTimings {
  std::chrono::milliseconds graceful_wait{12000};
  std::chrono::milliseconds poll_interval{500};
  /// How long a stop waits when it cannot watch the software end (another system, a script).
  std::chrono::milliseconds unwatched_wait_cap{2000};
  std::chrono::milliseconds tracked_terminate_wait{10000};
};

/// What the stop needs of the rest of the agent.
struct StopServices {
  /// Drops a pending push-behind request of the main window.
  std::function<void()> cancel_auto_lower;
  /// Signs in to the photobooth's local interface and asks it to shut down; true when it accepted.
  std::function<bool()> request_graceful_shutdown;
  std::function<void(std::chrono::milliseconds)> sleep;
  StopTimings timings;
};

/// The name under which the PowerShell commands find their match pattern in their environment. The
/// pattern never becomes a word of the command line, so no path can turn into PowerShell code.
inline constexpr std::string_view MATCH_PATTERN_VARIABLE = "QUORVEL_MATCH_PATTERN";

/// The PowerShell commands: end the kiosk browsers and write how many ended; end every process of the
/// script. Both pass over their own PowerShell process.
extern const std::string kKioskCommand;
extern const std::string kScriptCommand;

/// "*" + the text with PowerShell's wildcard characters escaped + "*": matches exactly the command lines
/// that contain the text.
std::string command_line_pattern(std::string_view text);

/// The argument list of a PowerShell command.
std::vector<std::string> powershell_argv(const std::string& command);

void _stop_photobooth_software(const base::SettingsSection& settings, platform::System& system,
                               TrackedPhotobooth& tracked, const StopServices& services);

/// True when the photobooth software is seen to end within `timeout` (twice that when a tracked child
/// does not end and the image name is polled after it).
bool _wait_for_photobooth_shutdown(const std::optional<std::filesystem::path>& photobooth_path,
                                   std::chrono::milliseconds timeout, platform::System& system,
                                   TrackedPhotobooth& tracked, const StopServices& services);

/// True when at least one kiosk browser process was stopped. Bounded by 5 seconds.
bool _terminate_chrome_kiosk_processes(platform::System& system);

void _stop_python_photobooth_process(const std::filesystem::path& script_path, platform::System& system);

/// The text a failed command's exit status gives: the command and its status.
std::string exit_status_text(const std::vector<std::string>& argv, int exit_code);

} // namespace photobooth
