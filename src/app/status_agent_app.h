// StatusAgentApp: the application object that every service of the agent hangs on.
//
// This header is the map of the system: every member is declared here, grouped by subsystem, and
// defined in the folder of its subsystem (photobooth/app_print_totals.cpp defines get_print_job_count).
// The logic lives in free functions of those folders; the members read settings, call them and hand the
// results to the GUI.
//
// Thread rule: construction and every widget operation run on the GUI thread. Members that background
// threads call say so; shared state is atomic or guarded by `state_mutex_`.
#pragma once

#include "app/config_file.h"
#include "app/constants.h"
#include "base/settings_section.h"
#include "base/stop_event.h"
#include "i18n/text_lookup.h"
#include "platform/system.h"
#include "reporting/setup_code.h"
#include "theme/palette.h"
#include "tk/interp.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace app {

/// One row of the status card: the Tk paths of its name label and its value label.
struct StatusRow {
  std::string name_label;
  std::string value_label;
};

class StatusAgentApp {
public:
  /// Builds the application on a fresh root window whose event loop has not started yet. Runs the
  /// construction steps in their fixed order; a failure escapes to start-up, which ends with status 1.
  StatusAgentApp(tk::Interp& interp, platform::System& system, LoadTimeConstants constants,
                 theme::Palette colors);
  StatusAgentApp(const StatusAgentApp&) = delete;
  StatusAgentApp& operator=(const StatusAgentApp&) = delete;

  // --- Agent shell ---------------------------------------------------------------------------------
  tk::Interp& tk;
  /// Path of the root window, the main window.
  const std::string root = ".";
  platform::System& system;
  const LoadTimeConstants constants;
  /// The live [settings] section of the configuration file.
  base::SettingsSection config;
  /// The configuration file and the lock every writer of it takes.
  ConfigFile config_file;
  /// Reads the configuration file, completes and migrates it, writes it back when something changed and
  /// returns its [settings] section. May show the save-error box or the incomplete-configuration warning.
  base::SettingsSection::Entries load_or_create_config();
  /// Schedules `fn` on the GUI thread's event loop (the 0 ms callback). Any thread; dropped once the
  /// root window is gone.
  void post_to_gui(std::function<void()> fn);

  // --- Localisation and theme ----------------------------------------------------------------------
  /// The text of `key` in the current language, else English, else the key itself, with its fields
  /// filled from `args`. Any thread. Throws i18n::TextFormatError when the arguments do not fit.
  std::string get_string(std::string_view key, std::initializer_list<i18n::TextArg> args = {}) const;
  /// The items of a list text (the Wi-Fi steps), each formatted with `args`.
  std::vector<std::string> get_string_list(std::string_view key, std::initializer_list<i18n::TextArg> args = {}) const;
  /// The active language code. Written on the GUI thread only; read by every lookup.
  std::string current_language() const;
  void set_current_language(std::string_view code);
  /// Sets the current language from the saved choice or from the system (construction).
  void _setup_language();
  /// Makes `lang_code` current, stores it and re-labels the window; an unknown code changes nothing.
  void switch_language(std::string_view lang_code);
  /// Stores the language in the configuration file and the live section; prints a line on failure.
  void _persist_language_choice(std::string_view lang_code);
  /// The palette, computed once before the root window existed.
  const theme::Palette COLORS;
  /// The hover colour of a button colour.
  static std::string _darken_color(std::string_view color);

  // --- Photobooth control: locations and totals -----------------------------------------------------
  std::string _detect_default_photobooth_path() const;
  std::optional<std::filesystem::path> get_photobooth_config_dir() const;
  std::optional<std::filesystem::path> get_photobooth_storage_dir() const;
  std::optional<std::filesystem::path> get_photobooth_counters_path() const;
  /// The print total; falls back to the Windows print event log. Any thread; never fails.
  long long get_print_job_count();
  /// The photo-session total. Any thread; never fails.
  long long get_session_count();
  long long _get_print_count_from_event_log();
  /// The process handle of the photobooth software started by this program, its path and the start
  /// mode for the next start; guarded by `state_mutex_`.
  std::shared_ptr<platform::Process> photobooth_process;
  std::optional<std::filesystem::path> photobooth_process_path;
  std::optional<std::string> pending_photobooth_mode;
  std::atomic<long long> initial_print_count{0};
  std::atomic<long long> initial_session_count{0};

  // --- Status reporting: configuration and setup code ----------------------------------------------
  bool uses_velisto_server_mode() const;
  bool has_valid_reporting_configuration() const;
  std::string get_effective_server_url() const;
  std::string get_effective_api_key();
  std::string get_effective_admin_backend_url() const;
  /// The setup code in use; generates and caches one when none is stored. Any thread.
  std::string get_hardware_fingerprint();
  std::string _generate_hardware_code(bool use_legacy_source);
  reporting::HardwareFingerprintCache _hardware_fingerprint;
  base::StopEvent stop_event;
  /// Seconds since the Unix epoch at construction; the base of the uptime.
  double start_time = 0;
  std::atomic<bool> _update_check_in_progress{false};
  std::atomic<bool> _material_warning_shown{false};

  // --- Main window ----------------------------------------------------------------------------------
  /// The status rows by key, in the order they were built.
  std::vector<std::pair<std::string, StatusRow>> labels;
  /// Returns the row of `key`, or none while the main window has not built it.
  const StatusRow* find_label(std::string_view key) const;

private:
  std::atomic<int> current_lang_{0}; // index into the language codes

public:
  // --- Shared state ---------------------------------------------------------------------------------
  mutable std::mutex state_mutex_;
};

} // namespace app
