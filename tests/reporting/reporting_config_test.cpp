/*
 * Checks how the mode, address, key and admin address held in a settings section turn into the
 * values used for reporting. A table of sections is run through the mode test, the validity test
 * and the three getters, with a counting callback supplying the setup code. A separate test
 * changes a section between two calls to show that the getters work from its current content.
 */
#include "reporting/reporting_config.h"

#include <gtest/gtest.h>

namespace reporting {
namespace {

TEST(ReportingConfig, PortalAddressIsHttpsAndTheEndpointIsAppended) {
  EXPECT_EQ(VELISTO_PORTAL_URL.substr(0, 8), "https://");
  // The endpoint is formed by plain joining, so the slash has to be part of the portal address;
  // without it the host and status_receiver.php would run together.
  EXPECT_EQ(VELISTO_PORTAL_URL.back(), '/');
  EXPECT_EQ(VELISTO_STATUS_ENDPOINT, std::string(VELISTO_PORTAL_URL) + "status_receiver.php");
}

TEST(ReportingConfig, ModeValidityAndEffectiveValues) {
  const std::string portal_endpoint = VELISTO_STATUS_ENDPOINT;
  const std::string portal = std::string(VELISTO_PORTAL_URL);
  struct Case {
    const char* name;
    base::SettingsSection::Entries entries;
    bool portal_mode;
    bool valid;
    std::string url;
    std::string key;
    std::string admin;
  };
  // The mode text is compared exactly, so a capital letter or a leading blank selects the own
  // server, whereas addresses and keys are trimmed: "\tk1 " becomes "k1". Validity does not gate
  // the getters, as the row with an empty key is invalid but still yields its address.
  const std::vector<Case> cases = {
      {"no settings", {}, false, false, "", "", ""},
      {"portal with empty fields",
       {{"server_mode", "velisto"}, {"server_url", ""}, {"api_key", ""}, {"admin_backend_url", "https://own/admin"}},
       true,
       true,
       portal_endpoint,
       "VLX-1234-5678-9ABC-DEF0",
       portal},
      {"mode in other case is own server",
       {{"server_mode", "Velisto"}, {"server_url", "https://own/status.php"}, {"api_key", "k1"}},
       false,
       true,
       "https://own/status.php",
       "k1",
       ""},
      {"mode with a leading blank is own server",
       {{"server_mode", " velisto"}, {"server_url", ""}, {"api_key", ""}},
       false,
       false,
       "",
       "",
       ""},
      {"missing mode is own server",
       {{"server_url", "https://own/status.php"}, {"api_key", "k1"}, {"admin_backend_url", " https://own/admin \n"}},
       false,
       true,
       "https://own/status.php",
       "k1",
       "https://own/admin"},
      {"blank address is valid but empty",
       {{"server_mode", "custom"}, {"server_url", "   "}, {"api_key", "k1"}},
       false,
       true,
       "",
       "k1",
       ""},
      {"trailing whitespace trimmed",
       {{"server_mode", "custom"}, {"server_url", "https://own/status.php \n"}, {"api_key", "\tk1 "}},
       false,
       true,
       "https://own/status.php",
       "k1",
       ""},
      {"empty key is invalid",
       {{"server_url", "https://own/status.php"}, {"api_key", ""}},
       false,
       false,
       "https://own/status.php",
       "",
       ""},
      {"missing address is invalid", {{"api_key", "k1"}}, false, false, "", "k1", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    base::SettingsSection settings(c.entries);
    // Declared inside the loop so that the count starts from 0 for each row.
    int setup_code_calls = 0;
    auto setup_code = [&] {
      ++setup_code_calls;
      return std::string("VLX-1234-5678-9ABC-DEF0");
    };
    EXPECT_EQ(uses_velisto_server_mode(settings), c.portal_mode);
    EXPECT_EQ(has_valid_reporting_configuration(settings), c.valid);
    EXPECT_EQ(get_effective_server_url(settings), c.url);
    EXPECT_EQ(get_effective_api_key(settings, setup_code), c.key);
    EXPECT_EQ(get_effective_admin_backend_url(settings), c.admin);
    // The setup code is only worked out when it is the key.
    EXPECT_EQ(setup_code_calls, c.portal_mode ? 1 : 0);
  }
}

TEST(ReportingConfig, ChangedSettingsTakeEffectAtTheNextCall) {
  base::SettingsSection settings({{"server_mode", "custom"}, {"server_url", "https://own/a"}, {"api_key", "k"}});
  EXPECT_EQ(get_effective_server_url(settings), "https://own/a");
  // The own address stays in the section, so the next result shows that the mode decides and that
  // the earlier answer was not kept.
  settings.set("server_mode", "velisto");
  EXPECT_EQ(get_effective_server_url(settings), VELISTO_STATUS_ENDPOINT);
}

} // namespace
} // namespace reporting
