// StatusAgentApp: the application object that every service of the agent hangs on.
//
// This header is the map of the system: every member is declared here, grouped by subsystem, and
// defined in the folder of its subsystem; each group's banner names the files that define its members
// and the group's thread rule. The logic lives in free functions of those folders; the members read
// settings, call them and hand the results to the GUI.
//
// Thread rule: construction and every widget operation run on the GUI thread. A member that another
// thread may call says "Any thread"; shared state is atomic or sits behind a named mutex declared beside
// the data it guards, held only for the read or write itself (never across a request, a child process
// or a wait). Background work runs through `background` and hands its results back to the GUI thread.
#pragma once

#include "app/config_file.h"
#include "app/constants.h"
#include "app/hot_corner.h"
#include "app/logo.h"
#include "app/timings.h"
#include "base/http_client.h"
#include "base/settings_section.h"
#include "base/thread_checker.h"
#include "i18n/text_lookup.h"
#include "network/captive_portal.h"
#include "network/gui/speed_test_run.h"
#include "network/gui/sign_in_dialog_registry.h"
#include "network/sign_in_browser.h"
#include "photobooth/event_link.h"
#include "photobooth/installed_version.h"
#include "photobooth/json_file.h"
#include "photobooth/status_snapshot.h"
#include "photobooth/messages.h"
#include "photobooth/tracked_process.h"
#include "platform/power_command.h"
#include "platform/system.h"
#include "reporting/command_workers.h"
#include "reporting/print_baseline.h"
#include "reporting/remote_command.h"
#include "reporting/reporter.h"
#include "reporting/setup_code.h"
#include "reporting/status_refresh.h"
#include "reporting/update_check.h"
#include "reporting/update_manifest.h"
#include "service/settings_form.h"
#include "theme/palette.h"
#include "tk/background.h"
#include "tk/interp.h"
#include "widgets/style.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace network {
class CaptivePortalDialog;
} // namespace network
namespace widgets {
class ModernButton;
} // namespace widgets
namespace service {
struct ServiceMenuState;
struct ServiceMenuTables;
} // namespace service

namespace app {

struct MainWindowWidgets;

/// What an attempt to start a program came to: the started process, or none and the text of the box
/// that said why.
struct ProgramLaunch {
  std::shared_ptr<platform::Process> process;
  std::string failure;
};

class StatusAgentApp {
  // False from the moment the root window is destroyed. Declared first, because `background` shares it
  // with workers that may outlive any window.
  std::shared_ptr<std::atomic<bool>> root_alive_ = std::make_shared<std::atomic<bool>>(true);
  // The rule of the members that say "GUI thread only", checked in the builds the tests run; bound to the
  // GUI thread by the construction.
  base::ThreadChecker gui_thread_;

public:
  /// Builds the application on a fresh root window whose event loop has not started yet. Runs the
  /// construction steps in their fixed order; a failure escapes to start-up, which ends with status 1.
  StatusAgentApp(tk::Interp& interp, platform::System& system, LoadTimeConstants constants, theme::Palette colors);
  ~StatusAgentApp();
  StatusAgentApp(const StatusAgentApp&) = delete;
  StatusAgentApp& operator=(const StatusAgentApp&) = delete;

  // --- Agent shell: app/status_agent_app.cpp ------------------------------------------------------
  // GUI thread, except where a member says otherwise.
  tk::Interp& tk;
  /// Path of the root window, the main window.
  const std::string root = ".";
  platform::System& system;
  const LoadTimeConstants constants;
  /// The waits and time-outs that tests shorten.
  Timings timings;
  /// The live [settings] section of the configuration file.
  base::SettingsSection config;
  /// The configuration file and the lock every writer of it takes.
  ConfigFile config_file;
  /// Reads the configuration file, completes and migrates it, writes it back when something changed and
  /// returns its [settings] section. May show the save-error box or the incomplete-configuration warning.
  base::SettingsSection::Entries load_or_create_config();
  /// What the configuration load needs from the other subsystems.
  ConfigLoadServices config_load_services();
  /// Acts on a finished load: keeps a setup code it generated and shows its save-error box or its
  /// incomplete-configuration warning. GUI thread, with no lock of the file held.
  void report_config_load(const ConfigLoadResult& result);
  /// Runs work on a detached thread and hands its result to the GUI thread while the root window exists
  /// (tk/background.h). Any thread.
  tk::Background background;
  /// False from the moment the root window is destroyed; safe to read from any thread.
  bool root_exists() const { return root_alive_->load(); }
  /// Shows a message box ("info", "warning", "error"). On the GUI thread at once, returning once it is
  /// closed; from any other thread it is handed to the GUI thread and the caller goes on at once.
  void show_message_box(const std::string& icon, const std::string& title, const std::string& message);
  /// The HTTP client settings of every exchange: the CA bundle installed beside the program.
  base::HttpClientSettings http_client_settings() const;
  /// Names of the construction steps in the order they ran, for diagnostics and tests.
  const std::vector<std::string>& construction_steps() const { return construction_steps_; }

