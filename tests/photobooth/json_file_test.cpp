/*
 * Checks reading and writing of JSON files down to the exact bytes and printed lines. Reading
 * gives a value or none: a missing file is silent, while malformed content and failed access print
 * one line each. Writing goes the other way, throwing to the caller and printing nothing, and a
 * failed write must leave the old file and no extra one beside it. The text form is tested
 * separately for small documents and numbers, and two golden files cover a full document with both
 * line ends.
 */
#include "photobooth/json_file.h"

#include "fakes/fake_system.h"
#include "fakes/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <limits>

namespace photobooth {
namespace {

namespace fs = std::filesystem;
using fakes::TempFolder;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::SizeIs;
using testing::StartsWith;

// The fixtures folder comes in as a macro that the build must define. The tests only read from
// here and write their results to temporary folders.
const fs::path kFixtures = fs::path(QUORVEL_FIXTURES_DIR) / "photobooth";

/// Reads through _read_json_file and returns what it printed, one element per line.
std::vector<std::string> read_printing(const std::optional<fs::path>& path, std::optional<JsonValue>& value) {
  testing::internal::CaptureStdout();
  value = _read_json_file(path);
  const std::string out = testing::internal::GetCapturedStdout();
  std::vector<std::string> lines;
  // A line end closes a line and does not open an empty one after it, so "a\n" gives one element
  // and no output gives none. When the last line has no line end, end is npos and substr takes the
  // rest.
  for (size_t start = 0; start < out.size();) {
    const size_t end = out.find('\n', start);
    lines.push_back(out.substr(start, end - start));
    start = end == std::string::npos ? out.size() : end + 1;
  }
  return lines;
}

TEST(ReadJsonFile, GivesTheValueOrNoneWithTheRightLine) {
  TempFolder dir("quorvel-json");
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<JsonValue> value; ///< none: reads as no value
    bool malformed;                 ///< prints the "Fehler beim Lesen von" line
  };
  // A JSON null reads as none without a message, whereas an empty file is malformed. 1e400 is
  // refused because it does not fit a double. The last two rows meet the nesting limit from both
  // sides: MAX_JSON_NESTING arrays are read, one more is malformed.
  const std::vector<Case> cases = {
      {"array.json", " [1, \"zwei\"]\r\n", JsonValue::array({1, "zwei"}), false},
      {"text.json", "\"nur Text\"", JsonValue("nur Text"), false},
      {"null.json", "null", std::nullopt, false},
      {"empty.json", "", std::nullopt, true},
      {"open.json", "{", std::nullopt, true},
      {"bom.json", "\xEF\xBB\xBF{\"a\": 1}", std::nullopt, true},
      {"latin1.json", "{\"ort\": \"K\xF6ln\"}", std::nullopt, true},
      {"two.json", "{} {}", std::nullopt, true},
      {"nan.json", "{\"enabled\": NaN}", std::nullopt, true},
      {"huge.json", "{\"created_at\": 1e400}", std::nullopt, true},
      {"deep.json", std::string(MAX_JSON_NESTING + 1, '[') + std::string(MAX_JSON_NESTING + 1, ']'), std::nullopt,
       true},
      {"deep_ok.json", std::string(MAX_JSON_NESTING, '[') + std::string(MAX_JSON_NESTING, ']'),
       JsonValue::parse(std::string(MAX_JSON_NESTING, '[') + std::string(MAX_JSON_NESTING, ']')), false},
  };
  for (const Case& c : cases) {
    const fs::path file = dir.write(c.name, c.bytes);
    std::optional<JsonValue> value;
    const auto lines = read_printing(file, value);
    EXPECT_EQ(value, c.value) << c.name;
    if (c.malformed) {
      EXPECT_THAT(lines, ElementsAre(StartsWith("Fehler beim Lesen von " + file.string() + ": "))) << c.name;
      // The line must be longer than its prefix, so an empty reason would fail here.
      EXPECT_GT(lines.at(0).size(), ("Fehler beim Lesen von " + file.string() + ": ").size()) << "names the fault";
    } else {
      EXPECT_THAT(lines, IsEmpty()) << c.name;
    }
  }
}

TEST(ReadJsonFile, MissingIsSilentAndAFolderOrAFifoIsAnAccessFailure) {
  TempFolder dir("quorvel-json");
  // Starts with a value so that the first check for none proves that reading replaced it.
  std::optional<JsonValue> value = JsonValue(1);
  EXPECT_THAT(read_printing(std::nullopt, value), IsEmpty());
  EXPECT_EQ(value, std::nullopt);
  EXPECT_THAT(read_printing(dir / "missing.json", value), IsEmpty());
  EXPECT_THAT(read_printing(dir / "no-folder" / "app_config.json", value), IsEmpty());
  EXPECT_EQ(value, std::nullopt);

  fs::create_directories(dir / "app_config.json");
  EXPECT_THAT(read_printing(dir / "app_config.json", value),
              ElementsAre(StartsWith("Dateizugriff auf " + (dir / "app_config.json").string() + " fehlgeschlagen: ")));
  EXPECT_EQ(value, std::nullopt);

  // No writer ever comes: the read must not wait for one.
  ASSERT_EQ(::mkfifo((dir / "session.json").c_str(), 0600), 0);
  // Opening a FIFO normally blocks until a writer appears, so the reader has to notice the file
  // type without waiting. The full line is compared because this reason is the reader's own text,
  // not the system's.
  EXPECT_THAT(
      read_printing(dir / "session.json", value),
      ElementsAre("Dateizugriff auf " + (dir / "session.json").string() + " fehlgeschlagen: not a regular file"));
  EXPECT_EQ(value, std::nullopt);
}

TEST(WriteJsonFile, RewrittenFileMatchesTheGoldenDocumentsByteForByte) {
  // Members keep their place when changed, new ones come last, a repeated key keeps its first place with
  // its last value; non-ASCII is raw and numbers keep their kind and shortest text.
  std::optional<JsonValue> data = _read_json_file(kFixtures / "app_config.json");
  ASSERT_TRUE(data);
  (*data)["cloud"]["event_key"] = "NEW-42";
  (*data)["gallery_qr"]["url"] = "https://gallery.example/e/NEW-42";
  (*data)["quick_settings_pin"] = {{"salt", "c2FsdA=="}, {"iterations", 200000}};

  TempFolder dir("quorvel-json");
  // The same data is written once with each line end. The config folder does not exist before the
  // first round, so that write creates it.
  for (auto [line_end, golden] :
       {std::pair{"\n", "app_config_written_lf.json"}, std::pair{"\r\n", "app_config_written_crlf.json"}}) {
    const fs::path file = dir / "config" / golden;
    _write_json_file(file, *data, line_end);
    EXPECT_EQ(fakes::file_bytes(file), fakes::file_bytes(kFixtures / golden)) << golden;
    // Line ends are mere whitespace to the parser, so both files must read back to equal data.
    EXPECT_EQ(_read_json_file(file), data) << "reads back as written";
  }
}

TEST(WriteJsonFile, SmallDocumentsHaveTheirExactForm) {
  struct Case {
    JsonValue value;
    std::string text;
  };
  const std::vector<Case> cases = {
      {JsonValue{{"prints", 0}, {"sessions", 12}}, "{\n  \"prints\": 0,\n  \"sessions\": 12\n}"},
      {JsonValue::object(), "{}"},
      {JsonValue::array(), "[]"},
      {JsonValue{{"a", JsonValue::array()}, {"b", JsonValue::object()}}, "{\n  \"a\": [],\n  \"b\": {}\n}"},
      {JsonValue(nullptr), "null"},
      {JsonValue("Gr\xC3\xBC\xC3\x9F"
                 "e\x7F"),
       "\"Gr\xC3\xBC\xC3\x9F"
       "e\x7F\""},
      {JsonValue("\x1B[0m\b\f"), "\"\\u001b[0m\\b\\f\""},
  };
  for (const Case& c : cases) EXPECT_EQ(json_document_text(c.value, "\n"), c.text) << c.value.dump();
}

TEST(WriteJsonFile, NumbersInTheirShortestForm) {
  // Whole numbers keep ".0" so that they read back as floating point. Plain digits are used below
  // 1e16 and still for 0.00012; 1e16 and 0.000012 switch to an exponent of at least two digits.
  // 1.2345678901234567e16 ends in 8 because doubles of that size lie 2 apart, so both spellings
  // name the same number.
  const std::vector<std::pair<double, std::string>> cases = {
      {100.0, "100.0"},
      {0.30000000000000004, "0.30000000000000004"},
      {-1.5, "-1.5"},
      {123456789.0, "123456789.0"},
      {9999999999999998.0, "9999999999999998.0"},
      {1e16, "1e+16"},
      {1.2345678901234567e16, "1.2345678901234568e+16"},
      {1e22, "1e+22"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {0.001, "0.001"},
      {0.00012, "0.00012"},
      {0.000012, "1.2e-05"},
      {5e-324, "5e-324"},
      {-0.0, "-0.0"},
  };
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(json_number_text(value), text);
    // This comparison treats -0.0 and 0.0 as equal, so the sign of zero is covered by the text
    // check above alone.
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), value) << text << " reads back";
  }
  // JSON has no spelling for NaN or infinity, so they are refused.
  EXPECT_THROW(json_number_text(std::nan("")), std::invalid_argument);
  EXPECT_THROW(json_number_text(-std::numeric_limits<double>::infinity()), std::invalid_argument);
}

