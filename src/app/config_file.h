// The configuration file agent_config.ini: where it lives, its keys and defaults, the load with its
// migrations, and the one way every writer changes it. Tk-free (library quorvel_app_core, built for the
// Windows tests too); paths that come from settings or the environment are UTF-8 text.
#pragma once

#include "base/ini.h"
#include "base/settings_section.h"
#include "platform/system.h"

#include <ctime>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace app {

/// Returns the path of agent_config.ini in the folder Velisto_Quorvel below %LOCALAPPDATA% (when set and
/// not empty), else AppData\Local in the home folder on Windows, else .config in the home folder.
/// Creates the folder on the way; a failure to create it is ignored (the first save reports it).
std::filesystem::path _determine_config_file(const platform::System& system);

/// The built-in default service PIN, a setting of the build (QUORVEL_DEFAULT_SERVICE_PIN).
std::string_view default_service_pin();

/// The keys the load guarantees, in the order it adds missing ones, with their defaults. The default of
/// photobooth_path is the detected installation and is filled in by the load.
std::vector<std::pair<std::string, std::string>> default_config(std::string_view detected_photobooth_path);

/// What the load needs from other subsystems.
struct ConfigLoadServices {
  std::function<std::string()> detect_default_photobooth_path;
  std::function<std::string(bool use_legacy_source)> generate_hardware_code;
};

/// The outcome of one load, for the application object to act on.
struct ConfigLoadResult {
  base::SettingsSection::Entries settings;   ///< the completed [settings] section
  std::optional<std::string> generated_code; ///< a setup code the load generated and stored
  std::optional<std::string> write_error;    ///< the save failed with this text
  bool incomplete = false;                   ///< custom server mode lacks the server URL or the API key
};

/// The file and the lock that serialises every read-modify-write of it within the process, so two
/// writers on two threads never lose each other's keys. No network request or child process runs
/// under the lock.
class ConfigFile {
public:
  ConfigFile(std::filesystem::path path, std::string line_end);

  const std::filesystem::path& path() const { return path_; }
  const std::string& line_end() const { return line_end_; }

  /// Reads the file, adds defaults and runs the migrations, and writes it back only when something
  /// changed or it was missing. A file that exists but cannot be read or parsed is never overwritten:
  /// the load then goes on with what it could read, prints one line saying why and leaves the file. The
  /// photobooth detection and the setup code's queries run with the lock released; the file is then read
  /// afresh under it.
  ConfigLoadResult load(const ConfigLoadServices& services);

  /// The writer convention: reads the file afresh, sets `keys` in [settings] (added when missing),
  /// removes `removed_keys` from it, writes the whole file in one step and then sets the same keys in
  /// `live`. Throws when the file cannot be read, parsed or written; `live` is then left as it was.
  void write_settings(const std::vector<std::pair<std::string, std::string>>& keys, base::SettingsSection& live,
                      const std::vector<std::string>& removed_keys = {});

  /// The writer convention for a writer that changes more than a few keys: reads the file afresh
  /// (missing: empty), lets `change` edit its [settings] section (added when missing), writes the whole
  /// file in one step and then makes that section the whole of `live` at once. Throws when the file
  /// cannot be read, parsed or written, or when `change` throws; the file and `live` are then left as
  /// they were.
  void rewrite_settings(const std::function<void(base::IniSection& settings)>& change, base::SettingsSection& live);

  /// The configuration import: replaces the whole file with `bytes` in one step (with `mtime` as its
  /// modification time when given), completes it as load() does, writing it back when the load would,
  /// and makes the completed [settings] section the whole of `live`, all in one hold of the lock, so that
  /// no writer's change lands between the copy and the new live settings. The child processes the load
  /// may need run before the lock is taken. Throws when one of them or the copy fails; the file and
  /// `live` are then left as they were.
  ConfigLoadResult import_contents(const std::string& bytes, const std::optional<std::time_t>& mtime,
                                   const ConfigLoadServices& services, base::SettingsSection& live);

private:
  std::filesystem::path path_;
  std::string line_end_;
  std::mutex mutex_;
};

} // namespace app
