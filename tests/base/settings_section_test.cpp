#include "base/settings_section.h"

#include <gtest/gtest.h>

namespace {

TEST(SettingsSection, KeysMatchWithoutCaseAndKeepTheirOrder) {
  base::SettingsSection section({{"Server_URL", "http://x"}, {"api_key", ""}});
  EXPECT_EQ(section.get("server_url"), "http://x");
  // A key stored with an empty value is present, unlike a missing one, which gives nullopt.
  EXPECT_EQ(section.get("API_KEY"), "");
  EXPECT_EQ(section.get("missing"), std::nullopt);
  EXPECT_EQ(section.get("missing", "fallback"), "fallback");
  section.set("Report_Interval_Seconds", "30");
  // Setting an existing key changes its value in place, so it stays second.
  section.set("api_key", "secret");
  auto entries = section.entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].first, "server_url");
  EXPECT_EQ(entries[1].second, "secret");
  EXPECT_EQ(entries[2].first, "report_interval_seconds");
  EXPECT_FALSE(section.empty());
  // A replaced section is found by its new keys only; a key given twice in other case is one key.
  section.replace({{"Language", "de"}, {"LANGUAGE", "fr"}, {"contact_email", "a@b"}});
  // The later value wins but keeps the first position.
  EXPECT_EQ(section.get("language"), "fr");
  EXPECT_FALSE(section.contains("server_url"));
  EXPECT_EQ(section.entries(), (base::SettingsSection::Entries{{"language", "fr"}, {"contact_email", "a@b"}}));
  section.replace({});
  EXPECT_TRUE(section.empty());
  EXPECT_FALSE(section.contains("language"));
}

TEST(SettingsSection, SeveralKeysAreReadAndSetInOneStep) {
  base::SettingsSection section({{"a", "1"}, {"b", "2"}});
  section.set_many({{"B", "20"}, {"c", "30"}, {"C", "31"}});
  EXPECT_EQ(section.entries(), (base::SettingsSection::Entries{{"a", "1"}, {"b", "20"}, {"c", "31"}}));
  EXPECT_EQ(section.get_many({"C", "missing", "a"}),
            (std::vector<std::optional<std::string>>{"31", std::nullopt, "1"}));
}

} // namespace
