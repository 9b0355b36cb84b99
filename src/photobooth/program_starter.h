// The general program starter: an executable is started detached in a process group of its own; a
// script runs under its interpreter with its output going to a start log in the temporary folder, and
// is watched for its first three seconds. It serves the photobooth software and the remote-support tool.
// Any thread; the message boxes belong to the caller.
#pragma once

#include "base/settings_section.h"
#include "platform/system.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace photobooth {

struct StartedProgram {
  std::shared_ptr<platform::Process> process;
  /// The start log of a script; none for an executable.
  std::optional<std::filesystem::path> log_path;
};
/// Nothing exists at the program's path (given with "~" expanded).
struct ProgramNotFound {
  std::string path;
};
/// The interpreter, the start log or the process could not be had; `error` says which.
struct ProgramStartFailed {
  std::string error;
};
using ProgramStart = std::variant<StartedProgram, ProgramNotFound, ProgramStartFailed>;

/// Starts `program_path` (text as configured, "~" expanded) with `extra_args` appended. `now_unix` is the
/// time the start log is named after. Never throws for a missing program or a failed start.
ProgramStart start_external_program(std::string_view program_path, const std::vector<std::string>& extra_args,
                                    const base::SettingsSection& settings, platform::System& system, double now_unix);

/// "photobooth_<script name without its last suffix>_<whole seconds>.log" in `temp_dir`.
std::filesystem::path start_log_path(const std::filesystem::path& temp_dir, const std::filesystem::path& script,
                                     double now_unix);

/// The largest start log read for its excerpt: a start that ended within seconds writes far less.
inline constexpr std::size_t MAX_START_LOG_BYTES = 8u << 20;

/// The last 20 lines of a start log, trimmed and joined by "\n"; "" for a missing or blank log; a note in
/// brackets, with the reason the read met, when the log cannot be read (or is over MAX_START_LOG_BYTES).
std::string start_log_excerpt(const std::filesystem::path& log_path);

} // namespace photobooth
