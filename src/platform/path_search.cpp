/*
 * Looks a bare program name up in the directories of PATH and returns the first regular file that
 * matches. PATH is cut into entries, each is trimmed, unquoted and dropped unless absolute, then
 * joined with the name and each candidate extension. The Windows rules follow system.is_windows()
 * at run time, not the build.
 */
#include "platform/system.h"

#include "base/path_text.h"
#include "base/text.h"

#include <system_error>

namespace platform {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  // With <= a trailing separator still yields a last empty part: "a;" gives "a" and "", and empty
  // text gives one empty part. Callers must skip empties.
  while (start <= text.size()) {
    size_t pos = text.find(separator, start);
    if (pos == std::string_view::npos) pos = text.size();
    parts.emplace_back(text.substr(start, pos - start));
    start = pos + 1;
  }
  return parts;
}

bool is_absolute_entry(const std::string& entry, bool windows) {
  if (windows) {
    // "C:\dir" or "\\server\share"; "C:dir" and "dir" depend on the working folder.
    return (entry.size() >= 3 && entry[1] == ':' && (entry[2] == '\\' || entry[2] == '/')) ||
           entry.rfind("\\\\", 0) == 0;
  }
  return !entry.empty() && entry[0] == '/';
}

bool is_program_file(const fs::path& candidate) {
  // The error_code overload turns an unreadable or missing directory into "no" instead of an
  // exception that would end the search.
  std::error_code ec;
  return fs::is_regular_file(candidate, ec);
}

} // namespace

std::optional<fs::path> find_in_path(const System& system, std::string_view program) {
  if (program.empty()) return std::nullopt;
  const bool windows = system.is_windows();
  std::vector<std::string> extensions{""};
  if (windows && base::path_from_utf8(program).extension().empty()) {
    std::string pathext = system.getenv("PATHEXT").value_or(".COM;.EXE;.BAT;.CMD");
    extensions.clear();
    for (auto& ext : split(pathext, ';')) {
      if (!ext.empty()) extensions.push_back(base::to_lower_ascii(ext));
    }
  }
  std::string path_value = system.getenv("PATH").value_or("");
  for (auto& entry : split(path_value, windows ? ';' : ':')) {
    std::string dir = base::trim(entry);
    // Quotes must go before the absolute test, which expects the colon at index 1.
    if (windows && dir.size() >= 2 && dir.front() == '"' && dir.back() == '"') dir = dir.substr(1, dir.size() - 2);
    if (!is_absolute_entry(dir, windows)) continue;
    // Extensions vary fastest, so an earlier directory wins even when its match has a later
    // extension.
    for (const auto& ext : extensions) {
      // Built from UTF-8 on both sides: a narrow path text would be read in the ANSI code page on Windows.
      fs::path candidate = base::path_from_utf8(dir) / base::path_from_utf8(std::string(program) + ext);
      if (is_program_file(candidate)) return candidate;
    }
  }
  return std::nullopt;
}

} // namespace platform
