#include "app/config_file.h"

#include "base/atomic_file.h"
#include "base/file.h"
#include "base/log.h"
#include "base/text.h"
#include "reporting/reporting_config.h"
#include "reporting/update_manifest.h"

#ifndef QUORVEL_DEFAULT_SERVICE_PIN
#error "QUORVEL_DEFAULT_SERVICE_PIN must be set by the build"
#endif

namespace app {

namespace fs = std::filesystem;

fs::path _determine_config_file(const platform::System& system) {
  fs::path base_dir;
  if (auto local = system.getenv("LOCALAPPDATA"); local && !local->empty()) {
    base_dir = *local;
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

bool path_exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::path(path), ec);
}

} // namespace

ConfigLoadResult ConfigFile::load(const ConfigLoadServices& services) {
  std::lock_guard lock(mutex_);
  ConfigLoadResult result;

  const bool config_file_exists = path_exists(path_.string());
  base::IniDocument document;
  // A file that is there but unusable must survive the load untouched; the operator may still mend it.
  bool keep_file_as_is = false;
  if (config_file_exists) {
    const base::FileRead file = base::read_file(path_);
    std::optional<std::string> bytes;
    if (file.ok()) bytes = file.bytes;
    std::error_code ec;
    if (!bytes && !fs::is_directory(path_, ec)) {
      base::print_line("Warnung: Konfigurationsdatei " + path_.string() +
                       " kann nicht gelesen werden; sie bleibt unverändert, es gelten die Standardwerte.");
      keep_file_as_is = true;
    } else if (bytes) {
      try {
        document = base::IniDocument::parse(*bytes);
      } catch (const base::IniError& e) {
        base::print_line("Warnung: Konfigurationsdatei " + path_.string() + " ist fehlerhaft (" + e.what() +
                         "); sie bleibt unverändert, es gelten die lesbaren Werte und Standardwerte.");
        document = base::IniDocument::parse_lenient(*bytes);
        keep_file_as_is = true;
      }
    }
  }

  base::IniSection& settings = document.ensure("settings");
  bool changed = false;

  if (settings.erase("photobooth_image_folder")) changed = true;

  const std::string detected = services.detect_default_photobooth_path ? services.detect_default_photobooth_path() : "";

  for (auto& [key, value] : default_config(detected)) {
    if (!settings.contains(key)) {
      settings.set(key, value);
      changed = true;
    }
  }

  if (base::trim(settings.get("service_pin").value_or("")).empty()) {
    settings.set("service_pin", std::string(default_service_pin()));
    changed = true;
  }

  if (!settings.contains("server_mode")) {
    bool has_server = !settings.get("server_url").value_or("").empty() || !settings.get("api_key").value_or("").empty();
    settings.set("server_mode",
                 std::string(has_server ? reporting::SERVER_MODE_CUSTOM : reporting::SERVER_MODE_VELISTO));
    changed = true;
  }

  if (base::trim(settings.get("hardware_code").value_or("")).empty() && services.generate_hardware_code) {
    std::string code = services.generate_hardware_code(config_file_exists);
    if (!code.empty()) {
      settings.set("hardware_code", code);
      result.generated_code = code;
      changed = true;
    }
  }

  const std::string existing = base::trim(settings.get("photobooth_path").value_or(""));
  const bool needs_update = existing.empty() || !path_exists(existing) || base::contains(existing, "Photobooth-App");
  if (needs_update && !detected.empty()) {
    settings.set("photobooth_path", detected);
    changed = true;
  }

  if ((changed || !path_exists(path_.string())) && !keep_file_as_is) {
    try {
      base::write_file_atomically(path_, document.serialize(line_end_));
    } catch (const std::exception& e) {
      result.write_error = e.what();
    }
  }

  const base::IniSection& final_settings = *document.find("settings");
  result.settings = final_settings.entries;
  if (!result.write_error) {
    const bool portal = final_settings.get("server_mode").value_or(std::string(reporting::SERVER_MODE_CUSTOM)) ==
                        reporting::SERVER_MODE_VELISTO;
    result.incomplete =
        !portal && (final_settings.get("server_url").value_or("").empty() || final_settings.get("api_key").value_or("").empty());
  }
  return result;
}

void ConfigFile::write_settings(const std::vector<std::pair<std::string, std::string>>& keys,
                                base::SettingsSection& live) {
  std::lock_guard lock(mutex_);
  base::IniDocument document = base::read_ini_file(path_);
  base::IniSection& settings = document.ensure("settings");
  for (const auto& [key, value] : keys) settings.set(key, value);
  base::write_file_atomically(path_, document.serialize(line_end_));
  for (const auto& [key, value] : keys) live.set(key, value);
}

} // namespace app