  // --- Window placement, exit and hot corner: app/window_placement.cpp, app/exit.cpp, app/hot_corner.cpp
  // GUI thread, except where a member says otherwise.
  void _set_fullscreen(bool enable_fullscreen);
  bool _is_auto_lower_enabled() const;
  /// Asks for the window to be pushed behind the kiosk after `delay_ms`; replaces a pending request.
  /// Any thread: the timer is armed on the GUI thread, and a caller elsewhere goes on without waiting.
  void schedule_photobooth_focus_restore(int delay_ms = 1500);
  /// Drops a pending push request. Any thread, as above.
  void _cancel_auto_lower_request();
  void _auto_lower_main_window();
  tk::AfterId _auto_lower_after_id = 0;
  /// The close request: asks for the service PIN unless `force_exit`, then ends the program.
  void on_closing(bool force_exit = false);
  /// Asks for the service PIN on the PIN pad: true for the stored PIN, false (after the error box) for
  /// any other entry, none when the pad was closed without OK.
  std::optional<bool> ask_service_pin(const std::string& title_key, const std::string& prompt_key);
  // The hot corner: holding the top-left corner for ten seconds offers to close the photobooth software.
  void _check_hot_corner();
  void _show_close_photobooth_dialog();
  HotCorner hot_corner;

  // --- Localisation and theme: i18n/app_i18n.cpp, i18n/app_language_dialog.cpp, app/status_agent_app.cpp
  // The lookups may be made from any thread; everything that touches widgets runs on the GUI thread.
  /// The text of `key` in the current language, else English, else the key itself, with its fields
  /// filled from `args`. Any thread. Throws i18n::TextFormatError when the arguments do not fit.
  std::string get_string(std::string_view key, std::initializer_list<i18n::TextArg> args = {}) const;
  std::string get_string(std::string_view key, std::span<const i18n::TextArg> args) const;
  /// get_string as the lookup handed to dialogs and logic functions (their `language_getter`). It holds this
  /// object, which outlives every dialog.
  i18n::TextLookup language_getter() const;
  /// The active language code. Written on the GUI thread only; read by every lookup.
  std::string current_language() const;
  void set_current_language(std::string_view code);
  /// Sets the current language from the saved choice or from the system (construction).
  void _setup_language();
  /// Makes `lang_code` current, stores it and re-labels the window; an unknown code changes nothing.
  void switch_language(std::string_view lang_code);
  /// Stores the language in the configuration file and the live section; prints a line on failure.
  void _persist_language_choice(std::string_view lang_code);
  /// The palette and the font family every window draws with; the family (`style.font_family`) is chosen
  /// at construction by _prepare_fonts.
  widgets::Style style;
  /// The palette, computed once before the root window existed.
  const theme::Palette& COLORS;
  /// Themes and colours Tk's themed widgets. Tk keeps the style itself; when it refuses the style, the
  /// themed widgets keep Tk's own look and nothing else changes.
  void _apply_ttk_theme();
  void _prepare_fonts();
  /// A font description in the active family.
  std::string _font(int size, std::string_view weight = "normal", bool italic = false) const;
  /// The language dialog and the re-labelling of the main window in the current language.
  void _open_language_selection_dialog();
  void update_ui_language();
  /// The hover colour of a button colour.
  static std::string _darken_color(std::string_view color);

  // --- Widget toolkit and touch input: widgets/app_osk.cpp ------------------------------------------
  // GUI thread.
  /// Starts the Windows on-screen keyboard; one error box when every way failed, an information box on
  /// other systems. GUI thread only.
  void _launch_osk();

