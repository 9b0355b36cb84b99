#include "app/config_file.h"

#include "base/atomic_file.h"
#include "base/file.h"
#include "base/log.h"
#include "base/path_text.h"
#include "base/text.h"
#include "reporting/setting_values.h"

#ifndef QUORVEL_DEFAULT_SERVICE_PIN
#error "QUORVEL_DEFAULT_SERVICE_PIN must be set by the build"
#endif

namespace app {

namespace fs = std::filesystem;

fs::path _determine_config_file(const platform::System& system) {
  fs::path base_dir;
  if (auto local = system.getenv("LOCALAPPDATA"); local && !local->empty()) {
    base_dir = base::path_from_utf8(*local);
  } else if (system.is_windows()) {
    base_dir = system.home_dir() / "AppData" / "Local";
  } else {
    base_dir = system.home_dir() / ".config";
  }
  fs::path folder = base_dir / "Velisto_Quorvel";
  std::error_code ignored;
  fs::create_directories(folder, ignored);
  return folder / "agent_config.ini";
}

std::string_view default_service_pin() { return QUORVEL_DEFAULT_SERVICE_PIN; }

std::vector<std::pair<std::string, std::string>> default_config(std::string_view detected_photobooth_path) {
  return {
      {"server_url", ""},
      {"api_key", ""},
      {"admin_backend_url", ""},
      {"photobooth_admin_pin", ""},
      {"photobooth_path", std::string(detected_photobooth_path)},
      {"photobooth_backend_url", "http://127.0.0.1:8000"},
      {"service_pin", std::string(default_service_pin())},
      {"last_reset_eventlog_print_count", "0"},
      {"remote_support_path", "C:\\Program Files\\TeamViewer\\TeamViewer.exe"},
      {"contact_phone", ""},
      {"contact_whatsapp", ""},
      {"contact_email", ""},
      {"start_fullscreen", "False"},
      {"mode_toggle_email", "True"},
      {"mode_toggle_cloud", "True"},
      {"mode_toggle_gallery_qr", "True"},
      {"mode_toggle_single_image_qr", "True"},
      {"auto_lower_quorvel", "True"},
      {"auto_captive_portal_check", "True"},
      {"auto_update_check", "True"},
      {"update_manifest_url", std::string(reporting::DEFAULT_UPDATE_MANIFEST_URL)},
      {"upload_test_url", ""},
      {"report_interval_seconds", "30"},
      {"material_warning_threshold", "0"},
      {"last_material_warning_check_print_count", "0"},
      {"language", "auto"},
      {"hardware_code", ""},
  };
}

ConfigTooLarge::ConfigTooLarge(std::size_t bytes)
    : std::runtime_error("agent_config.ini would take " + std::to_string(bytes) + " bytes, more than the " +
                         std::to_string(base::MAX_INI_FILE_BYTES) +
                         " bytes that are read back at the next start; the file stays as it was"),
      bytes_(bytes) {}

ConfigFile::ConfigFile(fs::path path, std::string line_end) : path_(std::move(path)), line_end_(std::move(line_end)) {}

namespace {

/// Whether UTF-8 text from a setting names something on disk.
bool path_exists(std::string_view utf8_path) {
  std::error_code ec;
  return fs::exists(base::path_from_utf8(utf8_path), ec);
}

/// The file as the load found it.
struct LoadedFile {
  bool existed = false;
  base::IniDocument document;
  /// The file is there but unusable: it must survive the load untouched, the operator may still mend it.
  bool keep_as_is = false;
  /// The line that says why the file is kept as it is.
  std::optional<std::string> warning;
};

/// Parses the file's `bytes` as the load reads them: strictly, else what can be read of them.
void parse_for_load(LoadedFile& loaded, std::string_view bytes, const fs::path& path) {
  try {
    loaded.document = base::IniDocument::parse(bytes);
  } catch (const base::IniError& e) {
    loaded.warning = "Warnung: Konfigurationsdatei " + base::path_to_utf8(path) + " ist fehlerhaft (" + e.what() +
                     "); sie bleibt unverändert, es gelten die lesbaren Werte und Standardwerte.";
    loaded.document = base::IniDocument::parse_lenient(bytes);
    loaded.keep_as_is = true;
  }
}

LoadedFile read_for_load(const fs::path& path) {
  LoadedFile loaded;
  std::error_code ec;
  loaded.existed = fs::exists(path, ec);
  if (!loaded.existed) return loaded;
  const base::FileRead file = base::read_file(path, base::MAX_INI_FILE_BYTES);
  if (file.ok()) {
    parse_for_load(loaded, file.bytes, path);
  } else if (!fs::is_directory(path, ec)) {
    // A folder in the way is no file to keep: the save reports it.
    loaded.warning = "Warnung: Konfigurationsdatei " + base::path_to_utf8(path) +
                     " kann nicht gelesen werden; sie bleibt unverändert, es gelten die Standardwerte.";
    loaded.keep_as_is = true;
  }
  return loaded;
}

bool lacks_setup_code(const base::IniSection& settings) {
  return base::trim(settings.get("hardware_code").value_or("")).empty();
}

/// What every migration step may look at besides the [settings] section.
struct MigrationContext {
  const std::string& detected_photobooth_path;
  /// The setup code to store when the file holds none, generated before the lock was taken; empty for none.
  const std::string& setup_code;
  ConfigLoadResult& result;
};

/// One step of the load: brings `settings` up to date and says whether it changed anything.
using MigrationStep = bool (*)(base::IniSection& settings, const MigrationContext& context);

bool drop_obsolete_keys(base::IniSection& settings, const MigrationContext&) {
  return settings.erase("photobooth_image_folder");
}

bool add_missing_defaults(base::IniSection& settings, const MigrationContext& context) {
  bool changed = false;
  for (auto& [key, value] : default_config(context.detected_photobooth_path)) {
    if (!settings.contains(key)) {
      settings.set(key, value);
      changed = true;
    }
  }
  return changed;
}

bool restore_blank_service_pin(base::IniSection& settings, const MigrationContext&) {
  if (!base::trim(settings.get("service_pin").value_or("")).empty()) return false;
  settings.set("service_pin", std::string(default_service_pin()));
  return true;
}

// Files from before the portal mode report to their own server when they name one.
bool add_server_mode(base::IniSection& settings, const MigrationContext&) {
  if (settings.contains("server_mode")) return false;
  const bool has_server =
      !settings.get("server_url").value_or("").empty() || !settings.get("api_key").value_or("").empty();
  settings.set("server_mode", std::string(has_server ? reporting::SERVER_MODE_CUSTOM : reporting::SERVER_MODE_VELISTO));
  return true;
}

bool add_hardware_code(base::IniSection& settings, const MigrationContext& context) {
  if (!lacks_setup_code(settings) || context.setup_code.empty()) return false;
  settings.set("hardware_code", context.setup_code);
  context.result.generated_code = context.setup_code;
  return true;
}

bool update_photobooth_path(base::IniSection& settings, const MigrationContext& context) {
  const std::string existing = base::trim(settings.get("photobooth_path").value_or(""));
  const bool needs_update = existing.empty() || !path_exists(existing) || base::contains(existing, "Photobooth-App");
  if (!needs_update || context.detected_photobooth_path.empty()) return false;
  settings.set("photobooth_path", context.detected_photobooth_path);
  return true;
}

/// The load's steps in the order they run; the defaults come before the steps that read them.
constexpr MigrationStep MIGRATION_STEPS[] = {
    drop_obsolete_keys, add_missing_defaults, restore_blank_service_pin,
    add_server_mode,    add_hardware_code,    update_photobooth_path,
};

/// What the load made of a file, before it is stored.
struct Completion {
  ConfigLoadResult result;
  /// A migration changed something: the file is to be written.
  bool changed = false;
};

/// Runs the migrations on `loaded` and fills in the result as it stands when the file can be stored. A
/// file without a setup code gets `setup_code` (none when it is empty).
Completion complete_loaded_file(LoadedFile& loaded, const std::string& detected, const std::string& setup_code) {
  Completion completion;
  base::IniSection& settings = loaded.document.ensure("settings");
  const MigrationContext context{detected, setup_code, completion.result};
  for (MigrationStep step : MIGRATION_STEPS) completion.changed = step(settings, context) || completion.changed;
  completion.result.settings = settings.entries();
  const bool portal = settings.get("server_mode").value_or(std::string(reporting::SERVER_MODE_CUSTOM)) ==
                      reporting::SERVER_MODE_VELISTO;
  completion.result.incomplete =
      !portal && (settings.get("server_url").value_or("").empty() || settings.get("api_key").value_or("").empty());
  return completion;
}

/// The bytes of `document` as the file holds them. Every write of the file goes through here: what the
/// load could not read back is refused, so no write ever costs the next start its settings.
std::string stored_form(const base::IniDocument& document, const std::string& line_end) {
  std::string text = document.serialize(line_end);
  if (text.size() > base::MAX_INI_FILE_BYTES) throw ConfigTooLarge(text.size());
  return text;
}

/// Writes the load's completion of `loaded` when the load must; a failed save goes into the result, which
/// then skips the incomplete-configuration check.
void save_loaded_file(const fs::path& path, const std::string& line_end, const LoadedFile& loaded,
                      Completion& completion) {
  std::error_code ec;
  if (loaded.keep_as_is || (!completion.changed && fs::exists(path, ec))) return;
  try {
    base::write_file_atomically(path, stored_form(loaded.document, line_end));
  } catch (const std::exception& e) {
    completion.result.write_error = e.what();
    completion.result.incomplete = false;
  }
}

std::string detect_photobooth_path(const ConfigLoadServices& services) {
  return services.detect_default_photobooth_path ? services.detect_default_photobooth_path() : "";
}

} // namespace

// The setup code's queries run child processes that may take seconds: they run with the lock released,
// and the file is read again under the lock afterwards, so a writer that landed meanwhile is kept.
ConfigLoadResult ConfigFile::load(const ConfigLoadServices& services) {
  const std::string detected = detect_photobooth_path(services);
  std::optional<std::string> setup_code;
  bool code_for_existing_file = false;
  for (;;) {
    std::unique_lock lock(mutex_);
    LoadedFile loaded = read_for_load(path_);
    const bool code_fits = setup_code && code_for_existing_file == loaded.existed;
    // No step before the setup code's sets one, so the file as read says whether it needs one.
    if (!code_fits && lacks_setup_code(loaded.document.ensure("settings"))) {
      lock.unlock();
      code_for_existing_file = loaded.existed;
      setup_code = services.generate_hardware_code ? services.generate_hardware_code(loaded.existed) : "";
      continue;
    }
    Completion completion = complete_loaded_file(loaded, detected, code_fits ? *setup_code : std::string());
    save_loaded_file(path_, line_end_, loaded, completion);
    lock.unlock();
    if (loaded.warning) base::print_line(*loaded.warning);
    return completion.result;
  }
}

// The load after the copy would read exactly `bytes`, from a file that then exists: a setup code it needs
// comes from the earlier list of machine facts. The copy and the load's rewrite are one write.
ConfigFile::PreparedImport ConfigFile::prepare_import(const std::string& bytes, const std::optional<std::time_t>& mtime,
                                                      const ConfigLoadServices& services) const {
  if (bytes.size() > base::MAX_INI_FILE_BYTES) throw ConfigTooLarge(bytes.size());
  const std::string detected = detect_photobooth_path(services);
  LoadedFile loaded;
  loaded.existed = true;
  parse_for_load(loaded, bytes, path_);
  std::string setup_code;
  if (lacks_setup_code(loaded.document.ensure("settings")) && services.generate_hardware_code) {
    setup_code = services.generate_hardware_code(true);
  }
  Completion completion = complete_loaded_file(loaded, detected, setup_code);
  PreparedImport prepared;
  if (completion.changed && !loaded.keep_as_is) {
    prepared.stored = stored_form(loaded.document, line_end_);
  } else {
    prepared.stored = bytes;
    prepared.mtime = mtime;
  }
  prepared.result = std::move(completion.result);
  prepared.warning = std::move(loaded.warning);
  return prepared;
}

ConfigLoadResult ConfigFile::commit_import(const PreparedImport& prepared, base::SettingsSection& live) {
  std::unique_lock lock(mutex_);
  base::write_file_atomically(path_, prepared.stored);
  if (prepared.mtime) base::set_modification_time(path_, *prepared.mtime);
  live.replace(prepared.result.settings);
  lock.unlock();
  if (prepared.warning) base::print_line(*prepared.warning);
  return prepared.result;
}

ConfigLoadResult ConfigFile::import_contents(const std::string& bytes, const std::optional<std::time_t>& mtime,
                                             const ConfigLoadServices& services, base::SettingsSection& live) {
  return commit_import(prepare_import(bytes, mtime, services), live);
}

void ConfigFile::write_settings(const std::vector<std::pair<std::string, std::string>>& keys,
                                base::SettingsSection& live, const std::vector<std::string>& removed_keys) {
  std::lock_guard lock(mutex_);
  base::IniDocument document = base::read_ini_file(path_);
  base::IniSection& settings = document.ensure("settings");
  for (const auto& [key, value] : keys) settings.set(key, value);
  for (const std::string& key : removed_keys) settings.erase(key);
  base::write_file_atomically(path_, stored_form(document, line_end_));
  for (const auto& [key, value] : keys) live.set(key, value);
}

void ConfigFile::rewrite_settings(const std::function<void(base::IniSection& settings)>& change,
                                  base::SettingsSection& live) {
  std::lock_guard lock(mutex_);
  base::IniDocument document = base::read_ini_file(path_);
  base::IniSection& settings = document.ensure("settings");
  change(settings);
  base::write_file_atomically(path_, stored_form(document, line_end_));
  live.replace(settings.entries());
}

} // namespace app
