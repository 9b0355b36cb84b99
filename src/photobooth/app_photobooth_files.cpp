// StatusAgentApp members of photobooth control: its JSON files, its installed version and the photobooth
// facts of the status report. The update manifest reaches the snapshot here, as plain version texts.
#include "app/status_agent_app.h"
#include "photobooth/installed_version.h"
#include "photobooth/json_file.h"
#include "photobooth/status_snapshot.h"
#include "reporting/update_manifest.h"

namespace app {

std::optional<photobooth::JsonValue> StatusAgentApp::_read_json_file(
    const std::optional<std::filesystem::path>& file_path) const {
  return photobooth::_read_json_file(file_path);
}

void StatusAgentApp::_write_json_file(const std::filesystem::path& file_path, const photobooth::JsonValue& data) const {
  // The line end comes from json_line_end for this system, so callers of this member cannot pick
  // one that differs from the other JSON writes of the app.
  photobooth::_write_json_file(file_path, data, photobooth::json_line_end(system));
}

std::optional<std::string> StatusAgentApp::_get_photobooth_installed_version() {
  version_cache_thread_.check();
  return photobooth::_get_photobooth_installed_version(config, system, _photobooth_version_cache);
}

std::optional<std::string> StatusAgentApp::_read_version_from_script(
    const std::optional<std::filesystem::path>& script_path) const {
  return photobooth::_read_version_from_script(script_path);
}

std::optional<std::string> StatusAgentApp::_read_windows_executable_version(
    const std::optional<std::filesystem::path>& executable_path) const {
  return photobooth::_read_windows_executable_version(system, executable_path);
}

// The folder is looked up anew for each call and may be none; that case is passed on rather than
// handled here.
photobooth::PhotoboothFeatureFlags StatusAgentApp::_get_photobooth_feature_flags() const {
  return photobooth::_get_photobooth_feature_flags(get_photobooth_config_dir());
}

photobooth::SessionActivity StatusAgentApp::_get_latest_session_activity() const {
  return photobooth::_get_latest_session_activity(get_photobooth_storage_dir());
}

// Both folders are settled before the snapshot begins, while the running check, the installed
// version and the manifest go in as callbacks that the snapshot code calls when it needs them.
// They capture this, so the app must outlive their use.
photobooth::PhotoboothStatusSnapshot StatusAgentApp::get_photobooth_status_snapshot() {
  photobooth::SnapshotSources sources;
  sources.config_dir = get_photobooth_config_dir();
  sources.storage_dir = get_photobooth_storage_dir();
  sources.is_photobooth_running = [this] { return _is_photobooth_running(); };
  sources.installed_version = [this] { return _get_photobooth_installed_version(); };
  sources.app_version = std::string(APP_VERSION);
  sources.latest_versions = [this] {
    photobooth::LatestVersionsByProduct versions;
    // Only latest_version is copied from an entry, under the same product key, which keeps the
    // manifest's own type out of the snapshot code.
    for (const auto& [product, entry] : _fetch_update_manifest_products(false))
      versions[product] = entry.latest_version;
    return versions;
  };
  return photobooth::get_photobooth_status_snapshot(sources);
}

} // namespace app