  // --- Photobooth control: photobooth/app_photobooth.cpp ---------------------------------------------
  // Any thread: the locations and totals read the live settings and the disk.
  // Used by reporting: the totals of every report and of the status card.
  std::string _detect_default_photobooth_path() const;
  std::optional<std::filesystem::path> get_photobooth_config_dir() const;
  std::optional<std::filesystem::path> get_photobooth_storage_dir() const;
  std::optional<std::filesystem::path> get_photobooth_counters_path() const;
  /// The print total; falls back to the Windows print event log. Any thread; never fails.
  long long get_print_job_count();
  /// The photo-session total. Any thread; never fails.
  long long get_session_count();
  long long _get_print_count_from_event_log();
  /// The session total at construction or at the last session-counter reset: the base of the since-start
  /// count. The print bases are `print_baseline` (status reporting).
  std::atomic<long long> initial_session_count{0};

  // --- Photobooth control, the software's life: photobooth/app_photobooth_process.cpp --------------
  // Any thread (the GUI thread, remote commands, the reporting thread). Message boxes go to the GUI
  // thread without waiting for them; the stop blocks its caller until it is done.
  // Used by reporting (remote commands: stop, start, mode), service (the menu) and the hot corner.
  /// `photobooth_process`, `photobooth_process_path` and `pending_photobooth_mode`, behind their own lock.
  photobooth::TrackedPhotobooth photobooth_state;
  /// Stores "online" or "offline" (trimmed, lower-cased) for the next start; any other name shows the
  /// error box and changes nothing.
  bool configure_photobooth_mode(std::string_view mode_name);
  /// Starts the photobooth software with the given or pending mode's switch and tracks the process.
  /// Returns none when it started, else why nothing was started: the text of the box that said so.
  std::optional<std::string> start_photobooth_software(std::optional<std::string> mode_name = std::nullopt);
  /// Starts an executable or a script (watched for its first seconds); none after an error box.
  std::shared_ptr<platform::Process> _start_external_program(std::string_view program_path,
                                                             std::string_view program_name_display,
                                                             const std::vector<std::string>& extra_args = {});
  /// _start_external_program, telling also why nothing was started: the text of its error box.
  ProgramLaunch launch_external_program(std::string_view program_path, std::string_view program_name_display,
                                        const std::vector<std::string>& extra_args = {});
  void _monitor_external_program_start(std::shared_ptr<platform::Process> process, std::string program_name_display,
                                       std::filesystem::path log_path);
  bool _is_photobooth_running();
  bool _is_process_running(std::string_view image_name);
  std::string _get_photobooth_backend_url() const;
  std::string _get_photobooth_admin_pin() const;
  bool _request_photobooth_graceful_shutdown();
  /// Stops the photobooth software and its kiosk browser; blocks the caller until it is done.
  void _stop_photobooth_software();

