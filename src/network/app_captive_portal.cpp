// StatusAgentApp members of captive-portal detection and the sign-in dialog.
#include "app/status_agent_app.h"

#include "network/gui/captive_portal_dialog.h"

namespace app {

network::CaptivePortalResult StatusAgentApp::detect_captive_portal(
    std::optional<std::chrono::milliseconds> timeout) const {
  return network::detect_captive_portal(captive_portal_probes, http_client_settings(),
                                        timeout.value_or(timings.captive_portal_check_timeout));
}

network::SignInLaunchResult StatusAgentApp::launch_captive_portal_browser(const std::optional<std::string>& url) {
  return network::launch_captive_portal_browser(system, url, captive_portal_probes.redirect_url);
}

bool StatusAgentApp::_is_auto_captive_portal_enabled() const {
  try {
    return network::auto_captive_portal_check_enabled(config.get("auto_captive_portal_check"));
  } catch (const std::exception&) {
    return true; // settings that cannot be read leave the check on
  }
}

void StatusAgentApp::maybe_start_captive_portal_probe(bool auto_launch) {
  if (!root_exists()) return;
  if (!_is_auto_captive_portal_enabled()) {
    if (auto_launch) _ensure_captive_portal_dialog(std::nullopt, true);
    return;
  }
  // Not kept single: each connection starts its own, beside any detection of an open dialog.
  background.run("Fehler bei der Prüfung auf eine Anmeldeseite: ",
                 [this, auto_launch] { _captive_portal_probe_worker(auto_launch); });
}

void StatusAgentApp::_captive_portal_probe_worker(bool auto_launch) {
  network::CaptivePortalResult result = detect_captive_portal();
  if (result.state != "captive") return; // the operator hears of a portal only
  background.deliver(
      [this, result = std::move(result), auto_launch] { _ensure_captive_portal_dialog(result, auto_launch); });
}

void StatusAgentApp::_open_captive_portal_dialog() { _ensure_captive_portal_dialog(); }

std::shared_ptr<network::CaptivePortalDialog> StatusAgentApp::_ensure_captive_portal_dialog(
    const std::optional<network::CaptivePortalResult>& initial_state, bool auto_launch) {
  if (auto open = captive_portal_dialogs.current(); open && open->exists()) {
    try {
      tk.call({"focus", "-force", open->path()});
    } catch (const tk::TclError&) {
      // The window system may refuse the focus; the dialog stays as it is.
    }
    if (initial_state) open->deliver_detection_result(*initial_state, auto_launch);
    return open;
  }

  network::CaptivePortalDialogHooks hooks;
  hooks.text = language_getter();
  // The detection thread gets its own copy of the probes: nothing it reads changes under it.
  hooks.detect = [probes = captive_portal_probes, settings = http_client_settings(),
                  timeout = timings.captive_portal_check_timeout] {
    return network::detect_captive_portal(probes, settings, timeout);
  };
  hooks.launch_browser = [this](const std::string& url) { return launch_captive_portal_browser(url); };
  hooks.default_login_url = captive_portal_probes.redirect_url;
  // Registered before the window is shown, so a result arriving meanwhile reaches this dialog and opens
  // no second one; every way its window goes empties the registry.
  auto self = std::make_shared<const network::CaptivePortalDialog*>(nullptr);
  hooks.on_built = [this, self](const std::shared_ptr<network::CaptivePortalDialog>& dialog) {
    *self = dialog.get();
    _register_captive_portal_dialog(dialog);
  };
  hooks.on_destroyed = [this, self] { _clear_captive_portal_dialog(*self); };

  return network::CaptivePortalDialog::create(tk, style, root, background, std::move(hooks), initial_state,
                                              auto_launch);
}

void StatusAgentApp::_register_captive_portal_dialog(std::shared_ptr<network::CaptivePortalDialog> dialog) {
  captive_portal_dialogs.register_dialog(std::move(dialog));
}

void StatusAgentApp::_clear_captive_portal_dialog(const network::CaptivePortalDialog* dialog) {
  captive_portal_dialogs.clear(dialog);
}

} // namespace app
