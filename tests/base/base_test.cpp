/*
 * Exercises the stop event, the atomic file write, the settings section, the text helpers and the
 * INI reader, with fresh objects in each test. The atomic write tests work in a TempDir of their
 * own, which goes when the test ends, and read the result back with slurp. The INI tests parse
 * text in memory, look up sections and keys, write the document out and parse it again. Strict and
 * lenient parsing get the same bad texts, so that their difference shows.
 */
#include "base/atomic_file.h"
#include "base/settings_section.h"
#include "base/stop_event.h"
#include "base/text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Binary mode keeps "\r\n" as written, which the atomic write tests compare. A file that cannot be
// opened reads as "".
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct TempDir {
  // The process id separates test programs that run at the same time, the object's address
  // separates folders that live at the same time in one program.
  fs::path path = fs::temp_directory_path() / ("quorvel-base-" + std::to_string(::getpid()) + "-" +
                                               std::to_string(reinterpret_cast<std::uintptr_t>(this)));
  TempDir() { fs::create_directories(path); }
  ~TempDir() { fs::remove_all(path); }
};

TEST(StopEvent, WaitEndsEarlyWhenSetAndOtherwiseLasts) {
  base::StopEvent stop;
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(stop.wait_for(0.05));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);

  // The event is set after 20 ms, so the wait has to end far before its 30 seconds. The bound of 5
  // seconds leaves room for a slow machine.
  std::thread setter([&] {
    std::this_thread::sleep_for(20ms);
    stop.set();
  });
  start = std::chrono::steady_clock::now();
  EXPECT_TRUE(stop.wait_for(30.0));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  setter.join();
  EXPECT_TRUE(stop.is_set());
  stop.clear();
  EXPECT_FALSE(stop.is_set());
}

TEST(AtomicFile, ReplacesTheWholeFileAndLeavesNothingBehind) {
  TempDir dir;
  fs::path target = dir.path / "agent_config.ini";
  base::write_file_atomically(target, "old\r\n");
  base::write_file_atomically(target, "[settings]\r\nkey = value\r\n\r\n");
  EXPECT_EQ(slurp(target), "[settings]\r\nkey = value\r\n\r\n");
  // One entry in the folder: the target itself, with no temporary file beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
}

TEST(AtomicFile, FailureKeepsTheOldFile) {
  TempDir dir;
  fs::path target = dir.path / "counters.json";
  base::write_file_atomically(target, "{\"prints\": 3}");
  // A folder in the way of the rename: the write fails and the old content stays.
  fs::path blocked = dir.path / "blocked";
  fs::create_directories(blocked / "inner");
  EXPECT_ANY_THROW(base::write_file_atomically(blocked, "x"));
  EXPECT_ANY_THROW(base::write_file_atomically(dir.path / "missing" / "file", "x"));
  EXPECT_EQ(slurp(target), "{\"prints\": 3}");
  // The two entries are counters.json and the folder "blocked"; neither failed write left a
  // temporary file.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 2);
}

TEST(SettingsSection, KeysMatchWithoutCaseAndKeepTheirOrder) {
  base::SettingsSection section({{"Server_URL", "http://x"}, {"api_key", ""}});
  EXPECT_EQ(section.get("server_url"), "http://x");
  EXPECT_EQ(section.get("API_KEY"), "");
  EXPECT_EQ(section.get("missing"), std::nullopt);
  EXPECT_EQ(section.get("missing", "fallback"), "fallback");
  section.set("Report_Interval_Seconds", "30");
  // Setting a key that exists changes its value in place, so api_key stays at index 1, and the new
  // report_interval_seconds comes last. Names are kept in lower case.
  section.set("api_key", "secret");
  auto entries = section.entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].first, "server_url");
  EXPECT_EQ(entries[1].second, "secret");
  EXPECT_EQ(entries[2].first, "report_interval_seconds");
  EXPECT_FALSE(section.empty());
  section.replace({});
  EXPECT_TRUE(section.empty());
}

// Blanks around the number and one sign are accepted, anything else left over is not. Twenty nines
// exceed the largest long long, 9223372036854775807, and give nullopt instead of a clipped value.
TEST(Text, WholeNumbers) {
  struct Case {
    const char* text;
    std::optional<long long> value;
  };
  for (const Case& c : std::vector<Case>{{"17", 17},
                                         {" +17 ", 17},
                                         {"-3", -3},
                                         {"\t42\r\n", 42},
                                         {"", std::nullopt},
                                         {"+", std::nullopt},
                                         {"1.5", std::nullopt},
                                         {"12abc", std::nullopt},
                                         {"1 2", std::nullopt},
                                         {"99999999999999999999", std::nullopt}}) {
    EXPECT_EQ(base::parse_whole_number(c.text), c.value) << '"' << c.text << '"';
  }
}

TEST(Text, LinesAndTrim) {
  // An empty line in the middle is kept, but the line end after "b" starts no further line.
  EXPECT_EQ(base::split_lines("a\r\n\r\nb\n"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(base::trim(" \t x y \r\n"), "x y");
  EXPECT_EQ(base::to_lower_ascii("ÄBC"), "Äbc");
}

} // namespace

#include "base/ini.h"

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
  // One broken rule each: a key before any section, a key repeated in other case, a repeated
  // section, a line without separator, bytes that are not UTF-8, an unclosed header.
  const std::vector<std::string> bad = {
      "key = before any section\n[settings]\n",
      "[settings]\nkey = 1\nKEY = 2\n",
      "[settings]\n[settings]\n",
      "[settings]\njust words\n",
      "[settings]\nkey = \xFF\xFE\n",
      "[settings\nkey = 1\n",
  };
  for (const auto& text : bad) {
    EXPECT_THROW(base::IniDocument::parse(text), base::IniError) << text;
    EXPECT_NO_THROW(base::IniDocument::parse_lenient(text)) << text;
  }
  auto salvaged = base::IniDocument::parse_lenient("stray\n[settings]\nkey = 1\nKEY = 2\nnoise\nlanguage = de\n");
  // Of two equal keys the first wins, and the lines after the noise are still read.
  EXPECT_EQ(salvaged.find("settings")->get("key"), "1");
  EXPECT_EQ(salvaged.find("settings")->get("language"), "de");
}

TEST(Ini, MissingFileReadsAsEmpty) {
  EXPECT_TRUE(base::read_ini_file("/nonexistent/agent_config.ini").sections.empty());
}

} // namespace
