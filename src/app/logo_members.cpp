// StatusAgentApp members of the logo.
#include "app/status_agent_app.h"

namespace app {

void StatusAgentApp::initialize_logo_paths() {
  logo_converter = logo_converter_in(system, constants.program_dir);
  logo_storage_path = constants.QUORVEL_APPDATA_DIR / LOGO_FILENAME;
  packaged_logo_path = constants.DEFAULT_LOGO_PATH;
  logo_path = _initialize_logo_path(logo_storage_path, packaged_logo_path);
}

void StatusAgentApp::refresh_logo_image() {
  if (!logo_container || !title_label) return;
  app::refresh_logo_image(tk, logo_converter, *logo_container, *title_label, logo_path, COLORS.bg, logo_widgets);
}

LogoUpdateResult StatusAgentApp::update_logo_from_file(const std::filesystem::path& file_path) {
  LogoUpdateResult result = store_logo_from_file(logo_converter, file_path, logo_storage_path);
  if (result.status == LogoUpdateStatus::Success) {
    logo_path = logo_storage_path;
    refresh_logo_image();
  }
  return result;
}

std::optional<std::string> StatusAgentApp::logo_import_refusal(const std::filesystem::path& file_path) const {
  return stored_logo_refusal(file_path);
}

} // namespace app
