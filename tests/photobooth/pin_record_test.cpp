/*
 * Checks how a quick-settings PIN becomes a salted hash record, and how an event code and that
 * record are written into the booth's configuration files. The record is compared with a second
 * derivation built here from plain SHA-256, using a fixed salt and time; further tables cover the
 * PIN rule and the iteration count. The file tests put JSON into a temporary folder, apply the
 * settings and compare file contents, printed output and error text. Order matters there: the
 * event code is written before admin.json is handled, so a PIN that fails leaves the new code in
 * place.
 */
#include "photobooth/pin_record.h"

#include "base/crypto.h"
#include "fakes/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

namespace fs = std::filesystem;

namespace {

using photobooth::JsonValue;
using testing::HasSubstr;
using testing::Not;

// PBKDF2-HMAC-SHA256 written out from RFC 2104 and RFC 8018 on the plain digest, to check the record
// against a derivation that shares nothing with the one under test but SHA-256.
std::string hmac_sha256(std::string key, std::string_view message) {
  // HMAC works on a key of exactly one 64-byte block: a longer key is replaced by its 32-byte
  // digest, and the resize below fills the rest with zeros. A four-digit PIN only needs the
  // filling.
  if (key.size() > 64) {
    auto digest = base::sha256(key);
    key.assign(digest.begin(), digest.end());
  }
  key.resize(64, '\0');
  std::string inner(64, '\0'), outer(64, '\0');
  // The same key is mixed with two different constants, so the inner and the outer hash start from
  // different blocks. The result is the hash of the outer block followed by the hash of the inner
  // block and message.
  for (int i = 0; i < 64; ++i) {
    inner[i] = static_cast<char>(key[i] ^ 0x36);
    outer[i] = static_cast<char>(key[i] ^ 0x5c);
  }
  auto inner_digest = base::sha256(inner + std::string(message));
  auto outer_digest = base::sha256(outer + std::string(inner_digest.begin(), inner_digest.end()));
  return std::string(outer_digest.begin(), outer_digest.end());
}

std::string independent_pbkdf2_block_one(const std::string& password, const std::string& salt, int iterations) {
  // The suffix is block number 1 as four big-endian bytes. The length 4 must be given, because a
  // string built from the literal alone would stop at its first zero byte and be empty.
  std::string u = hmac_sha256(password, salt + std::string("\0\0\0\1", 4));
  std::string t = u;
  // Starts at 1 because the HMAC above is already the first iteration; 1000 iterations run this
  // loop 999 times. Each round hashes the previous result and XORs it into t. One block yields 32
  // bytes, the full length of the hash stored in the record.
  for (int i = 1; i < iterations; ++i) {
    u = hmac_sha256(password, u);
    for (std::size_t j = 0; j < t.size(); ++j) t[j] = static_cast<char>(t[j] ^ u[j]);
  }
  return t;
}

// Counts from the Unix epoch, so tests can name an exact moment in place of the current time.
std::chrono::system_clock::time_point at(long long seconds, int milliseconds = 0) {
  return std::chrono::system_clock::time_point(std::chrono::seconds(seconds) + std::chrono::milliseconds(milliseconds));
}

TEST(PinRecord, MatchesAnIndependentDerivation) {
  // The length is explicit because the salt begins with a zero byte, which would otherwise end the
  // string at once.
  const std::string salt("\x00\x11\x22\x33\x44\x55\x66\x77\x88\x99\xaa\xbb\xcc\xdd\xee\xff", 16);
  // 2025-03-01T14:05:09.750Z: the fraction is dropped.
  const JsonValue record = photobooth::quick_settings_pin_record("4711", salt, 1000, at(1740837909, 750));
  // Comparing dumps checks the order of the four members as well as their values.
  EXPECT_EQ(record.dump(),
            JsonValue({{"pin_hash", base::base64_encode(independent_pbkdf2_block_one("4711", salt, 1000))},
                       {"salt", "ABEiM0RVZneImaq7zN3u/w=="},
                       {"iterations", 1000},
                       {"updated_at", "2025-03-01T14:05:09Z"}})
                .dump());
  // 32 bytes in Base64 take 4 * 11 = 44 characters, padding included.
  EXPECT_EQ(record["pin_hash"].get<std::string>().size(), 44u);
  EXPECT_EQ(photobooth::utc_seconds_text(at(0)), "1970-01-01T00:00:00Z");
  // This second lies beyond the range of a signed 32-bit count, which ends at 2147483647.
  EXPECT_EQ(photobooth::utc_seconds_text(at(4102444799)), "2099-12-31T23:59:59Z");
}

TEST(PinRecord, PinRule) {
  struct Case {
    std::string input;
    std::string outcome; ///< the validated PIN, or the error text
  };
  const std::string digits_only = "PIN darf nur Ziffern enthalten.";
  const std::string length = "PIN muss zwischen 4 und 12 Ziffern lang sein.";
  // Blanks are trimmed at the ends only, including the no-break space and the ideographic space,
  // so "12 34" still fails. The length limits are inclusive and apply after trimming. Empty input
  // gets the digits error rather than the length error, which shows that the digits are checked
  // first.
  for (const Case& c : std::vector<Case>{
           {" 1234\t", "1234"},
           {"\u00a0123456789012\u3000", "123456789012"},
           {"123", length},
           {"1234567890123", length},
           {"12a4", digits_only},
           {"12 34", digits_only},
           {"", digits_only},
           {"   ", digits_only},
           {"-1234", digits_only},
           {"\u0661\u0662\u0663\u0664", digits_only}, // Arabic-Indic digits are no digits of a PIN pad
       }) {
    // One comparison serves both outcomes: a PIN returned where an error was expected differs from
    // the error text, and an unexpected error differs from the PIN.
    try {
      EXPECT_EQ(photobooth::validated_quick_settings_pin(c.input), c.outcome) << c.input;
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(e.what(), c.outcome) << c.input;
    }
  }
}

TEST(PinRecord, IterationCountFromTheAdminFile) {
  struct Case {
    std::optional<JsonValue> admin;
    long long iterations;
  };
  // A number is cut to a whole one (1000.9 gives 1000), but text has to be a whole number already,
  // so "1.5" falls back to 200000. Only the top-level member counts: the 5 inside an existing PIN
  // record is ignored.
  for (const Case& c : std::vector<Case>{
           {std::nullopt, 200000},
           {JsonValue::array(), 200000},
           {JsonValue::object(), 200000},
           {JsonValue{{"iterations", 150000}}, 150000},
           {JsonValue{{"iterations", "150000"}}, 150000},
           {JsonValue{{"iterations", " 42 "}}, 42},
           {JsonValue{{"iterations", "abc"}}, 200000},
           {JsonValue{{"iterations", "1.5"}}, 200000},
           {JsonValue{{"iterations", 1000.9}}, 1000},
           {JsonValue{{"iterations", true}}, 1},
           {JsonValue{{"iterations", nullptr}}, 200000},
           {JsonValue{{"iterations", {1, 2}}}, 200000},
           {JsonValue{{"quick_settings_pin", {{"iterations", 5}}}}, 200000},
       }) {
    // The message tests for an empty optional first, because reading through one is undefined
    // behaviour.
    EXPECT_EQ(photobooth::quick_settings_pin_iterations(c.admin), c.iterations)
        << (c.admin ? c.admin->dump() : "(none)");
  }
}

TEST(PinRecord, EveryRecordHasItsOwnSalt) {
  const JsonValue admin{{"iterations", 1000}};
  // Both calls use the same digits, once with blanks around them. The hashes can differ only
  // through the salt, since the recomputation below uses the trimmed PIN for both.
  const JsonValue first = photobooth::_build_quick_settings_pin_record(" 2468 ", admin);
  const JsonValue second = photobooth::_build_quick_settings_pin_record("2468", admin);
  EXPECT_NE(first["salt"], second["salt"]);
  EXPECT_NE(first["pin_hash"], second["pin_hash"]);
  for (const JsonValue& record : {first, second}) {
    const auto salt = base::base64_decode(record["salt"].get<std::string>());
    ASSERT_TRUE(salt);
    EXPECT_EQ(salt->size(), 16u);
    // 16 bytes in Base64 take 4 * 6 = 24 characters.
    EXPECT_EQ(record["salt"].get<std::string>().size(), 24u);
    EXPECT_EQ(record["iterations"], 1000);
    // The hash is derived again from the stored salt and count, so the record carries what is
    // needed to check a PIN later.
    EXPECT_EQ(record["pin_hash"], base::base64_encode(base::pbkdf2_hmac_sha256("2468", *salt, 1000, 32)))
        << "derived from the digits alone";
    // The record takes the current time here, so only the shape of the text can be compared.
    EXPECT_TRUE(
        std::regex_match(record["updated_at"].get<std::string>(), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
  }
  try {
    // A zero count is passed on and rejected; it is not replaced by the default of 200000.
    photobooth::_build_quick_settings_pin_record("2468", JsonValue{{"iterations", 0}});
    ADD_FAILURE();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "iteration value must be greater than 0.");
  }
}

class SettingsFilesTest : public ::testing::Test {
protected:
  fakes::TempFolder temp{"quorvel-settings-files"};
  // Must stay below temp, because members are initialised in the order of their declaration and
  // this one reads temp's path.
  const fs::path config = temp.path() / "config";
  std::string printed;

  fs::path file(const std::string& name) const { return config / name; }
  // Parsing drops the original spacing, so tests that need to prove a file untouched compare its
  // raw bytes instead.
  JsonValue content(const std::string& name) const { return JsonValue::parse(fakes::file_bytes(file(name))); }
  /// Applies and returns the failure text, "" on success; what was printed lands in `printed`.
  std::string apply(std::string_view code, std::string_view pin, bool apply_code, bool apply_pin,
                    std::optional<fs::path> dir = std::nullopt) {
    std::string failure;
    testing::internal::CaptureStdout();
    try {
      // A missing dir stands for the test's own folder, so this helper cannot express "no folder";
      // the test for that case calls the function directly.
      photobooth::_apply_event_link_settings_to_files(dir ? dir : std::optional<fs::path>(config), code, pin,
                                                      apply_code, apply_pin, "\n");
    } catch (const std::exception& e) {
      failure = e.what();
    }
    // Placed after the catch so that the capture is closed even when the call throws; a capture
    // left open would break the next apply.
    printed = testing::internal::GetCapturedStdout();
    return failure;
  }
};

TEST_F(SettingsFilesTest, TheEventCodeGoesIntoTheGalleryLinkAndTheCloudKeys) {
  temp.write("config/app_config.json",
             R"({"title": "Booth", "gallery_qr": {"base_url": " https://g.example/e/ ", "size": 3, "url": "old"},)"
             R"( "cloud": {"enabled": true, "event_key": "OLD"}, "print": {}})");
  temp.write("config/cloud.json", R"({"enabled": 1, "event_key": "OLD"})");
  temp.write("config/admin.json", R"({"iterations": 1000})");
  EXPECT_EQ(apply("  EVT-1 ", "", true, false), "");
  // The code and the base link are trimmed before they are joined, while the stored base_url keeps
  // its blanks. Existing members keep their places and take the new value; "parameter" is new and
  // goes to the end of its object.
  EXPECT_EQ(content("app_config.json").dump(),
            R"({"title":"Booth","gallery_qr":{"base_url":" https://g.example/e/ ","size":3,)"
            R"("url":"https://g.example/e/EVT-1","parameter":"EVT-1"},"cloud":{"enabled":true,"event_key":"EVT-1"},)"
            R"("print":{}})");
  EXPECT_EQ(content("cloud.json").dump(), R"({"enabled":1,"event_key":"EVT-1"})");
  EXPECT_EQ(fakes::file_bytes(file("admin.json")), R"({"iterations": 1000})") << "the PIN was not to be applied";
  EXPECT_EQ(printed, "");
}

TEST_F(SettingsFilesTest, GalleryLinkWithoutABaseLink) {
  struct Case {
    std::string app_config;
    std::string written;
  };
  // Without a base link the existing url is kept, only trimmed, and without a url either it
  // becomes empty. A gallery_qr or cloud that is no object is replaced by a fresh one in the same
  // place; a missing one is appended at the end.
  for (const Case& c : std::vector<Case>{
           {R"({"gallery_qr": {"url": "  https://x.example/y  "}})",
            R"({"gallery_qr":{"url":"https://x.example/y","parameter":"E7"},"cloud":{"event_key":"E7"}})"},
           {R"({"gallery_qr": {"base_url": null}})",
            R"({"gallery_qr":{"base_url":null,"parameter":"E7","url":""},"cloud":{"event_key":"E7"}})"},
           {R"({"a": 1, "gallery_qr": "bad", "cloud": [1], "b": 2})",
            R"({"a":1,"gallery_qr":{"parameter":"E7","url":""},"cloud":{"event_key":"E7"},"b":2})"},
           {R"({"a": 1})", R"({"a":1,"gallery_qr":{"parameter":"E7","url":""},"cloud":{"event_key":"E7"}})"},
       }) {
    temp.write("config/app_config.json", c.app_config);
    EXPECT_EQ(apply("E7", "", true, false), "") << c.app_config;
    EXPECT_EQ(content("app_config.json").dump(), c.written) << c.app_config;
    EXPECT_FALSE(fs::exists(file("cloud.json"))) << "no cloud.json is created";
  }
}

TEST_F(SettingsFilesTest, ThePinRecordReplacesTheOldOneWhole) {
  temp.write("config/admin.json",
             R"({"users": ["a"], "iterations": "1000", "quick_settings_pin": {"pin_hash": "x", "legacy": 1}, "z": 0})");
  // The hash is later checked against "97531", so the blanks around the PIN must not enter the
  // derivation.
  EXPECT_EQ(apply("", " 97531 ", false, true), "");
  const JsonValue admin = content("admin.json");
  std::vector<std::string> keys;
  // Collected in file order, which lets ElementsAre check that the record stays between its old
  // neighbours.
  for (const auto& [key, value] : admin.items()) keys.push_back(key);
  EXPECT_THAT(keys, testing::ElementsAre("users", "iterations", "quick_settings_pin", "z"));
  const JsonValue& record = admin["quick_settings_pin"];
  std::vector<std::string> record_keys;
  for (const auto& [key, value] : record.items()) record_keys.push_back(key);
  // An exact list, so the old "legacy" member must be gone: the record is replaced, not merged.
  EXPECT_THAT(record_keys, testing::ElementsAre("pin_hash", "salt", "iterations", "updated_at"));
  EXPECT_EQ(record["iterations"], 1000) << "a JSON integer";
  const auto salt = base::base64_decode(record["salt"].get<std::string>());
  ASSERT_TRUE(salt);
  EXPECT_EQ(record["pin_hash"], base::base64_encode(base::pbkdf2_hmac_sha256("97531", *salt, 1000, 32)));
  EXPECT_THAT(fakes::file_bytes(file("admin.json")), Not(HasSubstr("97531"))) << "the PIN itself is stored nowhere";
  // With the event code switched off, a missing app_config.json is neither an error nor created.
  EXPECT_FALSE(fs::exists(file("app_config.json")));
}

TEST_F(SettingsFilesTest, MissingAndForeignFilesFailWithTheirPath) {
  const std::string admin_before = R"({"iterations": 1000})";
  temp.write("config/admin.json", admin_before);
  temp.write("config/cloud.json", R"({"event_key": "OLD"})");
  // app_config.json missing, then not an object, then no JSON: nothing is written.
  EXPECT_EQ(apply("EVT-2", "2468", true, true), file("app_config.json").string());
  temp.write("config/app_config.json", "[1]");
  EXPECT_EQ(apply("EVT-2", "2468", true, true), file("app_config.json").string());
  temp.write("config/app_config.json", R"({"gallery_qr": {"parameter": "EVT-OLD)");
  EXPECT_EQ(apply("EVT-2", "2468", true, true), file("app_config.json").string());
  // Each apply overwrites printed, so this is the output of the cut-off file alone.
  EXPECT_THAT(printed, testing::StartsWith("Fehler beim Lesen von " + file("app_config.json").string() + ": "));
  EXPECT_THAT(printed, Not(HasSubstr("EVT-OLD"))) << "the parser's quote of the content is not printed";
  EXPECT_EQ(fakes::file_bytes(file("admin.json")), admin_before);
  EXPECT_EQ(fakes::file_bytes(file("cloud.json")), R"({"event_key": "OLD"})");

  // admin.json missing or foreign: the event code is written first and stays.
  temp.write("config/app_config.json", "{}");
  fs::remove(file("admin.json"));
  // Only admin.json is at fault now, and the error names it although two other files were written
  // before.
  EXPECT_EQ(apply("EVT-2", "2468", true, true), file("admin.json").string());
  EXPECT_EQ(content("app_config.json")["cloud"]["event_key"], "EVT-2");
  EXPECT_EQ(content("cloud.json")["event_key"], "EVT-2");
  // Valid JSON, but a string and not an object: it is refused like a missing file and left as it
  // was.
  temp.write("config/admin.json", "\"text\"");
  EXPECT_EQ(apply("", "2468", false, true), file("admin.json").string());
  EXPECT_EQ(fakes::file_bytes(file("admin.json")), "\"text\"");

  // A PIN that breaks the rule fails after the event code is in place.
  temp.write("config/admin.json", admin_before);
  EXPECT_EQ(apply("EVT-3", "12a4", true, true), "PIN darf nur Ziffern enthalten.");
  EXPECT_EQ(content("app_config.json")["gallery_qr"]["parameter"], "EVT-3");
  EXPECT_EQ(fakes::file_bytes(file("admin.json")), admin_before);
}

TEST(SettingsFilesFolder, NoConfigurationFolder) {
  try {
    // Both settings are requested, yet the missing folder is reported through its own exception
    // type before either is looked at in a file.
    photobooth::_apply_event_link_settings_to_files(std::nullopt, "E", "2468", true, true, "\n");
    ADD_FAILURE();
  } catch (const photobooth::PhotoboothFileNotFound& e) {
    EXPECT_STREQ(e.what(), "Fotobox-Konfigurationsordner nicht gefunden.");
  }
}

TEST(SettingsFilesText, ValueTexts) {
  // A string comes out without the quotes that dump() would add. Null becomes empty text, 2.0
  // keeps its decimal part, and true is written with a capital letter.
  EXPECT_EQ(photobooth::json_value_text(JsonValue("a b")), "a b");
  EXPECT_EQ(photobooth::json_value_text(JsonValue(nullptr)), "");
  EXPECT_EQ(photobooth::json_value_text(JsonValue(42)), "42");
  EXPECT_EQ(photobooth::json_value_text(JsonValue(-3)), "-3");
  EXPECT_EQ(photobooth::json_value_text(JsonValue(2.0)), "2.0");
  EXPECT_EQ(photobooth::json_value_text(JsonValue(true)), "True");
}

} // namespace
