// Where the photobooth software and its data live: the program, its configuration and storage folders,
// the counters file and its kiosk browser's profile folder, for an executable installation (data in the
// per-user folder) or a script installation (data beside the script). Stateless: every call reads the
// setting `photobooth_path` and the environment anew, and only the default detection looks at the disk.
// Any thread.
#pragma once

#include "base/settings_section.h"
#include "platform/system.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace photobooth {

/// The locations of a script installation.
struct PythonPhotoboothPaths {
  std::filesystem::path script;      ///< made absolute, links resolved where the disk allows
  std::filesystem::path config_dir;  ///< "config" in the script's folder
  std::filesystem::path storage_dir; ///< "storage" in the parent of the script's folder
};

/// The full path of the first default program that exists ("Velisto" under ProgramFiles, then under
/// ProgramFiles(x86), four program names each), else "".
std::string _detect_default_photobooth_path(const platform::System& system);

/// The trimmed setting `photobooth_path`; none when it is blank or missing. "~" is not expanded.
std::optional<std::filesystem::path> _get_photobooth_path(const base::SettingsSection& settings);

/// True when the path's last suffix, lower-cased, is ".py" or ".pyw": a script, run by an interpreter.
bool is_script_path(const std::filesystem::path& path);

/// True when a photobooth path is configured and its last suffix, lower-cased, is ".py" or ".pyw".
bool is_python_photobooth(const base::SettingsSection& settings);

/// A script installation's script, configuration and storage folders; none for any other installation.
std::optional<PythonPhotoboothPaths> _resolve_python_photobooth_paths(const base::SettingsSection& settings);

/// "Velisto" in LOCALAPPDATA; on Windows without it, AppData\Local\Velisto in the home folder; else none.
std::optional<std::filesystem::path> _get_local_appdata_root(const platform::System& system);

/// The photobooth configuration folder (it need not exist), or none.
std::optional<std::filesystem::path> get_photobooth_config_dir(const base::SettingsSection& settings,
                                                               const platform::System& system);

/// The photobooth storage folder (it need not exist), or none.
std::optional<std::filesystem::path> get_photobooth_storage_dir(const base::SettingsSection& settings,
                                                                const platform::System& system);

/// "counters.json" in the configuration folder, or none.
std::optional<std::filesystem::path> get_photobooth_counters_path(const base::SettingsSection& settings,
                                                                  const platform::System& system);

/// VELISTO_DATA_DIR with a leading "~" expanded when it is set and not empty, else the per-user data root.
std::optional<std::filesystem::path> _get_photobooth_appdata_dir(const platform::System& system);

/// storage\chrome-kiosk-profile in the photobooth data folder, for both kinds of installation; or none.
std::optional<std::filesystem::path> _get_chrome_kiosk_profile_dir(const platform::System& system);

/// The path of `text` with a leading "~" (alone or before a separator) replaced by the home folder.
std::filesystem::path expand_user(std::string_view text, const platform::System& system);

} // namespace photobooth
