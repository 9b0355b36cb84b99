/*
 * Chooses the warning shown before an online start and fits the start dialog to the screen.
 */
#include "photobooth/online_start.h"

#include <algorithm>

namespace photobooth {

std::optional<OnlineStartWarning> online_start_warning(bool has_internet, std::optional<bool> last_speed_test_success) {
  if (!has_internet) return OnlineStartWarning{"online_start_no_internet_title", "online_start_no_internet_msg", false};
  // A missing result counts as a failed one here; only the message text below tells them apart.
  if (last_speed_test_success.value_or(false)) return std::nullopt;
  return OnlineStartWarning{
      "online_start_no_speed_test_title",
      last_speed_test_success ? "online_start_failed_speed_test_msg" : "online_start_no_speed_test_msg", true};
}

StartDialogSize start_dialog_size(int screen_width, int screen_height) {
  // An 80-pixel margin is kept up to the cap: 1920 x 1080 gives 1080 x 545.
  return {std::min(1080, std::max(START_DIALOG_MIN_SIZE.width, screen_width - 80)),
          std::min(545, std::max(START_DIALOG_MIN_SIZE.height, screen_height - 80))};
}

} // namespace photobooth
