/*
 * Ends the photobooth in stages, from a polite request to force. An accepted request is followed
 * by a bounded wait, and only a seen end finishes the stop there; otherwise the tracked child is
 * terminated, and then processes are looked for by image name or, for a script, by command line.
 * The kiosk browser is matched by its profile folder. Commands that fail with a standard exception
 * print a line and let the next stage run, and the tracked child is forgotten before the search by
 * name or command line starts.
 */
#include "photobooth/stop.h"

#include "base/log.h"
#include "base/path_text.h"
#include "base/text.h"
#include "photobooth/locations.h"
#include "photobooth/process_watch.h"
#include "platform/power_command.h"

#include <system_error>
#include <thread>

namespace photobooth {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Processes without a readable command line are passed over. "-ErrorAction Stop" makes a failed
// Stop-Process land in the catch, so the count covers only those really stopped; it is written
// last, where the caller reads it.
const std::string kKioskCommand =
    "& { param($pattern) $procs = Get-CimInstance Win32_Process | Where-Object { $_.ProcessId -ne $PID -and "
    "$_.CommandLine -and $_.CommandLine -like $pattern };$count = 0;foreach ($proc in $procs) {  try { Stop-Process "
    "-Id $proc.ProcessId -Force -ErrorAction Stop; $count++ } catch {}}Write-Output $count } $env:" +
    std::string(MATCH_PATTERN_VARIABLE);

// Writes no count, so the caller has only the exit code to go by.
const std::string kScriptCommand =
    "& { param($pattern) Get-CimInstance Win32_Process | Where-Object { $_.ProcessId -ne $PID -and $_.CommandLine "
    "-like $pattern } | ForEach-Object { Stop-Process -Id $_.ProcessId -Force } } $env:" +
    std::string(MATCH_PATTERN_VARIABLE);

namespace {

// Generous bounds for the commands that may run on the GUI thread: a hung child must not freeze the
// kiosk window for good.
constexpr auto kKioskLimit = 5s;
constexpr auto kTaskkillLimit = 15s;
constexpr auto kScriptStopLimit = 30s;

platform::RunOptions powershell_options(const std::string& pattern, std::optional<std::chrono::milliseconds> limit,
                                        bool capture_output) {
  platform::RunOptions options;
  options.timeout = limit;
  // Windows console programs commonly write their output in the OEM code page.
  options.decoding = platform::Decoding::Oem;
  options.capture_stderr = false;
  options.capture_stdout = capture_output;
  options.environment.emplace_back(std::string(MATCH_PATTERN_VARIABLE), pattern);
  return options;
}

void sleep_for(const StopServices& services, std::chrono::milliseconds duration) {
  if (services.sleep) {
    services.sleep(duration);
  } else {
    std::this_thread::sleep_for(duration);
  }
}

/// The script path made absolute with links resolved; the path as given when the disk does not allow it.
fs::path resolved_script(const fs::path& script_path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(script_path, ec);
  if (ec) return script_path;
  // weakly_canonical accepts a path whose last parts do not exist, so a script that has since been
  // removed still yields a full path to match.
  fs::path resolved = fs::weakly_canonical(absolute, ec);
  return ec ? script_path : resolved;
}

void stop_executable(const std::string& image_name, platform::System& system) {
  if (!system.is_windows()) {
    base::print_line("Stopping Photobooth is not supported on this OS.");
    return;
  }
  // taskkill accepts wildcards in its /im argument, so a name with one could end unrelated
  // programs.
  if (!is_plain_image_name(image_name)) {
    base::print_line(image_name + " not running or error terminating: the image name holds a wildcard character");
    return;
  }
  const std::vector<std::string> argv{"taskkill", "/f", "/im", image_name};
  try {
    platform::RunOptions options;
    options.timeout = kTaskkillLimit;
    options.capture_stdout = false;
    options.capture_stderr = false;
    auto result = system.run(argv, options);
    if (result.exit_code == 0) {
      base::print_line(image_name + " terminated.");
    } else {
      base::print_line(image_name + " not running or error terminating: " + exit_status_text(argv, result.exit_code));
    }
  } catch (const std::exception& e) {
    base::print_line("Error during " + image_name + " termination: " + e.what());
  }
}

} // namespace

// The backtick is PowerShell's escape character and must itself be escaped. "C:\a[1]" becomes
// "*C:\a`[1`]*"; unescaped, the brackets would be a character set matching "C:\a1".
std::string command_line_pattern(std::string_view text) {
  std::string pattern = "*";
  for (char c : text) {
    if (c == '*' || c == '?' || c == '[' || c == ']' || c == '`') pattern.push_back('`');
    pattern.push_back(c);
  }
  pattern.push_back('*');
  return pattern;
}

std::vector<std::string> powershell_argv(const std::string& command) {
  // -NoProfile keeps profile scripts from running first, and -NonInteractive keeps a prompt from
  // waiting for an answer nobody gives. -Command comes last because what follows it is taken as
  // the command text.
  return {"powershell", "-NoProfile", "-NonInteractive", "-Command", command};
}

std::string exit_status_text(const std::vector<std::string>& argv, int exit_code) {
  return platform::command_failure_text(argv, exit_code) + ".";
}

bool _wait_for_photobooth_shutdown(const std::optional<fs::path>& photobooth_path, std::chrono::milliseconds timeout,
                                   platform::System& system, TrackedPhotobooth& tracked, const StopServices& services) {
  // No time to wait counts as not seen to end, so the caller goes on to force.
  if (timeout <= 0ms) return false;
  if (auto process = tracked.alive_process()) {
    // The child may use up the whole timeout here, and the polling below then starts a fresh
    // deadline: 12 seconds can become 24.
    if (process->wait(timeout)) {
      tracked.clear_if(process);
      return true;
    }
  }
  std::string image_name = photobooth_path ? image_name_of(*photobooth_path) : "";
  std::string lower = base::to_lower_ascii(image_name);
  // A script runs under its interpreter, so no process bears the script's name and polling for it
  // would wrongly report an end.
  bool script = lower.ends_with(".py") || lower.ends_with(".pyw");
  if (system.is_windows() && !image_name.empty() && !script) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      // A query that failed proves nothing: the wait goes on, and at its end the forced path runs.
      if (query_process_running(system, image_name) == false) return true;
      sleep_for(services, services.timings.poll_interval);
    }
    return false;
  }
  // Nothing can be watched here, so the software only gets some time: with 12 seconds allowed and
  // a cap of 2, it sleeps 2. The answer is false even if the software did end.
  sleep_for(services, std::min(timeout, services.timings.unwatched_wait_cap));
  return false;
}

