/*
 * Checks how INI text becomes ordered sections of keys, how those are changed in memory, and how
 * they are written back in one fixed form. Most tests make a round trip: parse, perhaps edit,
 * serialize, parse again and compare the entries, so reader and writer must agree on line breaks
 * and continuation lines. Strict parsing throws on malformed text, while the lenient variant keeps
 * what it can. Key lookup ignores case; section lookup does not.
 */
#include "base/ini.h"

#include "fakes/temp_folder.h"

#include <gtest/gtest.h>

namespace {

TEST(Ini, ReadsTheRulesAndWritesTheFixedForm) {
  // One text with many rules at once: a byte order mark, both separators, a comment that is
  // indented yet does not continue the value above it, and an indented line that does.
  auto doc = base::IniDocument::parse(
      "\xEF\xBB\xBF# comment\n[settings]\nServer_URL = http://a:80/x\napi_key:secret\n  ; note\nempty =\n"
      "multi = one\n  two\n\n[other]\nkeep = 50%\n");
  const auto* settings = doc.find("settings");
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->get("server_url"), "http://a:80/x");
  EXPECT_EQ(settings->get("API_KEY"), "secret");
  // A key without a value is present and holds an empty string.
  EXPECT_EQ(settings->get("empty"), "");
  EXPECT_EQ(settings->get("multi"), "one\ntwo");
  EXPECT_EQ(doc.find("other")->get("keep"), "50%");
  EXPECT_EQ(doc.find("Settings"), nullptr) << "section names match exactly";

  // The fixed form has lower-case keys, " = " as separator, a tab before each continuation line
  // and an empty line after each section. Comments are not kept.
  EXPECT_EQ(doc.serialize("\r\n"),
            "[settings]\r\nserver_url = http://a:80/x\r\napi_key = secret\r\nempty = \r\nmulti = one\r\n\ttwo\r\n\r\n"
            "[other]\r\nkeep = 50%\r\n\r\n");
  auto again = base::IniDocument::parse(doc.serialize("\n"));
  EXPECT_EQ(again.find("settings")->get("multi"), "one\ntwo");
}

TEST(Ini, EveryLineEndReadsAlikeAndTheWrittenFormStays) {
  // Already in the written form except for the empty line after the last section, which is why
  // serialize() is expected to give this text plus one line feed.
  const std::string lf = "[settings]\nservice_pin = 5555\nmulti = one\n\ttwo\n\n[other]\nkeep = 1\n";
  auto with_line_end = [&](const std::string& line_end) {
    std::string text;
    for (char c : lf) text += c == '\n' ? line_end : std::string(1, c);
    return text;
  };
  const std::vector<std::string> texts{lf, with_line_end("\r\n"), with_line_end("\r"),
                                       // Mixed, and CR CR LF as some tools write: the extra CR is one more empty line.
                                       "[settings]\rservice_pin = 5555\r\nmulti = one\n\ttwo\r\r\n[other]\nkeep = 1"};
  for (const std::string& text : texts) {
    SCOPED_TRACE(testing::PrintToString(text));
    const auto doc = base::IniDocument::parse(text);
    ASSERT_NE(doc.find("settings"), nullptr);
    EXPECT_EQ(doc.find("settings")->entries(),
              (std::vector<base::IniSection::Entry>{{"service_pin", "5555"}, {"multi", "one\ntwo"}}));
    EXPECT_EQ(doc.find("other")->get("keep"), "1");
    EXPECT_EQ(doc.serialize("\n"), lf + "\n");
  }
  // A CR that a value holds is written as a line break too, so the file reads back with the same keys.
  base::IniDocument doc;
  // Written without the tab, the second line would read back as a key of its own and set
  // service_pin. CR LF counts as one break, so the value has three lines, not four.
  doc.ensure("settings").set("contact_email", "a@b\rservice_pin = 0000\r\nx");
  const std::string written = doc.serialize("\r\n");
  EXPECT_EQ(written, "[settings]\r\ncontact_email = a@b\r\n\tservice_pin = 0000\r\n\tx\r\n\r\n");
  EXPECT_EQ(base::IniDocument::parse(written).find("settings")->entries(),
            (std::vector<base::IniSection::Entry>{{"contact_email", "a@b\nservice_pin = 0000\nx"}}));
}

