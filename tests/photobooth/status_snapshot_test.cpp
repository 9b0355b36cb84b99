/*
 * Checks how the status snapshot is put together from configuration files, session folders and
 * callbacks, and how unusable input turns into null instead of an error. The first tests cover the
 * value rules for switches, nested lookups and timestamps. The PhotoboothTree fixture then builds
 * configuration and session trees in a temporary folder, sets their modification times and
 * captures what is printed while they are read. The last tests pass everything through
 * SnapshotSources and compare the finished snapshot, including the order of its JSON members.
 */
#include "photobooth/status_snapshot.h"

#include "fakes/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

namespace photobooth {
namespace {

namespace fs = std::filesystem;
using fakes::TempFolder;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::StartsWith;

// Splits printed output into lines. A final line break adds no empty line, but an empty line in
// between is kept: "a\n\nb\n" gives a, an empty text and b. Empty output gives no lines.
std::vector<std::string> lines_of(const std::string& out) {
  std::vector<std::string> lines;
  for (size_t start = 0; start < out.size();) {
    const size_t end = out.find('\n', start);
    // Without a further line break the count is far larger than the text, and substr stops at the
    // end.
    lines.push_back(out.substr(start, end - start));
    start = end == std::string::npos ? out.size() : end + 1;
  }
  return lines;
}

/// Sets the modification time of `path` to `seconds` since 1970 (with fraction).
void set_mtime(const fs::path& path, double seconds) {
  using namespace std::chrono;
  // Rounding down, not towards zero, keeps the fraction positive for times before 1970: -0.5
  // becomes second -1 plus 500000 microseconds.
  const auto whole = static_cast<long long>(std::floor(seconds));
  const auto micro = static_cast<long long>(std::llround((seconds - static_cast<double>(whole)) * 1e6));
  const sys_time<microseconds> when{std::chrono::seconds(whole) + microseconds(micro)};
  // The file clock may count from another start than 1970, so the time has to be converted and not
  // just copied.
  fs::last_write_time(path, file_clock::from_sys(when));
}

// --- Values ------------------------------------------------------------------------------------------

TEST(CoerceBool, Table) {
  // Integers count by being zero or not, and texts are compared without outer blanks and letter
  // case. The rest has no value: other words such as "y", the empty text, null, arrays, objects,
  // and floating-point numbers even when they equal 0 or 1.
  const std::vector<std::pair<JsonValue, std::optional<bool>>> cases = {
      {true, true},
      {false, false},
      {0, false},
      {-3, true},
      {JsonValue(7u), true},
      {"yes ", true},
      {" On", true},
      {"TRUE", true},
      {"1", true},
      {"\tno\n", false},
      {"Off", false},
      {"0", false},
      {"false", false},
      {"maybe", std::nullopt},
      {"", std::nullopt},
      {"y", std::nullopt},
      {1.0, std::nullopt},
      {0.0, std::nullopt},
      {nullptr, std::nullopt},
      {JsonValue::array({1}), std::nullopt},
      {JsonValue{{"enabled", true}}, std::nullopt},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(_coerce_bool(value), expected) << value.dump();
}

// Each key leads one object deeper. A missing key, or a value on the way that is no object, ends
// the walk with null, while an empty list of keys returns the data itself.
TEST(NestedValue, FollowsObjectsOnly) {
  const JsonValue data = JsonValue::parse(R"({"final_image": {"path": "a.jpg", "gallery": [1]}, "n": null})");
  EXPECT_EQ(_get_nested_value(data, {"final_image", "path"}), "a.jpg");
  EXPECT_EQ(_get_nested_value(data, {"final_image", "gallery", "captured_at"}), nullptr) << "a list on the way";
  EXPECT_EQ(_get_nested_value(data, {"missing", "path"}), nullptr);
  EXPECT_EQ(_get_nested_value(data, {"n", "x"}), nullptr);
  EXPECT_EQ(_get_nested_value(data, {}), data);
  EXPECT_EQ(_get_nested_value(JsonValue::array({1}), {"enabled"}), nullptr);
}

TEST(StatusTimestamp, TextsNumbersAndTheirRanges) {
  // Texts and numbers treat surplus digits differently: a text is cut after six decimals, so
  // .1234567891 ends in .123456, while a number is rounded, so 2.5 microseconds become 2 and 1.5
  // become 2 as well. A fraction of zero is left out of the result. The range is checked after the
  // conversion to UTC, where 23:30 on the last day of 9999 at -01:00 would fall into the year
  // 10000.
  const std::vector<std::pair<JsonValue, std::optional<std::string>>> cases = {
      // Texts: offsets converted, no offset is UTC, a date alone is midnight.
      {"2024-05-01T12:00:00+02:00", "2024-05-01T10:00:00Z"},
      {"2024-05-01 12:00:00", "2024-05-01T12:00:00Z"},
      {"2024-05-01", "2024-05-01T00:00:00Z"},
      {"2024-05-01T10:34:56.789Z", "2024-05-01T10:34:56.789000Z"},
      {"  2024-05-01T10:34Z\n", "2024-05-01T10:34:00Z"},
      {"2024-05-01T07", "2024-05-01T07:00:00Z"},
      {"2024-05-01T10:34:56.1234567891Z", "2024-05-01T10:34:56.123456Z"},
      {"2024-05-01T10:34:56.000000", "2024-05-01T10:34:56Z"},
      {"2024-01-01T00:30:00+01:00", "2023-12-31T23:30:00Z"},
      {"2024-02-29T23:00:00-01:30", "2024-03-01T00:30:00Z"},
      {"9999-12-31T23:30:00-01:00", std::nullopt}, // beyond the four-digit years in UTC
      {"0001-01-01T00:30:00+01:00", std::nullopt},
      {"0001-01-01", "0001-01-01T00:00:00Z"},
      {"2023-02-29", std::nullopt},
      {"2024-13-01", std::nullopt},
      {"2024-05-01T24:00:00", std::nullopt},
      {"2024-05-01T10:60", std::nullopt},
      {"2024-05-01T10:34:56.", std::nullopt},
      {"2024-05-01T", std::nullopt},
      {"2024-05-01Z", std::nullopt},
      {"2024-05-01T10:00:00ZZ", std::nullopt},
      {"2024-05-01T10:00:00+24:00", std::nullopt},
      {"2024-5-1", std::nullopt},
      {"not a date", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      // Numbers: seconds since 1970, microseconds rounded half to even, up to the end of the year 3000.
      {0, "1970-01-01T00:00:00Z"},
      {1.25, "1970-01-01T00:00:01.250000Z"},
      {1714559696, "2024-05-01T10:34:56Z"},
      {1714559696.0000005, "2024-05-01T10:34:56Z"},
      {0.0000005, "1970-01-01T00:00:00Z"},
      {0.0000015, "1970-01-01T00:00:00.000002Z"},
      {0.0000025, "1970-01-01T00:00:00.000002Z"},
      {0.9999996, "1970-01-01T00:00:01Z"},
      {true, "1970-01-01T00:00:01Z"},
      {false, "1970-01-01T00:00:00Z"},
      {32535215999, "3000-12-31T23:59:59Z"},
      {32535216000, std::nullopt},
      {1714559696000, std::nullopt}, // milliseconds
      {JsonValue(18446744073709551615u), std::nullopt},
      {-1, std::nullopt},
      {-0.5, std::nullopt},
      {1e300, std::nullopt},
      // Anything else.
      {nullptr, std::nullopt},
      {JsonValue::object(), std::nullopt},
      {JsonValue::array({2024, 5, 1}), std::nullopt},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(_normalize_status_timestamp(value), expected) << value.dump();
  // JSON has no notation for these values, so they go directly to the function that takes a
  // double.
  EXPECT_EQ(utc_time_text_from_seconds(std::numeric_limits<double>::quiet_NaN()), std::nullopt);
  EXPECT_EQ(utc_time_text_from_seconds(std::numeric_limits<double>::infinity()), std::nullopt);
}

TEST(TimestampFromPath, ValuesThatNameNoFileGiveNone) {
  TempFolder dir("quorvel-snapshot");
  const fs::path picture = dir.write("picture.jpg", "jpeg");
  set_mtime(picture, 1714559696.5);
  // The same file is asked for as a JSON text and, below, as a path; both must give the same time,
  // with the half second written as .500000.
  EXPECT_EQ(_timestamp_from_path(JsonValue(picture.string())), "2024-05-01T10:34:56.500000Z");
  EXPECT_EQ(_timestamp_from_path(picture), "2024-05-01T10:34:56.500000Z");

  // A relative path is taken from the working folder, a number by its text.
  dir.write("7", "");
  set_mtime(dir / "7", 60);
  // The working folder belongs to the whole process, so it is put back before the results are
  // compared and later tests do not inherit it.
  const fs::path before = fs::current_path();
  fs::current_path(dir.path());
  const auto relative = _timestamp_from_path(JsonValue("picture.jpg"));
  const auto number = _timestamp_from_path(JsonValue(7));
  fs::current_path(before);
  EXPECT_EQ(relative, "2024-05-01T10:34:56.500000Z");
  EXPECT_EQ(number, "1970-01-01T00:01:00Z");

  testing::internal::CaptureStdout();
  // Zero and false count as no path, unlike the 7 above, and an array gives none even though it
  // holds a real file. The last text is built with its length, because the zero byte in it would
  // otherwise end it after the first letter.
  for (const JsonValue& none : {JsonValue(nullptr), JsonValue(""), JsonValue(0), JsonValue(false), JsonValue::object(),
                                JsonValue::array({picture.string()}), JsonValue((dir / "missing.jpg").string()),
                                JsonValue(std::string("a\0b", 3))}) {
    EXPECT_EQ(_timestamp_from_path(none), std::nullopt) << none.dump();
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// --- The photobooth's folders ------------------------------------------------------------------------

/// A photobooth configuration folder and storage tree in a temporary folder.
class PhotoboothTree : public testing::Test {
protected:
  // These three name the folders without creating them, so a test can leave one out on purpose.
  fs::path config() const { return dir / "config"; }
  fs::path storage() const { return dir / "storage"; }
  fs::path sessions() const { return dir / "storage" / "sessions"; }

  // The bytes are stored as given, which lets a test write malformed JSON or a leading byte order
  // mark.
  fs::path write_config(const std::string& name, std::string_view bytes) const {
    return dir.write("config/" + name, bytes);
  }
  /// A session folder with a session.json (none when `session_json` is not given), the folder at `mtime`.
  fs::path session(const std::string& name, std::optional<std::string> session_json, double mtime = 1700000000) const {
    const fs::path folder = sessions() / name;
    fs::create_directories(folder);
    if (session_json) set_mtime(dir.write("storage/sessions/" + name + "/session.json", *session_json), mtime);
    // Set last, because creating session.json inside the folder changes the folder's own
    // modification time.
    set_mtime(folder, mtime);
    return folder;
  }

  // Reads the flags while standard output is captured and leaves the lines in printed, replacing
  // those of the call before. Check printed before the next call to flags or activity.
  PhotoboothFeatureFlags flags() {
    testing::internal::CaptureStdout();
    PhotoboothFeatureFlags result = _get_photobooth_feature_flags(config());
    printed = lines_of(testing::internal::GetCapturedStdout());
    return result;
  }
  SessionActivity activity() {
    testing::internal::CaptureStdout();
    SessionActivity result = _get_latest_session_activity(storage());
    printed = lines_of(testing::internal::GetCapturedStdout());
    return result;
  }

  TempFolder dir{"quorvel-snapshot"};
  std::vector<std::string> printed;
};

TEST_F(PhotoboothTree, FeatureFlagsFromTheirOwnFilesElseAppConfig) {
  struct Case {
    const char* name;
    std::optional<std::string> app_config, email, print, cloud;
    PhotoboothFeatureFlags expected;
    // How many error lines the row prints. The row with the malformed app_config expects one,
    // although both email and cloud have to fall back to that file.
    size_t lines = 0;
  };
  const std::string app_config_all_true =
      R"({"email": {"enabled": true}, "print": {"enabled": true}, "cloud": {"enabled": true}})";
  // A feature's own file decides as soon as it holds an enabled value that is not null, even one
  // that cannot be understood: "maybe" gives null although app_config says true. A missing or
  // malformed file, content that is no object, and an absent or null enabled pass the question on
  // to app_config, whose values follow the same rule.
  const std::vector<Case> cases = {
      {"own files win",
       app_config_all_true,
       R"({"enabled": "yes "})",
       R"({"enabled": 0})",
       R"({"enabled": "off"})",
       {true, false, false}},
      {"an unknown value is null, app_config not asked",
       app_config_all_true,
       R"({"enabled": "maybe"})",
       R"({"enabled": 1.0})",
       R"({"enabled": {}})",
       {std::nullopt, std::nullopt, std::nullopt}},
      {"missing, a list, null enabled: app_config decides",
       R"({"email": {"enabled": 1}, "print": {"enabled": "on"},
        "cloud": {"enabled": false}})",
       std::nullopt,
       "[true]",
       R"({"enabled": null})",
       {true, true, false}},
      {"app_config values by the same rule",
       R"({"email": {"enabled": 1.0}, "print": true, "cloud": {}})",
       std::nullopt,
       std::nullopt,
       std::nullopt,
       {std::nullopt, std::nullopt, std::nullopt}},
      {"malformed files fall back, printing",
       app_config_all_true,
       "{",
       "\xEF\xBB\xBF{\"enabled\": false}",
       R"({"other": 1})",
       {true, true, true},
       2},
      {"app_config malformed too",
       "{\"email\": ",
       std::nullopt,
       R"({"enabled": "1"})",
       std::nullopt,
       {std::nullopt, true, std::nullopt},
       1},
      {"nothing at all", std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    // Each row starts from an empty folder, otherwise a file from an earlier row would answer for
    // one this row leaves out.
    fs::remove_all(config());
    fs::create_directories(config());
    if (c.app_config) write_config("app_config.json", *c.app_config);
    if (c.email) write_config("email.json", *c.email);
    if (c.print) write_config("print.json", *c.print);
    if (c.cloud) write_config("cloud.json", *c.cloud);
    EXPECT_EQ(flags(), c.expected) << c.name;
    EXPECT_EQ(printed.size(), c.lines) << c.name;
    for (const std::string& line : printed) EXPECT_THAT(line, StartsWith("Fehler beim Lesen von " + config().string()));
  }
}

TEST_F(PhotoboothTree, FeatureFileThatIsAFolderFallsBackAndNoFolderGivesNulls) {
  write_config("app_config.json", R"({"print": {"enabled": "no"}})");
  // A folder under the file's name exists but cannot be read as a file. That is reported with a
  // message of its own, and the "no" from app_config then gives false.
  fs::create_directories(config() / "print.json");
  EXPECT_EQ(flags(), (PhotoboothFeatureFlags{std::nullopt, false, std::nullopt}));
  EXPECT_THAT(printed,
              ElementsAre(StartsWith("Dateizugriff auf " + (config() / "print.json").string() + " fehlgeschlagen: ")));
  EXPECT_EQ(_get_photobooth_feature_flags(std::nullopt), PhotoboothFeatureFlags{});
}

TEST_F(PhotoboothTree, DigitNamesWinAndCompareAsText) {
  // Names of digits are compared as text, so 9 beats 10 because the character 9 sorts after 1.
  // Both the larger number and the newer time of 10 count for nothing here.
  session("9", R"({"created_at": "2024-05-09T09:00:00Z"})", 1000);
  session("10", R"({"created_at": "2024-05-10T10:00:00Z"})", 2000);
  session("20240501_101500", R"({"created_at": "2024-06-01T00:00:00Z"})", 3000); // newest, not digits only
  session("²", R"({"created_at": "2024-07-01T00:00:00Z"})", 500);                // a digit beyond ASCII
  // As text 99 sorts after 9, so it would win if plain files were taken for sessions.
  dir.write("storage/sessions/99", "a file, not a session");
  EXPECT_EQ(activity().last_session_at, "2024-05-09T09:00:00Z");
  EXPECT_THAT(printed, IsEmpty());
}

TEST_F(PhotoboothTree, WithoutDigitNamesTheNewestFolderWins) {
  session("morning_a", R"({"created_at": "2024-05-01T08:00:00Z"})", 1000);
  // Its time of 3000 is the highest of the three, while its name sorts first, so neither order of
  // names would lead reliably to this result.
  session("evening_b", R"({"created_at": "2024-05-01T20:00:00Z"})", 3000);
  session("noon_c", R"({"created_at": "2024-05-01T12:00:00Z"})", 2000);
  // A link that leads nowhere has no folder behind it and must be passed over without a message.
  fs::create_symlink(dir / "nowhere", sessions() / "dangling");
  EXPECT_EQ(activity().last_session_at, "2024-05-01T20:00:00Z");
  EXPECT_THAT(printed, IsEmpty());
}

TEST_F(PhotoboothTree, SessionTimesAndTheirFallBacks) {
  const fs::path picture = dir.write("storage/gallery/final.jpg", "jpeg");
  set_mtime(picture, 1714559000);
  const fs::path shared = dir.write("storage/share/final.gif", "gif");
  set_mtime(shared, 1714559100.25);
  // The session helper gives this time to session.json and to the folder alike, so either fallback
  // yields the same text: 1714558000 is 10:06:40 on 1 May 2024.
  const double folder_time = 1714558000;
  const std::string folder_text = "2024-05-01T10:06:40Z";
  // dump adds the quotes and escapes that make the path a valid JSON text, so it can be joined
  // into the raw JSON below.
  const std::string picture_json = JsonValue(picture.string()).dump();
  const std::string shared_json = JsonValue(shared.string()).dump();

  struct Case {
    const char* name;
    std::optional<std::string> session_json;
    SessionActivity expected;
    size_t lines = 0;
  };
  // The session start comes from created_at, then from the time of session.json, then from the
  // folder's time when that file is missing. The capture time comes from captured_at, then from
  // the time of the final picture, then from that of the shared file, and at last from the session
  // start. A value that cannot be used counts as absent, and only the malformed file prints a
  // line.
  const std::vector<Case> cases = {
      {"both times in the file",
       R"({"created_at": "2024-05-01T12:00:00+02:00", "final_image": {"gallery": {"captured_at": 1714559696.789}}})",
       {"2024-05-01T10:00:00Z", "2024-05-01T10:34:56.789000Z"}},
      {"no capture time: the picture's time",
       R"({"created_at": 1.25, "final_image": {"path": )" + picture_json + R"(, "gallery": {}}})",
       {"1970-01-01T00:00:01.250000Z", "2024-05-01T10:23:20Z"}},
      {"empty picture path: the shared file's time",
       R"({"created_at": "2024-05-01", "final_image": {"path": ""}, "share_asset": )" + shared_json + "}",
       {"2024-05-01T00:00:00Z", "2024-05-01T10:25:00.250000Z"}},
      {"no picture: the capture is the session start",
       R"({"created_at": 0, "final_image": {"path": "gone.jpg"}})",
       {"1970-01-01T00:00:00Z", "1970-01-01T00:00:00Z"}},
      {"milliseconds: the session file's time", R"({"created_at": 1714559696000})", {folder_text, folder_text}},
      {"no date, a map, an empty text",
       R"({"created_at": "not a date", "final_image": {"gallery": {"captured_at": {}}}})",
       {folder_text, folder_text}},
      {"a list instead of an object", R"(["created_at"])", {folder_text, folder_text}},
      {"malformed session file", R"({"created_at": )", {folder_text, folder_text}, 1},
      {"no session file: the folder's time", std::nullopt, {folder_text, folder_text}},
  };
  for (const Case& c : cases) {
    // Clears the previous row's session but keeps the picture and the shared file, which lie
    // outside the sessions folder.
    fs::remove_all(sessions());
    session("1714558000", c.session_json, folder_time);
    EXPECT_EQ(activity(), c.expected) << c.name;
    EXPECT_EQ(printed.size(), c.lines) << c.name;
  }
}

TEST_F(PhotoboothTree, TimesOutOfRangeDegradeToNull) {
  // A session file dated before 1970 and a start far beyond the year 3000: both times null.
  const fs::path folder = session("1", R"({"created_at": 99999999999})", -86400);
  // The start is out of range, and the file's time of one day before 1970 cannot replace it, so
  // the capture has nothing to fall back on either.
  EXPECT_EQ(activity(), SessionActivity{});
  // With no file, the folder's time in range serves.
  fs::remove(folder / "session.json");
  // Removing the file has just changed the folder's time, so it is set afterwards. 86400 seconds
  // are one full day, hence 2 January 1970.
  set_mtime(folder, 86400);
  EXPECT_EQ(activity(), (SessionActivity{"1970-01-02T00:00:00Z", "1970-01-02T00:00:00Z"}));
}

TEST_F(PhotoboothTree, NoSessionsGiveNullsSilently) {
  // Nothing has been created yet; each of the following steps adds a little more of the tree
  // without ever adding a session folder.
  EXPECT_EQ(activity(), SessionActivity{}) << "no storage folder";
  fs::create_directories(sessions());
  EXPECT_EQ(activity(), SessionActivity{}) << "no session folder";
  dir.write("storage/sessions/readme.txt", "");
  EXPECT_EQ(activity(), SessionActivity{}) << "files only";
  // The folder has to go before a plain file can take its name.
  fs::remove_all(sessions());
  dir.write("storage/sessions", "a file");
  EXPECT_EQ(activity(), SessionActivity{}) << "sessions is a file";
  EXPECT_THAT(printed, IsEmpty());
  EXPECT_EQ(_get_latest_session_activity(std::nullopt), SessionActivity{});
}

// --- The snapshot ------------------------------------------------------------------------------------

TEST_F(PhotoboothTree, SnapshotHoldsTenMembersInOrderAndAFailedManifestPrintsOnce) {
  write_config("email.json", R"({"enabled": "yes"})");
  // The session has no picture and no capture time, so its start appears in the snapshot as
  // last_capture_at too.
  session("3", R"({"created_at": "2024-05-01T10:00:00Z"})");
  std::vector<std::string> calls;
  SnapshotSources sources;
  sources.config_dir = config();
  sources.storage_dir = storage();
  sources.is_photobooth_running = [&] {
    calls.push_back("running");
    return true;
  };
  sources.installed_version = [&] {
    calls.push_back("version");
    return std::optional<std::string>("2.4.1");
  };
  sources.app_version = "1.5.1";
  sources.latest_versions = [&]() -> LatestVersionsByProduct {
    calls.push_back("manifest");
    // The message holds a line break, which has to come out as a blank so that the failure takes
    // up one printed line.
    throw std::runtime_error("HTTP 500\nfor the manifest");
  };

  testing::internal::CaptureStdout();
  const PhotoboothStatusSnapshot snapshot = get_photobooth_status_snapshot(sources);
  EXPECT_THAT(lines_of(testing::internal::GetCapturedStdout()),
              ElementsAre("Update-Manifest konnte fuer Statusdaten nicht geladen werden: HTTP 500 for the manifest"));
  // Each source is asked exactly once, in this order, and the failing manifest comes last without
  // spoiling the values gathered before it.
  EXPECT_THAT(calls, ElementsAre("running", "version", "manifest"));
  // Comparing the dumped text also fixes the order of the members, which a comparison of JSON
  // values need not do. print and cloud are null because neither has a file of its own and there
  // is no app_config.json.
  EXPECT_EQ(snapshot.to_json().dump(),
            R"({"email_enabled":true,"print_enabled":null,"cloud_enabled":null,)"
            R"("last_session_at":"2024-05-01T10:00:00Z","last_capture_at":"2024-05-01T10:00:00Z",)"
            R"("photobooth_running":true,"velisto_version":"2.4.1","quorvel_version":"1.5.1",)"
            R"("velisto_latest_version":null,"quorvel_latest_version":null})");
}

TEST(Snapshot, LatestVersionsAreTrimmedAndAMissingProductIsNull) {
  SnapshotSources sources;
  sources.app_version = "1.5.1";
  // The expected pair holds velisto first and quorvel second. A version of blanks is empty after
  // trimming and becomes null, and products with other names are ignored.
  const std::vector<
      std::pair<LatestVersionsByProduct, std::pair<std::optional<std::string>, std::optional<std::string>>>>
      cases = {
          {{{"quorvel", " 2.0 "}}, {std::nullopt, "2.0"}},
          {{{"velisto", "3.1.0"}, {"quorvel", "\t"}, {"other", "9"}}, {"3.1.0", std::nullopt}},
          {{}, {std::nullopt, std::nullopt}},
      };
  for (const auto& [products, expected] : cases) {
    // A lambda could not capture a structured binding directly before C++20, so the reference is
    // given a name of its own.
    sources.latest_versions = [&products = products] { return products; };
    testing::internal::CaptureStdout();
    const PhotoboothStatusSnapshot snapshot = get_photobooth_status_snapshot(sources);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(snapshot.velisto_latest_version, expected.first);
    EXPECT_EQ(snapshot.quorvel_latest_version, expected.second);
    // All ten members are written even when they hold null, so a reader can count on every key
    // being there.
    EXPECT_EQ(snapshot.to_json().size(), 10u);
    // No callback for the running state was set, and the answer is then false.
    EXPECT_FALSE(snapshot.photobooth_running);
  }
}

} // namespace
} // namespace photobooth