  // --- Photobooth control, files and snapshot: photobooth/app_photobooth_files.cpp -----------------
  // The JSON files: any thread, without a lock (the photobooth software may rewrite its files at any
  // moment; a read that meets half a file reports it unreadable). The snapshot: the reporting thread
  // only; it is the one way to the installed version and its cache (private), which have no lock.
  // Used by reporting: the snapshot of every report.
  /// The content of a photobooth JSON file; none when missing, unreadable (after a printed line) or null.
  std::optional<photobooth::JsonValue> _read_json_file(const std::optional<std::filesystem::path>& file_path) const;
  /// Writes a photobooth JSON file in its document form, replacing it in one step; failures reach the caller.
  void _write_json_file(const std::filesystem::path& file_path, const photobooth::JsonValue& data) const;
  std::optional<std::string> _read_version_from_script(const std::optional<std::filesystem::path>& script_path) const;
  std::optional<std::string> _read_windows_executable_version(
      const std::optional<std::filesystem::path>& executable_path) const;
  /// The photobooth facts of a status report: always all ten members. Never fails.
  photobooth::PhotoboothStatusSnapshot get_photobooth_status_snapshot();
  photobooth::PhotoboothFeatureFlags _get_photobooth_feature_flags() const;
  photobooth::SessionActivity _get_latest_session_activity() const;

private:
  /// The installed version of the configured photobooth program, read again only when it changed.
  std::optional<std::string> _get_photobooth_installed_version();
  /// The last version lookup; absent until the first one that found the program.
  std::optional<photobooth::PhotoboothVersionCache> _photobooth_version_cache;
  /// The cache's one thread, the reporting thread (a test's own where no reporting thread runs).
  base::ThreadChecker version_cache_thread_;

public:
  // --- Photobooth control, messages: photobooth/app_photobooth_messages.cpp -------------------------
  // The forward and the watch run on their caller's thread (a remote command's, the watch's own) and
  // block; the dialog and its confirmation run on the GUI thread.
  // Used by reporting: remote commands forward messages and watch their acknowledgement.
  /// Hands a message to the photobooth software; true when it answered 200. The text, the duration and
  /// the flag are taken as the backend sent them (a text that is empty or no text sends
  /// command_message_received; a duration that is no whole number counts 0). Any thread.
  bool _forward_message_to_photobooth(const std::string& message_id, const nlohmann::ordered_json& message_text,
                                      const nlohmann::ordered_json& duration_seconds,
                                      const nlohmann::ordered_json& include_contact_info);
  /// The body of the acknowledgement watch: polls until the message is confirmed on the booth, then ends;
  /// when the photobooth software does not know it or cannot be asked, shows it in the message dialog on
  /// the GUI thread; when the stop event is set, ends without showing anything. `computer_name` is not
  /// used. Blocks; any thread but the GUI thread.
  void _monitor_photobooth_message_ack(const std::string& computer_name, const std::string& message_id,
                                       const nlohmann::ordered_json& message_text, bool include_contact_info,
                                       long long duration_seconds);
  /// Runs _monitor_photobooth_message_ack on a background thread of its own and returns at once; a message
  /// whose id is watched already, or one beyond the running watches' limit, is not watched. Any thread.
  void start_photobooth_message_ack_watch(std::string computer_name, std::string message_id,
                                          nlohmann::ordered_json message_text, bool include_contact_info,
                                          long long duration_seconds);
  /// The acknowledgement watches that run now.
  photobooth::MessageWatches photobooth_message_watches;
  /// Opens PhotoboothMessageDialog over the main window and returns its path at once; `message_text` is
  /// shown as it is and must not be empty. The material warning is this dialog with contact lines and the
  /// material_warning_message text. GUI thread.
  std::string open_photobooth_message_dialog(const std::string& message_text, long long duration_seconds = 0,
                                             bool include_contact_info = false);
  /// The material warning was confirmed: stores the print total as last_material_warning_check_print_count
  /// and clears the warning's flag (`print_baseline`), then writes the file (a failure prints one line).
  void acknowledge_material_warning();

  // --- Photobooth control, counter resets and event link: photobooth/app_photobooth_settings.cpp -------
  // Any thread: the service menu calls them on the GUI thread, remote commands on their own threads. They
  // block for the files, the event-log count and the photobooth's interface, and touch no widget: the
  // status refresh they ask for always runs on the GUI thread. Failures reach the caller.
  // Used by reporting (remote commands) and service (the menu).
  /// Sets the print total of the counters file to 0, re-bases the shown print total and the since-start
  /// count on the total read right after, and with a threshold (negative counts as 0) sets a new
  /// consumables-warning threshold counted from there; saves the settings and asks for a status refresh.
  /// Returns material_counter_reset_success with the threshold, or material_counter_not_changed. A
  /// counters file that is no readable JSON object fails the reset (photobooth::CounterFileError) before
  /// anything has changed; a configuration file that cannot be saved fails it after the rest has.
  std::string reset_print_counter_state(std::optional<long long> material_threshold = std::nullopt);
  /// Sets the session total of the counters file to 0, re-bases the since-start count and asks for a
  /// status refresh.
  void reset_session_counter_state();
  /// update_dynamic_info() at once on the GUI thread, else handed to it.
  void request_status_refresh();
  /// The record stored for a quick-settings PIN (photobooth/pin_record.h); throws std::invalid_argument
  /// for a PIN that breaks the rule.
  photobooth::JsonValue _build_quick_settings_pin_record(
      std::string_view pin_value,
      const std::optional<photobooth::JsonValue>& existing_admin_config = std::nullopt) const;
  /// Writes the event code and the PIN record straight into the photobooth's configuration files.
  void _apply_event_link_settings_to_files(std::string_view event_code, std::string_view quick_settings_pin,
                                           bool apply_event_code, bool apply_quick_settings_pin) const;
  /// Links the booth to an event with the values and flags as a remote command carries them (the flags
  /// count by their truth value): through the photobooth's interface, else its files. Success false when
  /// nothing was to be applied; throws photobooth::EventLinkError for an empty value that is to be applied
  /// and every failure of the file route.
  photobooth::EventLinkResult apply_event_link_settings(const nlohmann::ordered_json& event_code,
                                                        const nlohmann::ordered_json& quick_settings_pin,
                                                        const nlohmann::ordered_json& apply_event_code,
                                                        const nlohmann::ordered_json& apply_quick_settings_pin);
  /// True when the photobooth's event assistant took the settings; false for every refusal and transport
  /// failure, after one printed line.
  bool _apply_event_link_settings_via_backend(const std::string& event_code, const std::string& quick_settings_pin,
                                              bool apply_event_code, bool apply_quick_settings_pin);

