/*
 * Finds the version of the configured program by one of two routes: a script's text is searched
 * line by line for a quoted assignment, while other files are asked for their version resource.
 * The lookup resolves the configured path first, then compares path and modification time with the
 * caller's cache before it opens the program. A result of none is cached like a version, so a
 * program without one is not searched again while path and time stay the same. short_file_version
 * reports bad input by throwing, and the executable route turns that into a printed line and none.
 */
#include "photobooth/installed_version.h"

#include "base/file.h"
#include "base/log.h"
#include "base/path_text.h"
#include "base/text.h"
#include "base/unicode.h"
#include "photobooth/locations.h"

#include <charconv>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace photobooth {

namespace fs = std::filesystem;

namespace {

/// The largest start script searched for its version; a larger one gives none.
constexpr std::size_t MAX_SCRIPT_FILE_BYTES = 4u << 20;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }
bool is_quote(char c) { return c == '"' || c == '\''; }

/// The lines of a text read the way a script's interpreter reads it: "\r\n", "\n" and a lone "\r" end a line.
std::vector<std::string_view> script_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  // `<=` lets the loop run once more when the text ends with a line end, so "a\n" gives "a" and an
  // empty line; an empty text gives one empty line.
  while (start <= text.size()) {
    const size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    // Steps over both characters of "\r\n": in "a\r\nb" the end is 1 and the next start 3. A step
    // of one would add an empty line in between.
    start = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
  }
  return lines;
}

/// The quoted text of `line` when it has the form: blanks, `name`, blanks, "=", blanks, a quote, one or
/// more characters that are no quote, a quote (either kind closes, whichever opened).
std::optional<std::string_view> assigned_text(std::string_view line, std::string_view name) {
  // `i` only moves forward, and each step checks it against the size before reading a character.
  // The result is a view into `line`, valid only as long as the text behind it.
  size_t i = 0;
  auto skip_blanks = [&] {
    while (i < line.size() && is_blank(line[i])) ++i;
  };
  skip_blanks();
  // The name must be the first thing after the blanks, so "APP_VERSION = ..." is no match for
  // "VERSION". A longer name such as "VERSION_INFO" passes here and fails at the "=" test.
  if (line.substr(i, name.size()) != name) return std::nullopt;
  i += name.size();
  skip_blanks();
  if (i >= line.size() || line[i] != '=') return std::nullopt;
  ++i;
  skip_blanks();
  if (i >= line.size() || !is_quote(line[i])) return std::nullopt;
  const size_t start = ++i;
  while (i < line.size() && !is_quote(line[i])) ++i;
  // Refuses empty quotes and a text whose closing quote is not on the same line.
  if (i == start || i >= line.size()) return std::nullopt;
  return line.substr(start, i - start);
}

// One part as a number from 0 to 65535. Comparing `end` with the end of the text refuses
// leftovers: "7a" would otherwise pass as 7. Signs and blanks are refused too, as from_chars takes
// neither for an unsigned value.
std::optional<unsigned> version_part(std::string_view text) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > 0xFFFF) return std::nullopt;
  return value;
}

// A failed look counts as "not there"; the error_code overload keeps it from throwing.
bool exists_at(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec) && !ec;
}

} // namespace

std::optional<std::string> version_from_script_text(std::string_view text) {
  const std::vector<std::string_view> lines = script_lines(text);
  // Names outside, lines inside: the order of the names beats the position in the script. With
  // VERSION = "1" on the first line and APP_VERSION = "2" further down, the result is "2".
  for (std::string_view name : VERSION_ASSIGNMENT_NAMES) {
    for (std::string_view line : lines) {
      auto value = assigned_text(line, name);
      // A line that assigns something other than a quoted text is passed over and does not count
      // as the name's first assignment.
      if (!value) continue;
      std::string version = base::strip_unicode(*value);
      if (!version.empty()) return version;
      break; // only the first assignment of each name counts
    }
  }
  return std::nullopt;
}

std::optional<std::string> _read_version_from_script(const std::optional<fs::path>& script_path) {
  if (!script_path || !exists_at(*script_path)) return std::nullopt;
  const base::FileRead file = base::read_file(*script_path, MAX_SCRIPT_FILE_BYTES);
  if (!file.ok()) return std::nullopt;
  if (base::is_valid_utf8(file.bytes)) return version_from_script_text(file.bytes);
  // A script in another encoding can still hold a readable assignment, so undecodable bytes do not
  // end the search. The decoded text is a temporary; that works because the result is a string of
  // its own, not a view.
  return version_from_script_text(platform::decode_utf8_lossy(file.bytes));
}

std::string short_file_version(std::string_view four_part_version) {
  std::vector<unsigned> parts;
  for (std::string_view piece : base::split(four_part_version, ".")) {
    auto part = version_part(piece);
    if (!part) {
      // Emptying the list lets the count check below refuse a bad part and a wrong number of parts
      // alike: "1.x.3.4" ends with 0 parts, "1.2.3" with 3.
      parts.clear();
      break;
    }
    parts.push_back(*part);
  }
  if (parts.size() != 4) {
    throw std::invalid_argument("no file version of four numbers: \"" + std::string(four_part_version) + "\"");
  }
  while (parts.size() > 2 && parts.back() == 0) parts.pop_back();
  std::string text;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += '.';
    text += std::to_string(parts[i]);
  }
  return text;
}

std::optional<std::string> _read_windows_executable_version(const platform::System& system,
                                                            const std::optional<fs::path>& executable_path) {
  if (!system.is_windows()) return std::nullopt;
  if (!executable_path || !exists_at(*executable_path)) return std::nullopt;
  // Covers both the resource read and the std::invalid_argument of short_file_version, so a
  // malformed version text is printed and gives none as well.
  try {
    const std::optional<std::string> version = system.file_version(*executable_path);
    if (!version) return std::nullopt;
    return short_file_version(*version);
  } catch (const std::exception& e) {
    base::print_line("Versionsauslese fuer " + base::path_to_utf8(*executable_path) +
                     " fehlgeschlagen: " + base::one_line(e.what()));
    return std::nullopt;
  }
}

std::optional<std::string> _get_photobooth_installed_version(const base::SettingsSection& settings,
                                                             const platform::System& system,
                                                             std::optional<PhotoboothVersionCache>& cache) {
  const std::optional<fs::path> configured = _get_photobooth_path(settings);
  if (!configured) return std::nullopt;

  std::error_code ec;
  // Made absolute, then canonical, so that different spellings of one location share a cache key.
  // If either step fails, the path is used as configured.
  fs::path resolved = fs::absolute(*configured, ec);
  if (!ec) resolved = fs::weakly_canonical(resolved, ec);
  if (ec) resolved = *configured;
  if (!exists_at(resolved)) return std::nullopt;

  // Taken before the program is read: if the file changes during the read, the cache holds the
  // older time and the next call reads again.
  const std::optional<double> mtime = base::modification_time(resolved, ec);
  std::string key = base::to_lower_unicode(base::path_to_utf8(resolved));
  // Two absent times compare equal, so a program whose time cannot be read is still served from
  // the cache.
  if (cache && cache->path == key && cache->mtime == mtime) return cache->version;

  std::optional<std::string> version = is_script_path(resolved) ? _read_version_from_script(resolved)
                                                                : _read_windows_executable_version(system, resolved);
  cache = PhotoboothVersionCache{std::move(key), mtime, version};
  return version;
}

} // namespace photobooth
