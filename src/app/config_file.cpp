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

ConfigFile::ConfigFile(fs::path path, std::string line_end) : path_(std::move(path)), line_end_(std::move(line_end)) {}

namespace {

/// Whether UTF-8 text from a setting names something on disk.
bool path_exists(std::string_view utf8_path) {
  std::error_code ec;
  return fs::exists(base::path_from_utf8(utf8_path), ec);
}

/// What every migration step may look at besides the [settings] section.
struct MigrationContext {
  const ConfigLoadServices& services;
  const std::string& detected_photobooth_path;
  bool config_file_existed;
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

// A booth whose file existed before this load gets its code from the earlier list of machine facts.
bool add_hardware_code(base::IniSection& settings, const MigrationContext& context) {
  if (!base::trim(settings.get("hardware_code").value_or("")).empty() || !context.services.generate_hardware_code) {
    return false;
  }
  std::string code = context.services.generate_hardware_code(context.config_file_existed);
  if (code.empty()) return false;
  settings.set("hardware_code", code);
  context.result.generated_code = std::move(code);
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

} // namespace

ConfigLoadResult ConfigFile::load(const ConfigLoadServices& services) {
  std::lock_guard lock(mutex_);
  ConfigLoadResult result;

  std::error_code ec;
  const bool config_file_exists = fs::exists(path_, ec);
  base::IniDocument document;
  // A file that is there but unusable must survive the load untouched; the operator may still mend it.
  bool keep_file_as_is = false;
  if (config_file_exists) {
    const base::FileRead file = base::read_file(path_, base::MAX_INI_FILE_BYTES);
    if (file.ok()) {
      try {
        document = base::IniDocument::parse(file.bytes);
      } catch (const base::IniError& e) {
        base::print_line("Warnung: Konfigurationsdatei " + base::path_to_utf8(path_) + " ist fehlerhaft (" + e.what() +
                         "); sie bleibt unverändert, es gelten die lesbaren Werte und Standardwerte.");
        document = base::IniDocument::parse_lenient(file.bytes);
        keep_file_as_is = true;
      }
    } else if (!fs::is_directory(path_, ec)) {
      // A folder in the way is no file to keep: the save below reports it.
      base::print_line("Warnung: Konfigurationsdatei " + base::path_to_utf8(path_) +
                       " kann nicht gelesen werden; sie bleibt unverändert, es gelten die Standardwerte.");
      keep_file_as_is = true;
    }
  }

  base::IniSection& settings = document.ensure("settings");
  const std::string detected = services.detect_default_photobooth_path ? services.detect_default_photobooth_path() : "";
  const MigrationContext context{services, detected, config_file_exists, result};
  bool changed = false;
  for (MigrationStep step : MIGRATION_STEPS) changed = step(settings, context) || changed;

  if ((changed || !fs::exists(path_, ec)) && !keep_file_as_is) {
    try {
      base::write_file_atomically(path_, document.serialize(line_end_));
    } catch (const std::exception& e) {
      result.write_error = e.what();
    }
  }

  const base::IniSection& final_settings = *document.find("settings");
  result.settings = final_settings.entries();
  if (!result.write_error) {
    const bool portal = final_settings.get("server_mode").value_or(std::string(reporting::SERVER_MODE_CUSTOM)) ==
                        reporting::SERVER_MODE_VELISTO;
    result.incomplete = !portal && (final_settings.get("server_url").value_or("").empty() ||
                                    final_settings.get("api_key").value_or("").empty());
  }
  return result;
}

void ConfigFile::write_settings(const std::vector<std::pair<std::string, std::string>>& keys,
                                base::SettingsSection& live, const std::vector<std::string>& removed_keys) {
  std::lock_guard lock(mutex_);
  base::IniDocument document = base::read_ini_file(path_);
  base::IniSection& settings = document.ensure("settings");
  for (const auto& [key, value] : keys) settings.set(key, value);
  for (const std::string& key : removed_keys) settings.erase(key);
  base::write_file_atomically(path_, document.serialize(line_end_));
  for (const auto& [key, value] : keys) live.set(key, value);
}

void ConfigFile::rewrite_settings(const std::function<void(base::IniSection& settings)>& change,
                                  base::SettingsSection& live) {
  std::lock_guard lock(mutex_);
  base::IniDocument document = base::read_ini_file(path_);
  base::IniSection& settings = document.ensure("settings");
  change(settings);
  base::write_file_atomically(path_, document.serialize(line_end_));
  live.replace(settings.entries());
}

void ConfigFile::replace_contents(const std::optional<std::string>& bytes) {
  std::lock_guard lock(mutex_);
  if (bytes) {
    base::write_file_atomically(path_, *bytes);
  } else {
    fs::remove(path_);
  }
}

} // namespace app
