// Module constants of the agent shell, fixed while the program loads.
#pragma once

#include <filesystem>
#include <string_view>

namespace app {

inline constexpr std::string_view APP_VERSION = "1.5.1";
/// The window icon, handed to Tk as a relative name: it is resolved against the working folder.
inline constexpr std::string_view GLOBAL_APP_ICON = "icon.ico";
inline constexpr std::string_view LOGO_FILENAME = "Logo.png";
inline constexpr int LOGO_TARGET_HEIGHT = 40;
/// The taskbar identity of the process on Windows.
inline constexpr std::string_view APP_USER_MODEL_ID = "Velisto.Velisto Quorvel";

/// The values start-up computes before any window exists and hands to the application object.
struct LoadTimeConstants {
  std::filesystem::path CONFIG_FILE;
  std::filesystem::path QUORVEL_APPDATA_DIR;
  /// The folder of the running executable, absolute, links resolved.
  std::filesystem::path program_dir;
  std::filesystem::path DEFAULT_LOGO_PATH;
};

} // namespace app
