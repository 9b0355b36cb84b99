// StatusAgentApp members of the upload speed test.
#include "app/status_agent_app.h"

#include "base/log.h"

namespace app {

void StatusAgentApp::start_internet_speed_test() {
  if (is_speed_test_running) return;
  if (config.get("upload_test_url", "").empty()) {
    tk.show_warning(root, get_string("error_title"), get_string("internet_test_no_url"));
    return;
  }
  base::print_line("Hinweis: Der Upload-Test ist in dieser Version noch nicht enthalten.");
}

} // namespace app
