// The Tk-free part of the service menu: its size on the screen, the admin-portal address check,
// and the command lines of its system tools.
//
// Thread rule: plain functions over values; any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace service {

struct MenuGeometry {
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
};

/// The menu's size on a screen of `screen_width` x `screen_height` (each taken as at least 1): a margin
/// of 80 (40 below 900 wide or 800 high) off the screen, within 320..1200 x 360..980; the minimum size is
/// at most 640 x 420.
MenuGeometry service_menu_geometry(int screen_width, int screen_height);

/// Why `url` may not be handed to the browser as the admin portal's address; none when it is an http or
/// https URL with a host (and no blanks or control characters).
std::optional<std::string> admin_portal_url_refusal(std::string_view url);

/// The Windows file explorer showing the computer's drives: explorer.exe from the Windows folder (the
/// parent of the system folder) with "shell:MyComputerFolder".
std::vector<std::string> explorer_command(const std::filesystem::path& system_folder);

} // namespace service
