// StatusAgentApp members of the operator's start of the photobooth software from the main window.
#include "app/status_agent_app.h"

#include "photobooth/gui/online_start_warning_dialog.h"
#include "photobooth/gui/start_dialog.h"
#include "photobooth/online_start.h"

namespace app {

// The dialog is a temporary, built and destroyed within the last statement, so the actions are
// moved into it.
void StatusAgentApp::_open_photobooth_start_dialog() {
  photobooth::PhotoboothStartActions actions;
  actions.confirm_online_start = [this](const std::string& dialog_path) {
    return confirm_photobooth_online_start(dialog_path);
  };
  actions.configure_mode = [this](std::string_view mode_name) { return configure_photobooth_mode(mode_name); };
  // The returned text is dropped, since start_photobooth_software shows its failures itself.
  actions.start_software = [this] { start_photobooth_software(); };
  photobooth::PhotoboothStartDialog(tk, style, root, language_getter(), std::move(actions));
}

bool StatusAgentApp::confirm_photobooth_online_start(std::optional<std::string> parent) {
  const std::string dialog_parent = parent.value_or(root);
  std::optional<bool> last_success;
  if (const auto& last = speed_test.last_internet_speed_test_result()) last_success = last->success;
  const std::optional<photobooth::OnlineStartWarning> warning =
      photobooth::online_start_warning(_has_internet_connection(), last_success);
  if (!warning) return true;
  const photobooth::OnlineModeStartWarningDialog dialog(tk, style, dialog_parent, language_getter(),
                                                        std::string(warning->title_key),
                                                        std::string(warning->message_key), warning->confirmable);
  if (tk.window_exists(dialog_parent)) {
    try {
      tk.call({"grab", "set", dialog_parent});
    } catch (const tk::TclError&) {
      // Not viewable any more: it has no use for the grab.
    }
  }
  return dialog.result();
}

} // namespace app
