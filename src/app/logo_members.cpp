// StatusAgentApp members of the logo.
#include "app/status_agent_app.h"

#include "app/main_window.h"

namespace app {

// Ties the application's logo state to the free logo functions. The paths must be set before the
// header is built, because drawing reads logo_path; a successful import then redirects that path
// and redraws through the same refresh.
void StatusAgentApp::initialize_logo_paths() {
  logo.converter = logo_converter_in(system, constants.program_dir);
  logo.logo_storage_path = constants.QUORVEL_APPDATA_DIR / LOGO_FILENAME;
  logo.packaged_logo_path = constants.DEFAULT_LOGO_PATH;
  logo.logo_path = _initialize_logo_path(logo.logo_storage_path, logo.packaged_logo_path);
}

void StatusAgentApp::refresh_logo_image() {
  gui_thread_.check();
  if (!main_window->logo_container || !main_window->title_label) return;
  app::refresh_logo_image(tk, logo.converter, *main_window->logo_container, *main_window->title_label, logo.logo_path,
                          COLORS.bg, logo.widgets);
}

LogoUpdateResult StatusAgentApp::update_logo_from_file(const std::filesystem::path& file_path) {
  gui_thread_.check();
  LogoUpdateResult result = store_logo_from_file(logo.converter, file_path, logo.logo_storage_path);
  if (result.status == LogoUpdateStatus::Success) {
    logo.logo_path = logo.logo_storage_path;
    refresh_logo_image();
  }
  return result;
}

std::optional<std::string> StatusAgentApp::logo_import_refusal(const std::filesystem::path& file_path) const {
  return imported_logo_refusal(tk, logo.converter, file_path);
}

} // namespace app