  // --- Remote-command confirmation: reporting/app_command_status.cpp -------------------------------
  // Any thread, several at once; blocks for the request (the time-out bounds connecting and each wait).
  // Used by photobooth: a shown message is confirmed through it.
  /// Confirms a command (or a shown message) to the status backend, once. A failed delivery is printed,
  /// never thrown; a failure to read the API key reaches the caller.
  void _send_command_execution_status(const std::string& computer_name, const std::string& status,
                                      const std::string& message);

  // --- Remote commands: reporting/app_remote_command.cpp --------------------------------------------
  // Any thread: a command runs on a thread of its own (see the reporting loop) and hands everything on
  // screen to the GUI thread without waiting.
  /// The services a command is carried out with, bound to this application.
  reporting::RemoteCommandServices remote_command_services(const std::string& computer_name);
  /// Hands one command record to a worker thread of its own and returns at once; when every worker place is
  /// taken, confirms the command as not carried out instead, on the calling thread (the reporting thread),
  /// which that confirmation holds for at most its deadline.
  void start_remote_command_worker(const std::string& computer_name, nlohmann::ordered_json command_data);
  /// The command workers that run now.
  reporting::CommandWorkers command_workers;

  // --- Status reporting: reporting/app_reporting.cpp --------------------------------------------------
  // Any thread: the settings are read from the live section; the setup-code cache and the print baseline
  // have their own locks.
  // Used by photobooth: the counter reset rebases `print_baseline`, the warning's confirmation acknowledges it.
  bool uses_velisto_server_mode() const;
  bool has_valid_reporting_configuration() const;
  std::string get_effective_server_url() const;
  std::string get_effective_api_key();
  std::string get_effective_admin_backend_url() const;
  /// The setup code in use; generates and caches one when none is stored. Any thread.
  std::string get_hardware_fingerprint();
  std::string _generate_hardware_code(bool use_legacy_source);
  reporting::HardwareFingerprintCache _hardware_fingerprint;
  /// The reporting thread and the stop event that ends it and every other wait.
  reporting::Reporter reporter;
  /// Seconds since the Unix epoch at construction; the base of the uptime. Written before the reporting
  /// thread starts, read-only afterwards.
  double start_time = 0;
  /// The bases of the shown print counts and of the consumables warning, with the warning's flag
  /// (`_material_warning_shown`): read by the reporting loop and the status refresh, changed by the
  /// counter reset, the warning's acknowledgement and the loop's check, each in one step.
  reporting::PrintBaseline print_baseline{config};

