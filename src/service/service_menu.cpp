/*
 * Sizes the service menu window, screens the admin portal address and builds the Explorer command
 * line, in three independent functions without shared state.
 */
#include "service/service_menu.h"

#include "base/path_text.h"
#include "base/http_client.h"
#include "base/text.h"

#include <algorithm>

namespace service {

MenuGeometry service_menu_geometry(int screen_width, int screen_height) {
  screen_width = std::max(1, screen_width);
  screen_height = std::max(1, screen_height);
  const int margin_x = screen_width >= 900 ? 80 : 40;
  const int margin_y = screen_height >= 800 ? 80 : 40;
  MenuGeometry geometry;
  // The lower bound beats the screen: 1024 x 768 gives 944 x 728, but a 300 wide screen still
  // gives 320.
  geometry.width = std::min(1200, std::max(320, screen_width - margin_x));
  geometry.height = std::min(980, std::max(360, screen_height - margin_y));
  geometry.min_width = std::min(640, geometry.width);
  geometry.min_height = std::min(420, geometry.height);
  return geometry;
}

std::optional<std::string> admin_portal_url_refusal(std::string_view url) {
  const std::string refusal = "keine http- oder https-Adresse mit Host: " + std::string(url);
  for (unsigned char c : url) {
    // Compared as unsigned, so UTF-8 bytes above 0x7f pass here; an empty address also passes and
    // is left to the next check.
    if (c <= 0x20 || c == 0x7f) return refusal;
  }
  if (!base::is_web_address_with_host(url)) return refusal;
  return std::nullopt;
}

std::vector<std::string> explorer_command(const std::filesystem::path& system_folder) {
  return {base::path_to_utf8(system_folder.parent_path() / "explorer.exe"), "shell:MyComputerFolder"};
}

} // namespace service
