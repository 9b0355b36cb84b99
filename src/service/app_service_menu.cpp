// StatusAgentApp members behind the service menu's buttons: image deletion and the counter resets, the
// system tools, the logo change and the configuration archive.
#include "app/status_agent_app.h"

#include "app/logo_rules.h"
#include "base/path_text.h"
#include "base/text.h"
#include "platform/power_command.h"
#include "service/config_archive.h"
#include "service/gui/integer_prompt.h"
#include "service/gui/service_menu_dialog.h"
#include "service/image_deletion.h"
#include "service/service_menu.h"

#include <algorithm>

namespace app {

namespace fs = std::filesystem;

// Builds the button tables that _open_service_menu_with_pin hands to the dialog. That caller can
// write the window path into `menu_path` only after the dialog exists, so the path is still empty
// while this runs. The actions share the pointer and read the path at the click; copying the
// string here would give them the empty one. They also capture `this`, so the app object must
// outlive the tables.
service::ServiceMenuTables StatusAgentApp::service_menu_tables(std::shared_ptr<const std::string> menu_path) {
  // Wraps an action that needs the menu as parent of its boxes. Actions without that need are
  // bound as plain lambdas below.
  auto owned = [this, menu_path](void (StatusAgentApp::*action)(const std::string&)) {
    return [this, menu_path, action] { (this->*action)(*menu_path); };
  };
  service::ServiceMenuTables tables;
  tables.left_column_buttons_photobox = {
      {"btn_delete_all_images", owned(&StatusAgentApp::_delete_all_images), COLORS.danger},
      {"btn_reset_print_counter", owned(&StatusAgentApp::_reset_persistent_print_counter), COLORS.warning},
      {"btn_reset_session_counter", owned(&StatusAgentApp::_reset_session_counter), COLORS.warning},
  };
  tables.left_column_buttons_system = {
      {"btn_open_explorer", [this] { _open_windows_explorer(); }, COLORS.text_light},
      {"btn_open_admin_backend", [this] { _open_admin_backend(); }, COLORS.success},
      {"btn_check_updates", [this] { _check_updates(); }, COLORS.primary},
      {"btn_open_osk", [this] { _launch_osk(); }, COLORS.text_light},
      {"btn_pc_reboot", owned(&StatusAgentApp::_pc_reboot), COLORS.primary},
      {"btn_pc_shutdown", owned(&StatusAgentApp::_pc_shutdown), COLORS.danger},
      {"btn_exit_program", [this] { _exit_program(); }, COLORS.danger},
  };
  tables.right_column_buttons_config = {
      {"menu_edit_config", [this] { edit_config(); }, COLORS.primary},
      {"btn_change_logo", owned(&StatusAgentApp::_change_logo), COLORS.text_light},
      {"btn_export_config", owned(&StatusAgentApp::_export_configuration), COLORS.success},
      {"btn_import_config", owned(&StatusAgentApp::_import_configuration), COLORS.warning},
  };
  return tables;
}

// --- Photobooth management ---------------------------------------------------------------------------

void StatusAgentApp::_delete_all_images(const std::string& menu) {
  const std::optional<fs::path> storage = get_photobooth_storage_dir();
  // Without a storage folder nothing is asked or deleted.
  if (!storage) {
    tk.show_warning(root, get_string("error_title"), get_string("image_folder_not_found"));
    return;
  }
  const std::string storage_text = base::path_to_utf8(*storage);
  if (!tk.ask_yes_no(menu, get_string("delete_images_confirm_title"),
                     get_string("delete_images_confirm_msg", {storage_text}))) {
    return;
  }
  service::DeletionOutcome outcome;
  try {
    outcome = service::delete_photobooth_images(*storage, system.is_windows());
  } catch (const std::exception& e) {
    tk.show_error(menu, get_string("error_title"), get_string("delete_images_error", {storage_text, e.what()}));
    return;
  }
  // The counts are unsigned, so the subtraction is capped: 10 before and 3 left give 7, while 5
  // before and 7 left, as when new images arrive meanwhile, give 0 instead of wrapping to a huge
  // number.
  const std::uint64_t deleted = outcome.files_before - std::min(outcome.files_before, outcome.files_left);
  const std::string count_suffix = " (" + std::to_string(deleted) + get_string("files_deleted_part1") + ")";
  // With nothing left the number deleted equals files_before, which the message uses directly. Any
  // remainder turns the report into a warning that names both the files left and the files
  // deleted.
  if (outcome.files_left == 0) {
    tk.show_info(menu, get_string("images_deleted_title"),
                 get_string("images_deleted_msg", {storage_text}) + " (" + std::to_string(outcome.files_before) +
                     get_string("files_deleted_part1") + ")");
  } else {
    tk.show_warning(menu, get_string("images_deleted_title"),
                    get_string("images_deleted_some_left_msg", {storage_text, outcome.files_left}) + count_suffix);
  }
}

// Resets the print counter after a yes/no question and a number prompt. The reset's own result
// text is appended to the success message on a new line.
void StatusAgentApp::_reset_persistent_print_counter(const std::string& menu) {
  if (!tk.ask_yes_no(menu, get_string("reset_counter_confirm_title"), get_string("reset_counter_confirm_msg"))) return;
  try {
    const service::IntegerPromptTexts texts{get_string("reset_material_counter_title"),
                                            get_string("reset_material_counter_prompt"), get_string("pin_pad_ok"),
                                            get_string("btn_cancel_config"), get_string("integer_prompt_invalid", {0})};
    // An empty result is passed on as it is: the reset below runs with or without a number, and
    // only the yes/no question above can stop it.
    const std::optional<long long> threshold = service::ask_integer(tk, style, menu, texts, 0, 0);
    const std::string outcome = reset_print_counter_state(threshold);
    tk.show_info(menu, get_string("reset_counter_confirm_title"),
                 get_string("reset_counter_success_msg") + "\n" + outcome);
  } catch (const std::exception& e) {
    tk.show_error(menu, get_string("error_title"), std::string("Fehler beim Zurücksetzen des Zählers: ") + e.what());
  }
}

// Unlike the print counter's reset this one asks for no number; a yes is enough. An exception from
// the reset ends in an error box, so the success message appears only after it has returned.
void StatusAgentApp::_reset_session_counter(const std::string& menu) {
  if (!tk.ask_yes_no(menu, get_string("reset_session_counter_confirm_title"),
                     get_string("reset_session_counter_confirm_msg"))) {
    return;
  }
  try {
    reset_session_counter_state();
    tk.show_info(menu, get_string("reset_session_counter_confirm_title"),
                 get_string("reset_session_counter_success_msg"));
  } catch (const std::exception& e) {
    tk.show_error(menu, get_string("error_title"),
                  std::string("Fehler beim Zurücksetzen des Session-Zählers: ") + e.what());
  }
}

// --- System tools --------------------------------------------------------------------------------------

void StatusAgentApp::_open_windows_explorer() {
  if (!system.is_windows()) {
    tk.show_info(root, get_string("error_title"), "Diese Funktion ist nur unter Windows verfügbar.");
    return;
  }
  try {
    platform::StartOptions options;
    options.detached = true;
    // No handle is kept: the explorer lives on its own.
    (void)system.start(service::explorer_command(system.system_folder()), options);
  } catch (const std::exception& e) {
    tk.show_error(root, get_string("error_title"), std::string("Fehler beim Öffnen des Explorers: ") + e.what());
  }
}

// Opens the configured backend address. An empty address gets a warning of its own; a refusal and
// a failed opening share one error box, told apart by the text in `failure`.
void StatusAgentApp::_open_admin_backend() {
  const std::string url = get_effective_admin_backend_url();
  if (url.empty()) {
    tk.show_warning(root, get_string("error_title"), "Admin Backend URL ist nicht konfiguriert.");
    return;
  }
  // Only a web address goes to the browser: the shell would open a file or run a program for anything else.
  std::optional<std::string> failure = service::admin_portal_url_refusal(url);
  // The order matters: open_url is tried only when the check above gave no refusal, so a refused
  // address never reaches the system.
  if (!failure && !system.open_url(url)) failure = "die Adresse ließ sich nicht öffnen: " + url;
  if (failure) tk.show_error(root, get_string("error_title"), "Fehler beim Öffnen des Admin Backends: " + *failure);
}

// Passes true for a check the user asked for; _open_service_menu_with_pin passes false for the one
// it runs on opening the menu.
void StatusAgentApp::_check_updates() { check_for_software_updates(true); }

void StatusAgentApp::_exit_program() { on_closing(true); }

void StatusAgentApp::_pc_reboot(const std::string& menu) { run_power_action(menu, platform::PowerAction::Reboot); }

void StatusAgentApp::_pc_shutdown(const std::string& menu) { run_power_action(menu, platform::PowerAction::Shutdown); }

// Shared by reboot and shutdown, which differ only in their texts and the command. A no leaves the
// machine untouched.
void StatusAgentApp::run_power_action(const std::string& menu, platform::PowerAction action) {
  const bool reboot = action == platform::PowerAction::Reboot;
  const std::string title = get_string(reboot ? "confirm_reboot_title" : "confirm_shutdown_title");
  if (!tk.ask_yes_no(menu, title, get_string(reboot ? "confirm_reboot_msg" : "confirm_shutdown_msg"))) return;
  try {
    // The notice comes before the command, since the system may be going down once the command has
    // run. It therefore announces the action and does not confirm it; a failure is reported by a
    // second box.
    tk.show_info(menu, title, get_string(reboot ? "restart_initiated" : "shutdown_initiated"));
    platform::run_checked(system, platform::power_command(system, action));
  } catch (const std::exception& e) {
    tk.show_error(menu, get_string("error_title"),
                  std::string(reboot ? "Fehler beim Neustart: " : "Fehler beim Herunterfahren: ") + e.what());
  }
}

// --- Configurations ------------------------------------------------------------------------------------

void StatusAgentApp::_change_logo(const std::string& menu) {
  service::FilePickerRequest request;
  request.parent = menu;
  request.title = get_string("logo_dialog_title");
  request.filetypes = {{get_string("logo_file_filter"), "*.png *.jpg *.jpeg *.bmp *.gif *.webp"},
                       {"PNG", "*.png"},
                       {"JPEG", "*.jpg *.jpeg"},
                       {"BMP", "*.bmp"},
                       {"GIF", "*.gif"}};
  const std::optional<std::string> chosen = service::pick_file(tk, request, service_menu_state->file_picker_hook);
  if (!chosen) return;
  const LogoUpdateResult result = update_logo_from_file(base::path_from_utf8(*chosen));
  if (result.status == LogoUpdateStatus::Success) {
    tk.show_info(menu, get_string("logo_success_title"), get_string("logo_success_msg"));
    // Lets Tk carry out pending redraws now instead of at its next idle moment.
    tk.update_idletasks();
  } else if (result.status == LogoUpdateStatus::Invalid) {
    tk.show_error(menu, get_string("error_title"), get_string("logo_invalid_msg"));
  } else {
    tk.show_error(menu, get_string("error_title"), get_string("logo_error_msg", {result.error.value_or("")}));
  }
}

void StatusAgentApp::_export_configuration(const std::string& menu) {
  // Makes the exists checks below non-throwing: a check that fails counts as no file.
  std::error_code error;
  const fs::path config_path = config_file.path();
  service::FilePickerRequest request;
  request.kind = service::FilePickerRequest::Kind::Save;
  request.parent = menu;
  request.title = get_string("config_export_title");
  request.filetypes = {{"ZIP", "*.zip"}, {"All files", "*.*"}};
  request.default_extension = ".zip";
  // The picker starts in the configuration's folder, or in the home folder when there is no
  // configuration file yet.
  request.initial_dir =
      base::path_to_utf8(fs::exists(config_path, error) ? config_path.parent_path() : system.home_dir());
  const std::optional<std::string> chosen = service::pick_file(tk, request, service_menu_state->file_picker_hook);
  if (!chosen) return;
  // Checked after the picker, right before the export, so a missing configuration gets its own
  // warning instead of the general export error.
  if (!fs::exists(config_path, error)) {
    tk.show_warning(menu, get_string("config_export_title"), get_string("config_export_no_config"));
    return;
  }
  try {
    // The archive is written beside the destination and renamed when complete, so a failed export
    // leaves an existing file there as it was. A logo that is not a regular file is left out
    // without an error.
    service::export_configuration_archive(base::path_from_utf8(*chosen), config_path, logo.logo_storage_path,
                                          LOGO_FILENAME);
  } catch (const std::exception& e) {
    tk.show_error(menu, get_string("config_export_title"), get_string("config_export_error", {e.what()}));
    return;
  }
  tk.show_info(menu, get_string("config_export_title"), get_string("config_export_success", {*chosen}));
}

void StatusAgentApp::_import_configuration(const std::string& menu) {
  service::FilePickerRequest request;
  request.parent = menu;
  request.title = get_string("config_import_title");
  request.filetypes = {{"ZIP", "*.zip"}, {"All files", "*.*"}};
  const std::optional<std::string> chosen = service::pick_file(tk, request, service_menu_state->file_picker_hook);
  if (!chosen) return;
  const std::string title = get_string("config_import_title");
  if (!tk.ask_yes_no(menu, title, get_string("config_import_confirm"))) return;

  ConfigLoadResult loaded;
  service::ConfigurationImportSteps steps;
  steps.logo_member = LOGO_FILENAME;
  steps.logo_storage_path = logo.logo_storage_path;
  steps.logo_max_bytes = MAX_LOGO_FILE_BYTES;
  steps.temp_root = system.temp_dir();
  steps.logo_refusal = [this](const fs::path& file) { return logo_import_refusal(file); };
  std::optional<ConfigFile::PreparedImport> prepared;
  steps.prepare_config = [this, &prepared](const service::ArchiveMember& member) {
    prepared = config_file.prepare_import(member.bytes, member.mtime, config_load_services());
  };
  steps.import_config = [this, &loaded, &prepared] {
    fs::create_directories(config_file.path().parent_path());
    loaded = config_file.commit_import(*prepared, config);
  };
  try {
    if (service::import_configuration_archive(base::path_from_utf8(*chosen), steps)) {
      logo.logo_path = logo.logo_storage_path;
    }
  } catch (const service::ArchiveIncomplete&) {
    tk.show_error(menu, title, get_string("config_import_invalid"));
    return;
  } catch (const std::exception& e) {
    tk.show_error(menu, title, get_string("config_import_error", {e.what()}));
    return;
  }

  report_config_load(loaded);
  update_ui_language();
  update_dynamic_info();
  refresh_logo_image();
  tk.show_info(menu, title, get_string("config_import_success"));
}

} // namespace app
