// The version of the photobooth software that the setting `photobooth_path` names: a version assignment
// in a script installation's source, or the file version of an executable's version resource. The result
// is remembered per program file and modification time, so an unchanged program is neither opened nor
// parsed again. Called on the reporting thread only: the cache has one reader and one writer, no lock.
#pragma once

#include "base/settings_section.h"
#include "platform/system.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace photobooth {

/// The one remembered lookup: the program it was made for and what it gave.
struct PhotoboothVersionCache {
  std::string path;                   ///< the resolved program path as text, lower-cased
  std::optional<double> mtime;        ///< its modification time (base::modification_time); none when unreadable
  std::optional<std::string> version; ///< the result of that read, none included

  bool operator==(const PhotoboothVersionCache&) const = default;
};

/// The names of a script's version assignment, in the order they are tried.
inline constexpr std::array<std::string_view, 3> VERSION_ASSIGNMENT_NAMES{"APP_VERSION", "__version__", "VERSION"};

/// The installed version of the configured program, through `cache` (absent: nothing remembered yet).
/// None when no path is configured or nothing is at it (the cache then stays as it is), else the cached
/// or freshly read version, after which the cache holds that read. Never throws for a missing or
/// unreadable program.
std::optional<std::string> _get_photobooth_installed_version(const base::SettingsSection& settings,
                                                             const platform::System& system,
                                                             std::optional<PhotoboothVersionCache>& cache);

/// The value of the first of VERSION_ASSIGNMENT_NAMES that a line of the script assigns a quoted,
/// non-blank text to (trimmed); none when no name does or the file cannot be read. Silent.
std::optional<std::string> _read_version_from_script(const std::optional<std::filesystem::path>& script_path);

/// The same search in a script's text: on each line at most one match per name, the first line per name.
std::optional<std::string> version_from_script_text(std::string_view text);

/// The file version of an executable's version resource, with trailing zero parts dropped down to two
/// ("4.2.0.0" gives "4.2", "4.0.0.7" stays); none on a system other than Windows, for a missing file or
/// one without a version resource. A failure while reading the resource prints
/// "Versionsauslese fuer <path> fehlgeschlagen: <error>" and gives none.
std::optional<std::string> _read_windows_executable_version(
    const platform::System& system, const std::optional<std::filesystem::path>& executable_path);

/// "major.minor.build.revision" as the version text: trailing zero parts dropped while more than two
/// remain, each part in decimal. Throws std::invalid_argument for a text that is not four numbers of
/// 16 bits joined by ".".
std::string short_file_version(std::string_view four_part_version);

} // namespace photobooth
