#include "base/ini.h"

#include "fakes/temp_folder.h"

#include <gtest/gtest.h>

namespace {

TEST(Ini, ReadsTheRulesAndWritesTheFixedForm) {
  auto doc = base::IniDocument::parse(
      "\xEF\xBB\xBF# comment\n[settings]\nServer_URL = http://a:80/x\napi_key:secret\n  ; note\nempty =\n"
      "multi = one\n  two\n\n[other]\nkeep = 50%\n");
  const auto* settings = doc.find("settings");
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->get("server_url"), "http://a:80/x");
  EXPECT_EQ(settings->get("API_KEY"), "secret");
  EXPECT_EQ(settings->get("empty"), "");
  EXPECT_EQ(settings->get("multi"), "one\ntwo");
  EXPECT_EQ(doc.find("other")->get("keep"), "50%");
  EXPECT_EQ(doc.find("Settings"), nullptr) << "section names match exactly";

  EXPECT_EQ(doc.serialize("\r\n"),
            "[settings]\r\nserver_url = http://a:80/x\r\napi_key = secret\r\nempty = \r\nmulti = one\r\n\ttwo\r\n\r\n"
            "[other]\r\nkeep = 50%\r\n\r\n");
  auto again = base::IniDocument::parse(doc.serialize("\n"));
  EXPECT_EQ(again.find("settings")->get("multi"), "one\ntwo");
}

TEST(Ini, StrictParseRejectsWhatTheLenientOneSkips) {
  const std::vector<std::string> bad = {
      "key = before any section\n[settings]\n",
      "[settings]\nkey = 1\nKEY = 2\n",
      "[settings]\n[settings]\n",
      "[settings]\njust words\n",
      "[settings]\nkey = \xFF\xFE\n",
      "[settings]\nkey = \xED\xA0\x80\n",
      "[settings\nkey = 1\n",
  };
  for (const auto& text : bad) {
    EXPECT_THROW(base::IniDocument::parse(text), base::IniError) << text;
    EXPECT_NO_THROW(base::IniDocument::parse_lenient(text)) << text;
  }
  auto salvaged = base::IniDocument::parse_lenient("stray\n[settings]\nkey = 1\nKEY = 2\nnoise\nlanguage = de\n");
  EXPECT_EQ(salvaged.find("settings")->get("key"), "1");
  EXPECT_EQ(salvaged.find("settings")->get("language"), "de");
}

TEST(Ini, MissingFileReadsAsEmptyAndAnUnreadableOneThrows) {
  fakes::TempFolder dir("quorvel-base");
  EXPECT_TRUE(base::read_ini_file(dir / "agent_config.ini").sections.empty());
  dir.write("agent_config.ini", "[settings]\nlanguage = de\n");
  EXPECT_EQ(base::read_ini_file(dir / "agent_config.ini").find("settings")->get("language"), "de");
  // A writer must not take a file it could not read for an empty one and write only its own keys.
  std::filesystem::create_directory(dir / "folder.ini");
  EXPECT_THROW(base::read_ini_file(dir / "folder.ini"), std::filesystem::filesystem_error);
}

} // namespace
