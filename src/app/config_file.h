// The configuration file agent_config.ini: where it lives, its keys and defaults, the load with its
// migrations, and the one way every writer changes it. Tk-free (library quorvel_app_core, built for the
// Windows tests too); paths that come from settings or the environment are UTF-8 text.
#pragma once

#include "base/ini.h"
#include "base/settings_section.h"
#include "platform/system.h"

#include <cstddef>
#include <ctime>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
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

/// The configuration would be stored larger than the load reads back (base::MAX_INI_FILE_BYTES), so the next
/// start would refuse the file and give every setting its default: it is not written, and the file stays
/// as it was. what() names both sizes.
class ConfigTooLarge : public std::runtime_error {
public:
  explicit ConfigTooLarge(std::size_t bytes);
  std::size_t bytes() const { return bytes_; }

private:
  std::size_t bytes_;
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
  /// changed or it was missing. What would be stored larger than the load reads back is not written: the
  /// result's write_error says so (ConfigTooLarge) and the file stays as it was, readable at the next start. A file
  /// that exists but cannot be read or parsed is never overwritten: the load then goes on with what it could read,
  /// prints one line saying why and leaves the file. The photobooth detection and the setup code's queries run with the
  /// lock released; the file is then read afresh under it.
  ConfigLoadResult load(const ConfigLoadServices& services);

  /// The writer convention: reads the file afresh, sets `keys` in [settings] (added when missing),
  /// removes `removed_keys` from it, writes the whole file in one step and then sets the same keys in
  /// `live`. Throws when the file cannot be read, parsed or written, also ConfigTooLarge; `live` is then
  /// left as it was.
  void write_settings(const std::vector<std::pair<std::string, std::string>>& keys, base::SettingsSection& live,
                      const std::vector<std::string>& removed_keys = {});

  /// The writer convention for a writer that changes more than a few keys: reads the file afresh
  /// (missing: empty), lets `change` edit its [settings] section (added when missing), writes the whole
  /// file in one step and then makes that section the whole of `live` at once. Throws when the file
  /// cannot be read, parsed or written (ConfigTooLarge included), or when `change` throws; the file and
  /// `live` are then left as they were.
  void rewrite_settings(const std::function<void(base::IniSection& settings)>& change, base::SettingsSection& live);

  /// An archive's configuration file as the import will store it, completed and checked.
  struct PreparedImport {
    /// The bytes the file will hold: the archive's own, or their completion when the load changes them.
    std::string stored;
    /// The modification time to give the file: the archive's, when its bytes are stored as they are.
    std::optional<std::time_t> mtime;
    /// What the load gives for the stored file.
    ConfigLoadResult result;
    /// The line the load prints about a file it keeps as it is.
    std::optional<std::string> warning;
  };

  /// The first step of the configuration import: completes `bytes` (with `mtime` as their modification
  /// time, when given) as load() would complete them once copied, generating a setup code when they hold
  /// none, so that the file is written once. Touches neither the file nor the live settings; throws
  /// ConfigTooLarge when the file would be stored larger than the load reads back, and whatever the setup
  /// code's queries throw.
  PreparedImport prepare_import(const std::string& bytes, const std::optional<std::time_t>& mtime,
                                const ConfigLoadServices& services) const;

  /// The second step: replaces the whole file with the prepared bytes in one step and makes the completed
  /// [settings] section the whole of `live`, in one hold of the lock, so that no writer's change lands
  /// between the copy and the new live settings. Throws when the write fails; the file and `live` are
  /// then left as they were.
  ConfigLoadResult commit_import(const PreparedImport& prepared, base::SettingsSection& live);

  /// Both steps of the import at once.
  ConfigLoadResult import_contents(const std::string& bytes, const std::optional<std::time_t>& mtime,
                                   const ConfigLoadServices& services, base::SettingsSection& live);

private:
  std::filesystem::path path_;
  std::string line_end_;
  std::mutex mutex_;
};

} // namespace app