  // --- Reporting loop: reporting/app_reporting_loop.cpp, reporting/app_remote_command.cpp ---------------
  // `_reporting_loop` and `gather_data` run on the reporting thread, the command members on a command
  // thread of their own; `_show_material_warning_dialog` and `update_last_report` on the GUI thread. The
  // loop touches no widget: it hands every change to the GUI thread and goes on.
  // Used by photobooth: the acknowledgement watches end at `reporter.stop_event`.
  /// The body of the reporting thread: one cycle at once, then one per interval until the stop event.
  void _reporting_loop();
  /// One report cycle: the sending row, the totals, the consumables check, the report, the command poll
  /// and the hand-over of a command to a worker of its own, with `computer_name` in the poll. Prints what
  /// breaks it and returns; never throws.
  void _report_once(const std::string& computer_name);
  /// The first 17 members of the status report: the seven of the loop, then the photobooth facts.
  nlohmann::ordered_json gather_data(long long total_print_jobs, long long prints_since_start, long long sessions_total,
                                     long long sessions_since_start);
  /// Shows the material-warning dialog and returns once it is closed (the event loop runs meanwhile).
  void _show_material_warning_dialog();
  /// Sets the last-report row.
  void update_last_report(const std::string& text);
  /// The body of a command thread (a `background` worker, which prints what escapes it): runs the command
  /// record.
  void _execute_remote_command_thread(const std::string& computer_name, const nlohmann::ordered_json& command_data);
  /// Runs one command record to its end, including its confirmation.
  void _execute_remote_command(const std::string& computer_name, const nlohmann::ordered_json& command_data);
  /// Starts the reporting thread (construction, when the reporting configuration is valid).
  void start_reporting_thread();
  /// Sets the stop event and gives the reporting thread `timeout` to end; a thread still busy with an
  /// exchange is left to the end of the process. Returns whether it ended. GUI thread.
  bool stop_reporting_thread(std::chrono::milliseconds timeout);

  // --- Update manifest: reporting/app_update_manifest.cpp -----------------------------------------
  // Any thread but the GUI thread: the fetch blocks. The cache keeps its own lock.
  // Used by photobooth: the snapshot reads the manifest's versions through the cache.
  /// The manifest's products, from the cache while it is fresh unless `force_refresh`. Throws on every
  /// failure (transport, HTTP status, no JSON, no valid product); a failure leaves the cache alone.
  reporting::UpdateManifestProducts _fetch_update_manifest_products(bool force_refresh = false);
  /// The cached products while they are fresh; none when nothing was fetched yet or the record expired.
  std::optional<reporting::UpdateManifestProducts> _get_cached_manifest_products();
  /// This program's entry from a forced fetch; throws the fetch's error, or "Produkt 'quorvel' fehlt."
  /// after the fetch has replaced the cache.
  reporting::UpdateManifestEntry _fetch_software_update_manifest();
  reporting::ManifestCache _update_manifest_products_cache;

  // --- Software update check: reporting/app_update_check.cpp ----------------------------------------
  // GUI thread, except `_software_update_check_worker`, which runs on the check's worker thread.
  // Test seam: `update_check_thread_starter`.
  /// Lets one check run at a time.
  reporting::UpdateCheckGate update_check_gate;
  /// Starts a manual or automatic check and returns at once; the outcome arrives in message boxes.
  void check_for_software_updates(bool manual = false);
  /// Whether automatic checks are on (the setting `auto_update_check`); a failed read counts as on.
  bool _is_auto_update_check_enabled() const;
  /// The worker's body: the forced manifest fetch, the comparison and the hand-over to the GUI thread,
  /// or the cleared flag when the main window is gone.
  void _software_update_check_worker(bool manual);
  /// Shows the outcome of one check; clears the single-run flag first.
  void _handle_software_update_result(const reporting::UpdateCheckResult& result, bool manual);
  /// The open service menu, else the main window.
  std::string _get_update_dialog_parent();
  /// Test seam: starts the check's worker thread; empty (as in the agent): a detached thread through
  /// `background`. A starter that throws makes the check fail at once.
  std::function<void(std::function<void()>)> update_check_thread_starter;

  // --- Status card refresh: reporting/app_status_refresh.cpp -----------------------------------------
  // GUI thread, except `_update_dynamic_info_worker`, which runs on the refresh's worker thread. Its
  // timer, its worker start and the workers' turns are private.
  // Used by network (the Wi-Fi assistant) and i18n (the re-labelling): update_dynamic_info.
  void update_static_info();
  /// Refreshes the status card now and re-arms itself 5000 ms ahead; one refresh is pending at a time.
  /// One worker reads the slow rows at a time: a refresh asked for while it runs is followed by one more
  /// worker once it has handed back, so what changed meanwhile is still shown.
  void update_dynamic_info();
  /// The slow reads of a refresh. Runs on the refresh's worker thread.
  reporting::DynamicInfo _update_dynamic_info_worker();
  void _update_gui_from_worker(const std::string& network_status, long long prints_since_start,
                               long long persistent_display_count, long long total_sessions,
                               long long sessions_since_start);
  void _update_material_info_label();

private:
  /// The pending timer of the periodic status refresh; 0 when none.
  tk::AfterId refresh_after_id_ = 0;
  /// Starts the refresh's worker; the worker hands back through _update_gui_from_worker. GUI thread.
  void start_refresh_worker();
  /// One refresh worker at a time, and one more after it when a refresh was asked for meanwhile.
  reporting::RefreshWorkerTurns refresh_turns_;

public:
  // --- Network and connectivity: network/app_network.cpp ---------------------------------------------
  // Any thread; both block.
  // Used by photobooth: the online start tests reachability.
  std::string get_network_status();
  bool _has_internet_connection(int timeout_seconds = 2);

