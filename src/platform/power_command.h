// The system tools the agent starts by their full path, and the reboot and shut-down of the computer
// that the remote commands and the service menu ask for. Any thread.
#pragma once

#include "platform/system.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// The full path of a tool in the Windows system folder ("C:\Windows\System32\shutdown.exe"), so that
/// it is never found through the search order. Empty where the system has no system folder.
std::string system_tool_path(const System& system, std::string_view file_name);

enum class PowerAction { Reboot, Shutdown };

/// The command line of a reboot or shut-down at once: on Windows shutdown.exe from the system folder
/// with /r or /s and /t 0; elsewhere sudo with "reboot" or "shutdown" and "now".
std::vector<std::string> power_command(const System& system, PowerAction action);

/// "Command '['shutdown.exe', '/r', '/t', '0']' returned non-zero exit status 1": how the agent names a
/// system command that failed.
std::string command_failure_text(const std::vector<std::string>& argv, int exit_code);

/// A system command that ran but ended with an exit status other than 0. The text names the command
/// line and the status.
class SystemCommandError : public std::runtime_error {
public:
  SystemCommandError(const std::vector<std::string>& argv, int exit_code);
  int exit_code() const { return exit_code_; }

private:
  int exit_code_;
};

/// Runs `argv` without a console window and waits for it; output is not kept. Throws SystemCommandError
/// for an exit status other than 0, and ProcessError when the program cannot be started.
void run_checked(System& system, const std::vector<std::string>& argv);

} // namespace platform
