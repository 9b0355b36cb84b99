// The checks before an online start from the start dialog, and the size of that dialog: which warning the
// operator sees for what the reachability test and the last upload speed test said. Tk-free; any thread.
#pragma once

#include <optional>
#include <string_view>

namespace photobooth {

/// One warning before an online start: translation keys of its title and message, and whether it lets the
/// operator start anyway.
struct OnlineStartWarning {
  std::string_view title_key;
  std::string_view message_key;
  bool confirmable = true;
  bool operator==(const OnlineStartWarning&) const = default;
};

/// The warning for an online start, or none when it may go on without one. No internet: a warning without
/// the way on. Otherwise a successful last speed test (whatever its speed) needs none; a failed one, or none
/// at all (`last_speed_test_success` empty), asks whether to start anyway.
std::optional<OnlineStartWarning> online_start_warning(bool has_internet, std::optional<bool> last_speed_test_success);

/// The start dialog's size on a screen of that size: width min(1080, max(900, screen width - 80)), height
/// min(545, max(448, screen height - 80)).
struct StartDialogSize {
  int width = 0;
  int height = 0;
  bool operator==(const StartDialogSize&) const = default;
};
StartDialogSize start_dialog_size(int screen_width, int screen_height);

/// The smallest size the start dialog may be given.
inline constexpr StartDialogSize START_DIALOG_MIN_SIZE{900, 448};

} // namespace photobooth
