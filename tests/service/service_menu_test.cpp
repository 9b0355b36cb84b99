/*
 * Checks the service menu's window-free helpers by passing in plain values and comparing what
 * comes back. The tests share no state, so they can run in any order. Screen size, system folder,
 * label lookup and palette are all passed as arguments, which lets the expected results be written
 * as literals or computed from the same palette.
 */
#include "service/service_menu.h"

#include "base/settings_section.h"
#include "service/contact_entries.h"
#include "theme/colors.h"
#include "theme/palette.h"

#include <gtest/gtest.h>

namespace {

TEST(ServiceMenuGeometry, FollowsTheScreenWithinItsLimits) {
  struct Case {
    int screen_width, screen_height, width, height, min_width, min_height;
  };
  // The rows pin both sides of each limit. A screen 900 wide loses 80 (820) while 899 loses 40
  // (859); a height of 800 loses 80 (720) while 799 loses 40 (759). The size is capped at 1200x980
  // and never drops below 320x360, even for a height of -5. The minimum shrinks with the window:
  // 300x200 expects 320x360, not 640x420.
  for (const Case& c : std::vector<Case>{{1920, 1080, 1200, 980, 640, 420},
                                         {1366, 768, 1200, 728, 640, 420},
                                         {1280, 800, 1200, 720, 640, 420},
                                         {1024, 768, 944, 728, 640, 420},
                                         {900, 800, 820, 720, 640, 420},
                                         {899, 799, 859, 759, 640, 420},
                                         {800, 600, 760, 560, 640, 420},
                                         {300, 200, 320, 360, 320, 360},
                                         {0, -5, 320, 360, 320, 360}}) {
    const service::MenuGeometry g = service::service_menu_geometry(c.screen_width, c.screen_height);
    EXPECT_EQ((std::vector<int>{g.width, g.height, g.min_width, g.min_height}),
              (std::vector<int>{c.width, c.height, c.min_width, c.min_height}))
        << c.screen_width << "x" << c.screen_height;
  }
}

TEST(AdminPortalAddress, OnlyHttpAndHttpsWithAHostGoToTheBrowser) {
  // An empty result means accepted. The scheme matches in any letter case, and user info, a port,
  // an IPv6 literal or a query directly after the host are all allowed.
  for (const char* accepted : {"https://admin.example/portal", "http://10.0.0.5:8080/", "HTTPS://Admin.Example",
                               "https://user@host/x", "http://[::1]:80/", "https://host?x=1"}) {
    EXPECT_FALSE(service::admin_portal_url_refusal(accepted)) << accepted;
  }
  for (const char* refused : {"file:///C:/Windows/System32/cmd.exe", "C:\\Windows\\notepad.exe", "javascript:alert(1)",
                              "ms-settings:network", "https://", "http:///path", "https://:80/", "http://host name/",
                              "https://host\n", "admin.example", "ftp://host/"}) {
    const std::optional<std::string> refusal = service::admin_portal_url_refusal(refused);
    ASSERT_TRUE(refusal) << refused;
    // The message has to quote the address unchanged, line break included.
    EXPECT_NE(refusal->find(refused), std::string::npos);
  }
}

TEST(SystemCommands, TheExplorerIsNamedByItsFullPath) {
  const std::filesystem::path system32 = "C:/Windows/System32";
  EXPECT_EQ(service::explorer_command(system32),
            (std::vector<std::string>{"C:/Windows/explorer.exe", "shell:MyComputerFolder"}));
}

TEST(ContactEntries, TheSetContactsInTheirFixedOrderStripped) {
  // Wrapping the key in angle brackets shows which text key was asked for, without loading
  // translations.
  auto label = [](std::string_view key, std::span<const i18n::TextArg>) { return "<" + std::string(key) + ">"; };
  base::SettingsSection settings(
      {{"contact_email", " help@booth.example "}, {"contact_whatsapp", " \t "}, {"contact_phone", "  +49 30  1234  "}});
  // Email is set first yet phone comes out first. The blank WhatsApp value is dropped, and only
  // outer blanks are stripped, so the double space inside the number stays.
  EXPECT_EQ(service::collect_contact_entries(settings, label),
            (std::vector<service::ContactEntry>{{"phone", "<label_contact_phone>", "+49 30  1234"},
                                                {"email", "<label_contact_email>", "help@booth.example"}}));
  EXPECT_TRUE(service::collect_contact_entries(base::SettingsSection{}, label).empty());
}

TEST(ContactEntries, BadgesByKindWithTheInfoBadgeForOthers) {
  const theme::Palette colors = theme::build_palette_from_properties({});
  EXPECT_EQ(service::contact_badge_style("phone", colors).glyph, "\u2706");
  EXPECT_EQ(service::contact_badge_style("phone", colors).bg, theme::_shade_color(colors.success, 0.25));
  EXPECT_EQ(service::contact_badge_style("whatsapp", colors).bg, theme::_shade_color(colors.success, 0.4));
  EXPECT_EQ(service::contact_badge_style("email", colors).glyph, "\u2709");
  EXPECT_EQ(service::contact_badge_style("email", colors).bg, theme::_shade_color(colors.success, 0.2));
  // "fax" stands for a kind without a badge of its own.
  EXPECT_EQ(service::contact_badge_style("fax", colors).glyph, "\u2139");
  EXPECT_EQ(service::contact_badge_style("fax", colors).bg, theme::_shade_color(colors.text_light, 0.45));
}

} // namespace
