// StatusAgentApp members of the upload speed test.
#include "app/status_agent_app.h"

#include "app/main_window.h"
#include "base/clock.h"
#include "network/gui/speed_test_result_dialog.h"

namespace app {

void StatusAgentApp::start_internet_speed_test() {
  if (speed_test.running()) return;
  // Used exactly as stored: an address of blanks runs and fails with the client's reason.
  const std::optional<std::string> url = config.get("upload_test_url");
  if (!url || url->empty()) {
    tk.show_warning(root, get_string("error_title"), get_string("internet_test_no_url"));
    return;
  }
  speed_test.begin();
  if (widgets::ModernButton* button = main_window->find_button("btn_internet_test")) {
    speed_test.keep_caption(button->cget("text"));
    widgets::ModernButton::Changes changes;
    changes.state = "disabled";
    button->configure(changes);
    // A tick of the previous test may still be pending when a retest follows at once: one caption clock.
    if (tk::AfterId pending = speed_test.take_spinner_timer(); pending != 0) tk.after_cancel(pending);
    _animate_spinner(*button);
  }
  background.run("Fehler beim Upload-Test: ", [this, url = *url] { _perform_internet_speed_test_async(url); });
}

void StatusAgentApp::_animate_spinner(widgets::ModernButton button) {
  speed_test.take_spinner_timer();
  if (!speed_test.running()) return;
  // The title is looked up at every tick, so a language switch shows within one tick.
  widgets::ModernButton::Changes changes;
  changes.text = speed_test.next_spinner_char() + " " + get_string("internet_test_title") + "...";
  button.configure(changes);
  speed_test.set_spinner_timer(tk.after(150, [this, button] { _animate_spinner(button); }));
}

void StatusAgentApp::_perform_internet_speed_test_async(const std::string& url) {
  const network::SpeedTestOutcome outcome =
      network::run_upload_speed_test(url, http_client_settings(), timings.speed_test_timeout.load());
  background.deliver([this, outcome] { _on_speed_test_complete(outcome.success, outcome.speed_mbps, outcome.error); });
}

void StatusAgentApp::_on_speed_test_complete(bool success, double speed_mbps, std::optional<std::string> error) {
  speed_test.finish(network::make_speed_test_result({success, speed_mbps, error}, base::unix_time_seconds()));
  if (widgets::ModernButton* button = main_window->find_button("btn_internet_test")) {
    widgets::ModernButton::Changes changes;
    changes.text = speed_test.original_caption();
    changes.state = "normal";
    button->configure(changes);
  }
  network::InternetTestResultDialog(tk, style, root, language_getter(), success, speed_mbps,
                                    network::ONLINE_MODE_MIN_MBPS, success ? std::nullopt : error,
                                    [this] { start_internet_speed_test(); });
}

} // namespace app
