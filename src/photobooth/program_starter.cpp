#include "photobooth/program_starter.h"

#include "base/file.h"
#include "base/path_text.h"
#include "base/text.h"
#include "photobooth/launch_command.h"
#include "photobooth/locations.h"

#include <cmath>
#include <system_error>

namespace photobooth {

namespace fs = std::filesystem;
using base::path_to_utf8;

namespace {

constexpr std::size_t kExcerptLines = 20;

/// Splits at every kind of line break ("\r\n", "\n", "\r").
std::vector<std::string> split_any_line_break(std::string_view text) {
  std::vector<std::string> lines;
  std::string current;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(std::move(current));
      // The moved-from string has an unspecified content, so it must be cleared before the next
      // line is collected.
      current.clear();
      // Skips the second half of "\r\n", which would otherwise add an empty line: "a\r\nb\rc"
      // gives a, b and c.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      current.push_back(c);
    }
  }
  lines.push_back(std::move(current));
  return lines;
}

} // namespace

fs::path start_log_path(const fs::path& temp_dir, const fs::path& script, double now_unix) {
  // Drops the fraction: the script "app.py" at 1700000000.9 gives "photobooth_app_1700000000.log".
  auto seconds = static_cast<long long>(std::trunc(now_unix));
  return temp_dir /
         base::path_from_utf8("photobooth_" + path_to_utf8(script.stem()) + "_" + std::to_string(seconds) + ".log");
}

std::string start_log_excerpt(const fs::path& log_path) {
  const base::FileRead log = base::read_file(log_path, MAX_START_LOG_BYTES);
  if (log.status == base::FileRead::Status::Missing) return "";
  if (!log.ok()) return "(Log konnte nicht gelesen werden: " + log.error_text() + ")";
  std::string text = base::trim(base::utf8_with_replacement(log.bytes));
  if (text.empty()) return "";
  std::vector<std::string> lines = split_any_line_break(text);
  std::size_t first = lines.size() > kExcerptLines ? lines.size() - kExcerptLines : 0;
  std::string excerpt;
  for (std::size_t i = first; i < lines.size(); ++i) {
    if (i > first) excerpt += "\n";
    excerpt += lines[i];
  }
  return excerpt;
}

ProgramStart start_external_program(std::string_view program_path, const std::vector<std::string>& extra_args,
                                    const base::SettingsSection& settings, platform::System& system, double now_unix) {
  const fs::path path = expand_user(program_path, system);
  std::error_code ec;
  // Tested after the user part of the path is expanded, and the result names that expanded path.
  if (!fs::exists(path, ec)) return ProgramNotFound{path_to_utf8(path)};

  try {
    if (is_script_path(path)) {
      // Building the command lies inside the try block too, so its exceptions also become
      // ProgramStartFailed.
      std::vector<std::string> command = _build_python_launch_command(path, extra_args, settings, system);
      platform::StartOptions options;
      // A script stays attached, whereas the direct start below is detached.
      options.detached = false;
      options.new_process_group = true;
      options.hide_window = true;
      // A bare file name has no parent, so the working directory is then left unset rather than
      // set to an empty path.
      if (path.has_parent_path()) options.working_dir = path.parent_path();
      options.log_file = start_log_path(system.temp_dir(), path, now_unix);
      std::shared_ptr<platform::Process> process = system.start(command, options);
      return StartedProgram{std::move(process), options.log_file};
    }
    std::vector<std::string> command{path_to_utf8(path)};
    command.insert(command.end(), extra_args.begin(), extra_args.end());
    platform::StartOptions options;
    options.detached = true;
    options.new_process_group = true;
    options.hide_window = true;
    if (path.has_parent_path()) options.working_dir = path.parent_path();
    std::shared_ptr<platform::Process> process = system.start(command, options);
    return StartedProgram{std::move(process), std::nullopt};
  } catch (const std::exception& e) {
    return ProgramStartFailed{e.what()};
  }
}

} // namespace photobooth
