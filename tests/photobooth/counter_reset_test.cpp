/*
 * Runs the counter reset on real files in a temporary folder and compares the bytes left on disk,
 * so member order, indentation and line ends all count. A successful reset writes 0 for the named
 * member and keeps the others; a failed one throws CounterFileError and leaves the content as it
 * was. The failure tests also capture standard output, because some failures print their text
 * besides throwing it. The material threshold is checked by plain calls without files.
 */
#include "photobooth/counter_reset.h"

#include "fakes/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

using testing::HasSubstr;
using testing::StartsWith;

TEST(CounterReset, OneMemberBecomesZeroAndEveryOtherStaysInPlace) {
  fakes::TempFolder temp{"quorvel-counter-reset"};
  const fs::path file = temp.write("config/counters.json", R"({"prints": 57, "sessions": 12, "booth_id": "B-7"})");
  photobooth::reset_counter_member(file, "prints", "\n");
  EXPECT_EQ(fakes::file_bytes(file), "{\n  \"prints\": 0,\n  \"sessions\": 12,\n  \"booth_id\": \"B-7\"\n}");
  // This reset starts from the indented file the first one wrote, so it also shows that the
  // function can read its own output and that the earlier 0 survives.
  photobooth::reset_counter_member(file, "sessions", "\n");
  EXPECT_EQ(fakes::file_bytes(file), "{\n  \"prints\": 0,\n  \"sessions\": 0,\n  \"booth_id\": \"B-7\"\n}");

  // A member the file lacks comes last.
  const fs::path other = temp.write("other/counters.json", R"({"prints": 3})");
  photobooth::reset_counter_member(other, "sessions", "\r\n");
  EXPECT_EQ(fakes::file_bytes(other), "{\r\n  \"prints\": 3,\r\n  \"sessions\": 0\r\n}");
}

TEST(CounterReset, AMissingFileIsCreatedWithItsFolders) {
  fakes::TempFolder temp{"quorvel-counter-reset"};
  const fs::path file = temp.path() / "Velisto" / "config" / "counters.json";
  photobooth::reset_counter_member(file, "prints", "\n");
  EXPECT_EQ(fakes::file_bytes(file), "{\n  \"prints\": 0\n}");
}

TEST(CounterReset, AFileThatIsNoObjectIsLeftAloneAndTheResetFails) {
  struct Case {
    std::string content;
    std::string error_after_path; ///< what the error says after "<path>: "
    bool printed;
  };
  // Text that parses but is no object throws without printing, while text that does not parse
  // prints as well. The empty error in the cut-off row accepts whatever reason follows the path.
  for (const Case& c : std::vector<Case>{
           {"[1, 2]", "der Inhalt ist kein JSON-Objekt.", false},
           {"null", "der Inhalt ist kein JSON-Objekt.", false},
           {"42", "der Inhalt ist kein JSON-Objekt.", false},
           {R"({"prints": 57, "sessions": )", "", true},
           {"\xEF\xBB\xBF{\"prints\": 1}", "the document starts with a byte-order mark", true},
           {"{\"prints\": 1, \"name\": \"\xFF\"}", "not UTF-8", true},
       }) {
    fakes::TempFolder temp{"quorvel-counter-reset"};
    const fs::path file = temp.write("counters.json", c.content);
    const std::string prefix = "Fehler beim Lesen von " + file.string() + ": ";
    testing::internal::CaptureStdout();
    try {
      photobooth::reset_counter_member(file, "prints", "\n");
      ADD_FAILURE() << "no failure for " << c.content;
    } catch (const photobooth::CounterFileError& e) {
      EXPECT_THAT(e.what(), StartsWith(prefix + c.error_after_path)) << c.content;
    }
    // Reached on both paths because the expected exception is caught above; gtest allows one
    // stdout capture at a time, so it must end before the next row.
    const std::string printed = testing::internal::GetCapturedStdout();
    if (c.printed) {
      EXPECT_THAT(printed, StartsWith(prefix)) << c.content;
      EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
    } else {
      EXPECT_EQ(printed, "") << c.content;
    }
    EXPECT_EQ(fakes::file_bytes(file), c.content) << "the file keeps what it held";
  }
}

TEST(CounterReset, AFolderInPlaceOfTheFileFailsWithoutWriting) {
  fakes::TempFolder temp{"quorvel-counter-reset"};
  const fs::path file = temp.path() / "counters.json";
  fs::create_directories(file);
  testing::internal::CaptureStdout();
  try {
    photobooth::reset_counter_member(file, "sessions", "\n");
    ADD_FAILURE() << "no failure";
  } catch (const photobooth::CounterFileError& e) {
    EXPECT_THAT(e.what(), StartsWith("Dateizugriff auf " + file.string() + " fehlgeschlagen: "));
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(fs::is_directory(file));
}

// The lower bound applies to a present value: -5 becomes 0 and 100 stays, while an unset threshold
// stays unset and does not turn into 0.
TEST(CounterReset, ThresholdIsRaisedToZero) {
  EXPECT_EQ(photobooth::normalized_material_threshold(std::nullopt), std::nullopt);
  EXPECT_EQ(photobooth::normalized_material_threshold(-5), 0);
  EXPECT_EQ(photobooth::normalized_material_threshold(0), 0);
  EXPECT_EQ(photobooth::normalized_material_threshold(100), 100);
}

} // namespace
