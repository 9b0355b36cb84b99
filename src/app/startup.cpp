#include "app/startup.h"

#include "app/config_file.h"
#include "app/status_agent_app.h"
#include "base/log.h"
#include "theme/palette.h"
#include "tk/interp.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

namespace app {

namespace fs = std::filesystem;

LoadTimeConstants compute_load_time_constants(const platform::System& system) {
  LoadTimeConstants constants;
  constants.CONFIG_FILE = _determine_config_file(system);
  constants.QUORVEL_APPDATA_DIR = constants.CONFIG_FILE.parent_path();
  std::error_code ec;
  fs::path exe = fs::weakly_canonical(system.executable_path(), ec);
  if (ec) exe = fs::absolute(system.executable_path(), ec);
  constants.program_dir = exe.parent_path();
  constants.DEFAULT_LOGO_PATH = constants.program_dir / LOGO_FILENAME;
  return constants;
}

namespace {

void set_root_icon(tk::Interp& interp) {
  try {
    interp.call({"wm", "iconbitmap", ".", std::string(GLOBAL_APP_ICON)});
  } catch (const tk::TclError&) {
    base::print_line(
        "Warnung: Konnte das Icon 'icon.ico' nicht laden. Stelle sicher, dass die Datei existiert "
        "und im richtigen Format ist.");
  }
}

} // namespace

int run_agent(platform::System& system) {
  try {
    // Where the system has no taskbar identity call, this does nothing.
    system.set_app_user_model_id(std::string(APP_USER_MODEL_ID));
    LoadTimeConstants constants = compute_load_time_constants(system);
    // The palette is computed once, before any window exists, from the optional theme file.
    theme::Palette colors = theme::_build_color_palette(constants.program_dir);

    auto interp = std::make_unique<tk::Interp>(constants.program_dir);
    set_root_icon(*interp);
    // Start-up owns both for the life of the process; they are never destroyed (see end_process).
    auto* application = new StatusAgentApp(*interp, system, std::move(constants), std::move(colors));
    (void)application;
    interp->main_loop();
    interp.release();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Fehler beim Start: %s\n", e.what());
    std::fflush(stderr);
    return 1;
  }
}

void end_process(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}

} // namespace app