  // --- Wi-Fi assistant: network/app_wifi.cpp ---------------------------------------------------------
  // GUI thread. The dialog itself is network/gui/wifi_assistant_dialog.h; its scan and connection run on
  // workers of `background`.
  /// Opens the Wi-Fi assistant and returns at once; on other systems than Windows, the information box.
  void _create_wifi_instructions_dialog();

  // --- Captive portal and sign-in: network/app_captive_portal.cpp ----------------------------------------
  // GUI thread, except where a member says otherwise. The registry is read and written on the GUI thread only.
  // Test seam: `captive_portal_probes`.
  /// The main window's sign-in button: opens the sign-in dialog without a result, or focuses the open one.
  void _open_captive_portal_dialog();
  /// After a Wi-Fi connection: the background check for a sign-in page (when the setting asks for it),
  /// which brings up the sign-in dialog only for a captive result; else, with `auto_launch`, the dialog at
  /// once. Returns at once.
  void maybe_start_captive_portal_probe(bool auto_launch = false);
  /// Focuses the open sign-in dialog and hands it `initial_state` when one is given, or opens a new dialog;
  /// returns the dialog open afterwards.
  std::shared_ptr<network::CaptivePortalDialog> _ensure_captive_portal_dialog(
      const std::optional<network::CaptivePortalResult>& initial_state = std::nullopt, bool auto_launch = false);
  void _register_captive_portal_dialog(std::shared_ptr<network::CaptivePortalDialog> dialog);
  /// Forgets the registered dialog, but only when it is `dialog`.
  void _clear_captive_portal_dialog(const network::CaptivePortalDialog* dialog);
  /// The open sign-in dialog; none while no dialog is open.
  network::SignInDialogRegistry captive_portal_dialogs;
  /// Whether a successful Wi-Fi connection is followed by the silent background check. Any thread.
  bool _is_auto_captive_portal_enabled() const;
  /// The body of the background probe thread: one detection, a captive result handed to the GUI thread.
  void _captive_portal_probe_worker(bool auto_launch);
  /// One detection with `captive_portal_probes`, each request bounded by `timeout` (none:
  /// `timings.captive_portal_check_timeout`). Blocks; any thread but the GUI thread.
  network::CaptivePortalResult detect_captive_portal(
      std::optional<std::chrono::milliseconds> timeout = std::nullopt) const;
  /// Opens the sign-in page in Edge's app mode, else the default browser.
  network::SignInLaunchResult launch_captive_portal_browser(const std::optional<std::string>& url);
  /// Test seam: the probes and the default sign-in page; tests point them at loopback servers before any
  /// detection.
  network::CaptivePortalProbes captive_portal_probes = network::default_captive_portal_probes();

  // --- Upload speed test: network/app_speed_test.cpp -------------------------------------------------
  // GUI thread, except `_perform_internet_speed_test_async`, which runs on the test's worker thread and
  // reads nothing of the application but the timeout and the client settings.
  // Used by photobooth: the online start reads the last result.
  /// Starts a test unless one runs: the warning box when no upload address is set; otherwise the button's
  /// running caption and the worker. Returns at once.
  void start_internet_speed_test();
  /// One tick of the running caption on `button`; re-arms itself every 150 ms while the test runs.
  void _animate_spinner(widgets::ModernButton button);
  /// The worker's body: the upload, then the completion handed to the GUI thread.
  void _perform_internet_speed_test_async(const std::string& url);
  /// Stores the result, restores the button and opens the result dialog.
  void _on_speed_test_complete(bool success, double speed_mbps, std::optional<std::string> error);
  /// The running test and the last result.
  network::SpeedTestRun speed_test;

