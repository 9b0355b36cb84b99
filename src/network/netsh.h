// The netsh commands of the Wi-Fi assistant: started by the full path of the system folder's netsh.exe as
// an argument list (an SSID or a file name is always one argument and never reaches a command
// interpreter), without a console window and with a time limit, so a hung netsh cannot hold up the
// assistant for ever. Any thread.
#pragma once

#include "platform/system.h"

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

namespace network {

/// How long one netsh command may run before it is ended and counts as failed.
inline constexpr std::chrono::milliseconds NETSH_TIME_LIMIT{30000};

/// A child process that ended with a non-zero exit status. Its text names the command and the status.
class CommandFailure : public std::runtime_error {
public:
  CommandFailure(int exit_status, std::vector<std::string> command, std::string output, std::string error_output);

  int exit_status() const { return exit_status_; }
  const std::vector<std::string>& command() const { return command_; }
  /// The captured standard output.
  const std::string& output() const { return output_; }
  /// The captured error output.
  const std::string& error_output() const { return error_output_; }

private:
  int exit_status_;
  std::vector<std::string> command_;
  std::string output_;
  std::string error_output_;
};

/// The full path of netsh.exe in the system folder, as UTF-8 text.
std::string netsh_program(const platform::System& system);

/// Runs netsh with `arguments` (after the program) under NETSH_TIME_LIMIT, both outputs captured and
/// decoded with `decoding`, and returns the result when it ended with status 0. Throws CommandFailure for
/// any other status and platform::ProcessError when netsh cannot be started or runs out of time.
platform::RunResult run_netsh(platform::System& system, const std::vector<std::string>& arguments,
                              platform::Decoding decoding = platform::Decoding::Utf8);

} // namespace network