bool _terminate_chrome_kiosk_processes(platform::System& system) {
  if (!system.is_windows()) return false;
  // The profile folder tells the kiosk browser from other Chrome windows; without it nothing is
  // stopped.
  auto profile = _get_chrome_kiosk_profile_dir(system);
  if (!profile) return false;
  std::string pattern = command_line_pattern(base::path_to_utf8(*profile));
  platform::RunResult result;
  try {
    result = system.run(powershell_argv(kKioskCommand), powershell_options(pattern, kKioskLimit, true));
  } catch (const std::exception& e) {
    base::print_line(std::string("Unable to terminate Chrome kiosk processes: ") + e.what());
    return false;
  }
  std::string output = base::trim(result.out);
  if (output.empty()) return false;
  auto lines = base::split_lines(output);
  // Only the last line counts, as the command writes its count at the end. "3" gives true; "0" or
  // text that is no number gives false.
  auto count = base::parse_whole_number(lines.back());
  return count && *count > 0;
}

void _stop_python_photobooth_process(const fs::path& script_path, platform::System& system) {
  if (!system.is_windows()) {
    base::print_line("Stopping Photobooth is not supported on this OS.");
    return;
  }
  // The search uses the resolved path, escaped, so special characters in folder names are matched
  // literally.
  std::string pattern = command_line_pattern(base::path_to_utf8(resolved_script(script_path)));
  try {
    auto result = system.run(powershell_argv(kScriptCommand), powershell_options(pattern, kScriptStopLimit, false));
    if (result.exit_code != 0) base::print_line("No matching python photobooth process found or already stopped.");
  } catch (const std::exception& e) {
    base::print_line(std::string("Error during python photobooth termination: ") + e.what());
  }
}

void _stop_photobooth_software(const base::SettingsSection& settings, platform::System& system,
                               TrackedPhotobooth& tracked, const StopServices& services) {
  // Without a configured path nothing is touched, not even a tracked child.
  auto path = _get_photobooth_path(settings);
  if (!path) {
    base::print_line("Photobooth path not configured, cannot stop software.");
    return;
  }
  if (services.cancel_auto_lower) services.cancel_auto_lower();

  // An unset callable or a refused request skips the wait and goes straight to force.
  if (services.request_graceful_shutdown && services.request_graceful_shutdown()) {
    bool ended = _wait_for_photobooth_shutdown(path, services.timings.graceful_wait, system, tracked, services);
    // Runs whether or not the software ended, since the browser is a separate process; the result
    // only decides whether a line is printed.
    bool kiosk = _terminate_chrome_kiosk_processes(system);
    if (ended) {
      if (kiosk) base::print_line("Chrome kiosk closed via graceful shutdown.");
      base::print_line("Photobooth backend shut down gracefully.");
      return;
    }
    base::print_line("Graceful shutdown timed out; forcing termination.");
  }

  if (auto process = tracked.alive_process()) {
    try {
      process->terminate();
      if (!process->wait(services.timings.tracked_terminate_wait)) {
        // Thrown only to reach the catch below, so a child that outlasts the wait and a failing
        // terminate both print one line and the stop goes on. The default of 10000 ms reads as "10
        // seconds".
        throw std::runtime_error("the process did not end within " +
                                 std::to_string(services.timings.tracked_terminate_wait.count() / 1000) + " seconds");
      }
    } catch (const std::exception& e) {
      base::print_line(std::string("Error terminating tracked photobooth process: ") + e.what());
    }
  }
  // Forgotten whether or not it ended: the stages below find processes by name or command line and
  // need no handle.
  tracked.clear();

  if (is_python_photobooth(settings)) {
    _stop_python_photobooth_process(*path, system);
    return;
  }
  // Going by image name also reaches instances that were not the tracked child.
  stop_executable(image_name_of(*path), system);
  if (_terminate_chrome_kiosk_processes(system)) base::print_line("Chrome kiosk process terminated.");
}

} // namespace photobooth