  // --- Photobooth start from the main window: photobooth/app_photobooth_start.cpp ----------------------
  // GUI thread.
  /// Opens the start dialog with its two mode cards over the main window and returns once it is built.
  void _open_photobooth_start_dialog();
  /// Whether an online start may go on: tests reachability here and now (blocking), then reads the last
  /// upload speed test; warns over `parent` (the main window when none) and asks where the operator may
  /// start anyway. `parent` gets the grab back after a warning.
  bool confirm_photobooth_online_start(std::optional<std::string> parent = std::nullopt);

  // --- Remote support: service/app_remote_support.cpp -------------------------------------------------
  // Any thread: the main window's button calls it on the GUI thread, the remote command on its own; the
  // boxes are shown on the GUI thread.
  /// Starts the tool at `remote_support_path` anew at every call; a box says why when nothing started.
  void start_remote_support();
  /// start_remote_support, returning none when the tool started, else why nothing was started.
  std::optional<std::string> launch_remote_support();

  // --- Settings dialog: service/app_settings.cpp ------------------------------------------------------
  // GUI thread.
  /// Opens the settings dialog over the main window and returns once it has closed.
  void edit_config();
  /// Writes the settings of a save into the configuration file under its lock, keeping every other key,
  /// and makes the written [settings] section the live one in one step. Throws when the file cannot be
  /// read or written; the file and the live settings are then as they were.
  void save_config_settings(const service::SettingList& updated_config);

  // --- Service menu and contact dialog: service/app_service.cpp, service/app_service_menu.cpp ----------
  // GUI thread. The menu's actions take the menu's window as the owner of their boxes and pickers.
  /// Opens the contact dialog over the main window with the contacts of the live settings; returns at once.
  void show_help_contact();
  /// The PIN gate: the correct service PIN opens a new menu and starts the automatic update check.
  void _open_service_menu_with_pin();
  /// The menu opened last, its window and the file pickers' hook (service/gui/service_menu_dialog.h).
  const std::unique_ptr<service::ServiceMenuState> service_menu_state;
  /// Re-labels the menu opened last while its window exists (the re-labelling of the main window calls it).
  void update_service_menu_language();
  /// The menu's three button tables, each action bound to this object with the menu `menu_path` names.
  service::ServiceMenuTables service_menu_tables(std::shared_ptr<const std::string> menu_path);
  void _delete_all_images(const std::string& menu);
  void _reset_persistent_print_counter(const std::string& menu);
  void _reset_session_counter(const std::string& menu);
  void _open_windows_explorer();
  void _open_admin_backend();
  void _check_updates();
  void _exit_program();
  void _pc_reboot(const std::string& menu);
  void _pc_shutdown(const std::string& menu);
  void run_power_action(const std::string& menu, platform::PowerAction action);
  void _change_logo(const std::string& menu);
  void _export_configuration(const std::string& menu);
  void _import_configuration(const std::string& menu);

  // --- Main window: app/main_window.cpp, app/logo_members.cpp -----------------------------------------
  // GUI thread.
  /// Builds the header, the status card and the quick-access card, and records their widgets.
  void create_widgets();
  /// Sets the reporting-status row: "green", "red" and "orange" name palette colours, any other value
  /// is a Tk colour. GUI thread only.
  void update_gui_status(std::string_view text_key, std::string_view color);
  /// The title, the logo frame, the status rows, the buttons and the card titles (app/main_window.h).
  const std::unique_ptr<MainWindowWidgets> main_window;

  // The logo in the header (app/logo_members.cpp).
  /// Its paths, its widgets and its converter.
  LogoState logo;
  /// Sets the three logo paths and the converter; on a first start copies the packaged logo into the configuration
  /// folder.
  void initialize_logo_paths();
  /// Shows the logo at `logo.logo_path` in front of the main title, or no logo when it cannot be read.
  void refresh_logo_image();
  /// Stores the image at `file_path` as the user logo, 40 pixels high, and shows it.
  LogoUpdateResult update_logo_from_file(const std::filesystem::path& file_path);
  /// Why the image file at `file_path` may not become the stored logo as it is (the configuration archive's
  /// import asks before it replaces the logo): a file the main window could not show; none when it may.
  std::optional<std::string> logo_import_refusal(const std::filesystem::path& file_path) const;

private:
  void step(std::string name) { construction_steps_.push_back(std::move(name)); }

  std::atomic<int> current_lang_{0}; // index into the language codes
  std::vector<std::string> construction_steps_;
};

} // namespace app
