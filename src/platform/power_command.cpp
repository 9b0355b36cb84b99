/*
 * Builds the reboot or shut-down command line for the running system, and runs command lines so
 * that a non-zero exit status becomes an exception. The System passed in supplies both the
 * platform choice and the system folder, so a fake can drive either branch.
 */
#include "platform/power_command.h"

#include "base/path_text.h"

namespace platform {

std::string system_tool_path(const System& system, std::string_view file_name) {
  std::string folder = base::path_to_utf8(system.system_folder());
  // Without this check the result would be "\shutdown.exe", a path from the root of the current
  // drive.
  if (folder.empty()) return {};
  // Joined by hand: the folder is a Windows path even where the system only claims to be Windows.
  if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
  return folder + std::string(file_name);
}

std::vector<std::string> power_command(const System& system, PowerAction action) {
  const bool reboot = action == PowerAction::Reboot;
  if (system.is_windows()) return {system_tool_path(system, "shutdown.exe"), reboot ? "/r" : "/s", "/t", "0"};
  return {"sudo", reboot ? "reboot" : "shutdown", "now"};
}

std::string command_failure_text(const std::vector<std::string>& argv, int exit_code) {
  std::string line = "Command '[";
  for (std::size_t i = 0; i < argv.size(); ++i) {
    if (i > 0) line += ", ";
    line += "'" + argv[i] + "'";
  }
  return line + "]' returned non-zero exit status " + std::to_string(exit_code);
}

SystemCommandError::SystemCommandError(const std::vector<std::string>& argv, int exit_code)
    : std::runtime_error(command_failure_text(argv, exit_code)), exit_code_(exit_code) {}

void run_checked(System& system, const std::vector<std::string>& argv) {
  RunOptions options;
  options.hide_window = true;
  options.capture_stdout = false;
  options.capture_stderr = false;
  RunResult result = system.run(argv, options);
  // On POSIX a child ended by a signal throws too: its status is 128 plus the signal number, so
  // SIGKILL gives 137.
  if (result.exit_code != 0) throw SystemCommandError(argv, result.exit_code);
}

} // namespace platform
