/*
 * Works out the photobooth program's folders from the setting `photobooth_path` and environment
 * variables. A setting that names a Python script places config and storage around that script;
 * otherwise the lookups fall back to the per-user root from LOCALAPPDATA or, on Windows, from the
 * home folder. A missing root travels up as an empty optional, so each function that builds on
 * another checks the result before it appends a name. The kiosk profile takes a separate route
 * that ignores the setting and tries VELISTO_DATA_DIR first.
 */
#include "photobooth/locations.h"

#include "base/text.h"
#include "base/path_text.h"

#include <array>
#include <system_error>

namespace photobooth {

using base::path_from_utf8;
using base::path_to_utf8;

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 2> kProgramFilesVariables{"ProgramFiles", "ProgramFiles(x86)"};
constexpr std::array<std::string_view, 4> kDefaultProgramNames{"PhotoboothApp-release.exe", "PhotoboothApp.exe",
                                                               "Velisto.exe", "VelistoApp.exe"};

/// The variable's value when it is set and not empty.
std::optional<std::string> non_empty_env(const platform::System& system, std::string_view name) {
  auto value = system.getenv(name);
  // An empty variable counts as unset; joined with "Velisto" it would otherwise give a path
  // relative to the working directory.
  if (!value || value->empty()) return std::nullopt;
  return value;
}

} // namespace

std::filesystem::path expand_user(std::string_view text, const platform::System& system) {
  if (text.empty() || text.front() != '~') return path_from_utf8(text);
  if (text.size() == 1) return system.home_dir();
  // A backslash separates only on Windows; elsewhere it is an ordinary file name character, so
  // "~\x" stays as it is.
  const bool separator = text[1] == '/' || (system.is_windows() && text[1] == '\\');
  // "~name" (another user's home) is left as it is.
  if (!separator) return path_from_utf8(text);
  std::string_view rest = text.substr(2);
  return rest.empty() ? system.home_dir() : system.home_dir() / path_from_utf8(rest);
}

std::string _detect_default_photobooth_path(const platform::System& system) {
  for (std::string_view variable : kProgramFilesVariables) {
    auto base_dir = non_empty_env(system, variable);
    if (!base_dir) continue;
    for (std::string_view name : kDefaultProgramNames) {
      fs::path candidate = path_from_utf8(*base_dir) / "Velisto" / fs::path(name);
      // The error_code overload keeps an unreadable folder from throwing; it counts as not found
      // and the search moves on.
      std::error_code ec;
      if (fs::exists(candidate, ec)) return path_to_utf8(candidate);
    }
  }
  return "";
}

std::optional<std::filesystem::path> _get_photobooth_path(const base::SettingsSection& settings) {
  std::string value = base::trim(settings.get("photobooth_path", ""));
  if (value.empty()) return std::nullopt;
  return path_from_utf8(value);
}

bool is_script_path(const fs::path& path) {
  // extension() yields just the last suffix with its dot: "start.PYW" gives ".pyw" and matches,
  // "start.py.exe" gives ".exe" and does not.
  std::string suffix = base::to_lower_ascii(path_to_utf8(path.extension()));
  return suffix == ".py" || suffix == ".pyw";
}

bool is_python_photobooth(const base::SettingsSection& settings) {
  auto path = _get_photobooth_path(settings);
  return path && is_script_path(*path);
}

std::optional<PythonPhotoboothPaths> _resolve_python_photobooth_paths(const base::SettingsSection& settings) {
  auto path = _get_photobooth_path(settings);
  if (!path || !is_script_path(*path)) return std::nullopt;
  std::error_code ec;
  fs::path absolute = fs::absolute(*path, ec);
  // On failure fs::absolute returns an empty path, so the configured path stands in.
  if (ec) absolute = *path;
  // weakly_canonical also accepts a path whose last parts do not exist. As links are followed, the
  // folders below lie beside the link's target, not beside the link.
  fs::path resolved = fs::weakly_canonical(absolute, ec);
  if (ec) resolved = absolute;
  fs::path script_dir = resolved.parent_path();
  // "/opt/booth/app/main.py" gives the config folder "/opt/booth/app/config" and the storage
  // folder "/opt/booth/storage".
  return PythonPhotoboothPaths{resolved, script_dir / "config", script_dir.parent_path() / "storage"};
}

std::optional<std::filesystem::path> _get_local_appdata_root(const platform::System& system) {
  if (auto local = non_empty_env(system, "LOCALAPPDATA")) return path_from_utf8(*local) / "Velisto";
  if (system.is_windows()) return system.home_dir() / "AppData" / "Local" / "Velisto";
  return std::nullopt;
}

std::optional<std::filesystem::path> get_photobooth_config_dir(const base::SettingsSection& settings,
                                                               const platform::System& system) {
  if (auto script = _resolve_python_photobooth_paths(settings)) return script->config_dir;
  auto root = _get_local_appdata_root(system);
  if (!root) return std::nullopt;
  return *root / "config";
}

std::optional<std::filesystem::path> get_photobooth_storage_dir(const base::SettingsSection& settings,
                                                                const platform::System& system) {
  if (auto script = _resolve_python_photobooth_paths(settings)) return script->storage_dir;
  auto root = _get_local_appdata_root(system);
  if (!root) return std::nullopt;
  return *root / "storage";
}

std::optional<std::filesystem::path> get_photobooth_counters_path(const base::SettingsSection& settings,
                                                                  const platform::System& system) {
  auto config_dir = get_photobooth_config_dir(settings, system);
  if (!config_dir) return std::nullopt;
  return *config_dir / "counters.json";
}

std::optional<std::filesystem::path> _get_photobooth_appdata_dir(const platform::System& system) {
  // The config and storage lookups above call _get_local_appdata_root directly, so this variable
  // does not move them.
  if (auto data_dir = non_empty_env(system, "VELISTO_DATA_DIR")) return expand_user(*data_dir, system);
  return _get_local_appdata_root(system);
}

std::optional<std::filesystem::path> _get_chrome_kiosk_profile_dir(const platform::System& system) {
  auto data_dir = _get_photobooth_appdata_dir(system);
  if (!data_dir) return std::nullopt;
  return *data_dir / "storage" / "chrome-kiosk-profile";
}

} // namespace photobooth
