/*
 * Puts the program path before the caller's arguments, runs the list through the platform layer
 * and turns a non-zero exit status into an exception, so a returned result needs no status check.
 */
#include "network/netsh.h"

#include "base/path_text.h"

#include <utility>

namespace network {

namespace {

// Joins the words with single spaces and no quoting, so the text is only for reading: status 1
// with "a" and "b c" gives "Command 'a b c' returned non-zero exit status 1."
std::string describe(int exit_status, const std::vector<std::string>& command) {
  std::string text = "Command '";
  for (std::size_t i = 0; i < command.size(); ++i) {
    if (i > 0) text += ' ';
    text += command[i];
  }
  return text + "' returned non-zero exit status " + std::to_string(exit_status) + ".";
}

} // namespace

// The base class is initialised before the members, so describe() reads the command before it is
// moved into command_.
CommandFailure::CommandFailure(int exit_status, std::vector<std::string> command, std::string output,
                               std::string error_output)
    : std::runtime_error(describe(exit_status, command)),
      exit_status_(exit_status),
      command_(std::move(command)),
      output_(std::move(output)),
      error_output_(std::move(error_output)) {}

std::string netsh_program(const platform::System& system) {
  return base::path_to_utf8(system.system_folder() / "netsh.exe");
}

platform::RunResult run_netsh(platform::System& system, const std::vector<std::string>& arguments,
                              platform::Decoding decoding) {
  std::vector<std::string> argv{netsh_program(system)};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  platform::RunOptions options;
  options.timeout = NETSH_TIME_LIMIT;
  options.decoding = decoding;
  options.hide_window = true;
  platform::RunResult result = system.run(argv, options);
  if (result.exit_code != 0) {
    // The exception takes over both outputs, so the catcher can still read what netsh printed.
    throw CommandFailure(result.exit_code, std::move(argv), std::move(result.out), std::move(result.err));
  }
  return result;
}

} // namespace network