TEST(WriteJsonFile, CreatesFoldersAndReplacesInOneStep) {
  TempFolder dir("quorvel-json");
  const fs::path file = dir / "Velisto" / "config" / "counters.json";
  _write_json_file(file, JsonValue{{"prints", 3}}, "\n");
  _write_json_file(file, JsonValue{{"prints", 0}}, "\n");
  EXPECT_EQ(fakes::file_bytes(file), "{\n  \"prints\": 0\n}");
  // The second write went over an existing file; counting the folder's entries would reveal a
  // leftover under whatever name.
  EXPECT_THAT(std::vector<fs::directory_entry>(fs::directory_iterator(file.parent_path()), {}), SizeIs(1))
      << "no temporary file left beside it";
}

TEST(WriteJsonFile, FailuresReachTheCallerAndLeaveTheOldFile) {
  TempFolder dir("quorvel-json");
  const fs::path file = dir.write("config/app_config.json", "{\"old\": true}");
  const fs::path blocked = dir.write("storage", "a file where a folder belongs");

  testing::internal::CaptureStdout();
  // storage is a file, so the folders below it cannot be created. Disk trouble surfaces as
  // filesystem_error, while data that has no valid JSON text, such as NaN or a Latin-1 byte, gives
  // invalid_argument.
  EXPECT_THROW(_write_json_file(blocked / "sessions" / "session.json", JsonValue::object(), "\n"),
               fs::filesystem_error);
  EXPECT_THROW(_write_json_file(file, JsonValue{{"ratio", std::nan("")}}, "\n"), std::invalid_argument);
  EXPECT_THROW(_write_json_file(file, JsonValue{{"name", "K\xF6ln"}}, "\n"), std::invalid_argument);
  EXPECT_THROW(_write_json_file(dir / "config", JsonValue::object(), "\n"), fs::filesystem_error)
      << "a folder in the way";
  // On POSIX, renaming over a file needs write permission for the folder, not for the file being
  // replaced. This case therefore pins that a read-only file is refused even though its folder is
  // writable.
  fs::permissions(file, fs::perms::owner_write, fs::perm_options::remove);
  EXPECT_THROW(_write_json_file(file, JsonValue::object(), "\n"), fs::filesystem_error) << "a read-only file";
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "nothing printed";
  EXPECT_EQ(fakes::file_bytes(file), "{\"old\": true}");
  // After all the failed writes the folder still holds just the old file, so no attempt left a
  // partial one behind.
  EXPECT_THAT(std::vector<fs::directory_entry>(fs::directory_iterator(dir / "config"), {}), SizeIs(1));
}

TEST(WriteJsonFile, LineEndFollowsTheSystem) {
  fakes::FakeSystem system;
  // The fake does not claim Windows until told to, so the first check covers the other platforms.
  EXPECT_EQ(json_line_end(system), "\n");
  system.claim_windows();
  EXPECT_EQ(json_line_end(system), "\r\n");
}

} // namespace
} // namespace photobooth