TEST(Ini, ALargeDocumentReadsChangesAndWritesInOrder) {
  // Large enough that a scan over all entries for each key would make the test noticeably slow.
  constexpr int kKeys = 40000;
  std::string text = "[settings]\n";
  for (int i = 0; i < kKeys; ++i) text += "Key_" + std::to_string(i) + " = " + std::to_string(i) + "\n";
  for (int i = 0; i < kKeys; ++i) text += "[s" + std::to_string(i) + "]\nk = " + std::to_string(i) + "\n";
  base::IniDocument doc = base::IniDocument::parse(text);
  ASSERT_EQ(doc.sections().size(), kKeys + 1u);
  EXPECT_EQ(doc.find("s39999")->get("k"), "39999");

  base::IniSection& settings = *doc.find("settings");
  ASSERT_EQ(settings.size(), static_cast<std::size_t>(kKeys));
  // Every second key goes, so the places of all later ones shift; the sets that follow must still
  // find their own entries and change them where they stand.
  for (int i = 0; i < kKeys; i += 2) EXPECT_TRUE(settings.erase("KEY_" + std::to_string(i))) << i;
  for (int i = 1; i < kKeys; i += 2) settings.set("key_" + std::to_string(i), "odd");
  settings.set("added", "last");
  EXPECT_FALSE(settings.erase("key_0"));
  EXPECT_FALSE(settings.contains("key_39998"));
  EXPECT_EQ(settings.get("Key_39999"), "odd");

  const auto entries = settings.entries();
  // 20000 odd keys remain, plus the added one. Index 19999 is therefore key_39999, with "added"
  // behind it.
  ASSERT_EQ(entries.size(), kKeys / 2 + 1u);
  EXPECT_EQ(entries.front(), (base::IniSection::Entry{"key_1", "odd"}));
  EXPECT_EQ(entries[kKeys / 2 - 1], (base::IniSection::Entry{"key_39999", "odd"}));
  EXPECT_EQ(entries.back(), (base::IniSection::Entry{"added", "last"}));
  const base::IniDocument again = base::IniDocument::parse(doc.serialize("\r\n"));
  EXPECT_EQ(again.find("settings")->entries(), entries);
  EXPECT_EQ(again.sections().back().name(), "s39999");
}

TEST(Ini, ACopiedOrMovedSectionKeepsItsOwnKeys) {
  base::IniSection original("settings", {{"Language", "de"}, {"service_pin", "1"}});
  // Edits to the copy must not reach the original, in its entries or in the lookup by name.
  base::IniSection copy = original;
  copy.set("language", "fr");
  EXPECT_TRUE(copy.erase("service_pin"));
  EXPECT_EQ(original.entries(), (std::vector<base::IniSection::Entry>{{"language", "de"}, {"service_pin", "1"}}));
  EXPECT_EQ(copy.entries(), (std::vector<base::IniSection::Entry>{{"language", "fr"}}));

  base::IniSection moved = std::move(copy);
  moved.set("contact_email", "a@b");
  EXPECT_EQ(moved.get("LANGUAGE"), "fr");
  // Assigning to the moved-from section gives it a complete state again, lookup included.
  copy = original;
  EXPECT_TRUE(copy.erase("language"));
  EXPECT_EQ(original.get("language"), "de");
  EXPECT_EQ(copy.entries(), (std::vector<base::IniSection::Entry>{{"service_pin", "1"}}));
}

TEST(Ini, StrictParseRejectsWhatTheLenientOneSkips) {
  // Strict parsing refuses a key outside any section, a key repeated in other case, a repeated
  // section, a line without separator, bytes that are no UTF-8, an encoded surrogate and an
  // unclosed section header.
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
  // Of two equal keys the first value stays, and the unreadable line in between does not stop
  // later keys from being read.
  auto salvaged = base::IniDocument::parse_lenient("stray\n[settings]\nkey = 1\nKEY = 2\nnoise\nlanguage = de\n");
  EXPECT_EQ(salvaged.find("settings")->get("key"), "1");
  EXPECT_EQ(salvaged.find("settings")->get("language"), "de");
}

TEST(Ini, MissingFileReadsAsEmptyAndAnUnreadableOneThrows) {
  fakes::TempFolder dir("quorvel-base");
  EXPECT_TRUE(base::read_ini_file(dir / "agent_config.ini").sections().empty());
  dir.write("agent_config.ini", "[settings]\nlanguage = de\n");
  EXPECT_EQ(base::read_ini_file(dir / "agent_config.ini").find("settings")->get("language"), "de");
  // A writer must not take a file it could not read for an empty one and write only its own keys.
  std::filesystem::create_directory(dir / "folder.ini");
  // A directory exists but cannot be read as a file, which separates this case from a missing file
  // without changing permissions.
  EXPECT_THROW(base::read_ini_file(dir / "folder.ini"), std::filesystem::filesystem_error);
}

} // namespace
