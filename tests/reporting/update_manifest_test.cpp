#include "reporting/update_manifest.h"

#include "fakes/loopback_server.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

using namespace std::chrono_literals;

namespace reporting {
// GoogleTest finds this by argument-dependent lookup, so it has to live in the namespace of the
// entry type. Without it a failed comparison would print the entry as raw bytes.
void PrintTo(const UpdateManifestEntry& entry, std::ostream* out) {
  *out << "{" << entry.latest_version << ", " << entry.open_url << "}";
}
} // namespace reporting

namespace {

using reporting::UpdateManifestEntry;
using reporting::UpdateManifestProducts;

// Relative links resolve against this address: "notes.html" lands under /quorvel/, "/dl/q.exe" at
// the root of the host. It is also the expected link of an entry that offers none.
const std::string kManifestUrl = "https://updates.example/quorvel/update-manifest.json";

// The products of a manifest text, or the message of the error it gives.
std::variant<UpdateManifestProducts, std::string> normalize(const std::string& text,
                                                            const std::string& manifest_url = kManifestUrl) {
  // Turning the error into a value lets one table hold successes and failures. Only
  // UpdateManifestError is caught, so a typing mistake in a table's JSON still surfaces as an
  // exception.
  try {
    return reporting::normalize_update_manifest(nlohmann::ordered_json::parse(text), manifest_url);
  } catch (const reporting::UpdateManifestError& e) {
    return std::string(e.what());
  }
}

// The link is chosen before it is trimmed: a blank download_url is still a value and therefore
// hides url. Once trimmed to nothing it gives way to changelog_url, and after that to the
// manifest's own address.
TEST(UpdateManifest, ReducesBothFormsToProducts) {
  struct Case {
    const char* what;
    std::string document;
    std::variant<UpdateManifestProducts, std::string> expected;
  };
  const std::string dl = "https://updates.example/dl/";
  // The version follows a similar rule: latest_version is taken unless it is empty, zero, false or
  // absent, then version. A latest_version of two blanks therefore hides version "2.0" and the
  // product is skipped. In the list form a bad product merely drops out, and an error comes when
  // none is left; in the single form the missing version is the error itself.
  const Case cases[] = {
      {"product list",
       R"({"products": {"quorvel": {"latest_version": " 1.6.0 ", "download_url": "https://dl.example/q.exe"},
                        "velisto": {"version": "4.2", "changelog_url": "notes.html"}},
           "latest_version": "9.9"})",
       UpdateManifestProducts{{"quorvel", {"1.6.0", "https://dl.example/q.exe"}},
                              {"velisto", {"4.2", "https://updates.example/quorvel/notes.html"}}}},
      {"single product at the top level", R"({"version": "1.7", "url": "/dl/q.exe", "changelog_url": "notes.html"})",
       UpdateManifestProducts{{"quorvel", {"1.7", "https://updates.example/dl/q.exe"}}}},
      {"products that is no object: the single form", R"({"products": [], "latest_version": "1.8"})",
       UpdateManifestProducts{{"quorvel", {"1.8", kManifestUrl}}}},
      {"products of text: the single form", R"({"products": "quorvel", "latest_version": "1.8"})",
       UpdateManifestProducts{{"quorvel", {"1.8", kManifestUrl}}}},
      {"an empty products object does not fall back to the top level", R"({"products": {}, "latest_version": "1.8"})",
       std::string("Ungültiges Update-Manifest: Keine gültigen Produktdaten gefunden.")},
      {"products without a usable version are skipped",
       R"({"products": {"a": "1.0", "b": {"latest_version": "  ", "version": "2.0"}, "c": {"version": null},
                        "quorvel": {"latest_version": "", "version": "2.0"}}})",
       UpdateManifestProducts{{"quorvel", {"2.0", kManifestUrl}}}},
      {"no product left", R"({"products": {"a": [], "b": {"latest_version": "  "}}})",
       std::string("Ungültiges Update-Manifest: Keine gültigen Produktdaten gefunden.")},
      {"numbers become their decimal text",
       R"({"products": {"quorvel": {"latest_version": 2}, "velisto": {"version": 2.5}, "x": {"version": 0, "latest_version": false}}})",
       UpdateManifestProducts{{"quorvel", {"2", kManifestUrl}}, {"velisto", {"2.5", kManifestUrl}}}},
      {"a blank download link hides url, the release notes step in",
       R"({"latest_version": "1.9", "download_url": "   ", "url": "https://dl.example/x", "changelog_url": "/notes"})",
       UpdateManifestProducts{{"quorvel", {"1.9", "https://updates.example/notes"}}}},
      {"a blank download link and no notes: the manifest itself",
       R"({"latest_version": "1.9", "download_url": "   ", "url": "https://dl.example/x"})",
       UpdateManifestProducts{{"quorvel", {"1.9", kManifestUrl}}}},
      {"single form without a version", R"({"latest_version": " ", "version": "1.0", "url": "x"})",
       std::string("Ungültiges Update-Manifest: Feld 'latest_version' fehlt.")},
      {"single form, version zero", R"({"latest_version": 0})",
       std::string("Ungültiges Update-Manifest: Feld 'latest_version' fehlt.")},
      {"top level not an object", R"([{"latest_version": "1.0"}])",
       std::string("Ungültiges Update-Manifest (JSON-Objekt erwartet).")},
      {"top level a text", R"("1.6")", std::string("Ungültiges Update-Manifest (JSON-Objekt erwartet).")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(normalize(c.document), c.expected) << c.what;
  }
}

TEST(UpdateManifest, ResolvesLinksByTheReferenceRules) {
  // The examples of RFC 3986, section 5.4.1, for the kinds of link a manifest holds.
  const std::string base = "http://a/b/c/d;p?q";
  struct Case {
    const char* link;
    const char* resolved;
  };
  // A plain name replaces the last segment, so g turns /b/c/d;p?q into /b/c/g. "?y" keeps d;p and
  // swaps the query, while "#s" keeps the query too. "../../g" climbs from /b/c/ to the root.
  const Case cases[] = {
      {"g:h", "g:h"},
      {"https://other.example/x", "https://other.example/x"},
      {"g", "http://a/b/c/g"},
      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      {"//g/x", "http://g/x"},
      {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},
      {"#s", "http://a/b/c/d;p?q#s"},
      {"g#s", "http://a/b/c/g#s"},
      {"..", "http://a/b/"},
      {"../g", "http://a/b/g"},
      {"../../g", "http://a/g"},
  };
  for (const Case& c : cases) {
    // The single form is used, so the one entry is filed under quorvel and its open_url is the
    // resolved link.
    nlohmann::ordered_json document = {{"latest_version", "1.0"}, {"download_url", c.link}};
    auto products = reporting::normalize_update_manifest(document, base);
    EXPECT_EQ(products.at("quorvel").open_url, c.resolved) << c.link;
  }
  // A blank is no scheme character: the link is a relative path, and travels percent-encoded.
  nlohmann::ordered_json spaced = {{"latest_version", "1.0"}, {"download_url", "java script:x y"}};
  // Both blanks become %20, while the colon stays as it is.
  EXPECT_EQ(reporting::normalize_update_manifest(spaced, base).at("quorvel").open_url,
            "http://a/b/c/java%20script:x%20y");
}

TEST(UpdateManifest, ParsesTheBodyInItsDeclaredCharacterSet) {
  const std::string bom = "\xEF\xBB\xBF";
  // Returns the version after decoding, as UTF-8, whatever character set the body came in. An
  // empty type stands for an answer without a content type.
  auto version = [](const std::string& body, std::optional<std::string> type) {
    return reporting::parse_update_manifest_body(body, type).at("latest_version").get<std::string>();
  };
  // The mark has to go before parsing, both with a declared UTF-8 and without a declaration.
  EXPECT_EQ(version(bom + R"({"latest_version": "1.6"})", "application/json; charset=utf-8"), "1.6");
  EXPECT_EQ(version(bom + R"({"latest_version": "1.6"})", std::nullopt), "1.6");
  // Latin-1 bytes read as what they say; a byte-order mark under a wrong declaration still parses.
  EXPECT_EQ(version("{\"latest_version\": \"1.6 f\xFCr\"}", "application/json; Charset=\"ISO-8859-1\""),
            "1.6 f\xC3\xBCr");
  // Read as Latin-1, the bytes C3 BC would become two characters, so the result proves that the
  // mark outranks the declared set.
  EXPECT_EQ(version(bom + "{\"latest_version\": \"1.6 f\xC3\xBCr\"}", "text/plain; charset=iso-8859-1"),
            "1.6 f\xC3\xBCr");
  // 0x80 is the euro sign in windows-1252 but a control character in ISO-8859-1, so this input
  // tells the two sets apart.
  EXPECT_EQ(version("{\"latest_version\": \"\x80 1\"}", "text/plain; charset=windows-1252"), "\xE2\x82\xAC 1");

  try {
    // The JSON library's failure must arrive as an UpdateManifestError that still carries the
    // parser's wording.
    reporting::parse_update_manifest_body("<html>not found</html>", "text/html");
    FAIL() << "no JSON";
  } catch (const reporting::UpdateManifestError& e) {
    EXPECT_NE(std::string(e.what()).find("parse error"), std::string::npos) << e.what();
  }
}

TEST(UpdateManifest, TheManifestAddressFallsBackToTheDefault) {
  // An absent address and a blank one are treated alike; a usable one is trimmed and otherwise
  // taken as it is.
  EXPECT_EQ(reporting::update_manifest_url(std::nullopt), reporting::DEFAULT_UPDATE_MANIFEST_URL);
  EXPECT_EQ(reporting::update_manifest_url(" \t"), reporting::DEFAULT_UPDATE_MANIFEST_URL);
  EXPECT_EQ(reporting::update_manifest_url("  http://own.example/m.json \n"), "http://own.example/m.json");
  // The default is checked by its scheme and ending, so its host and folder can change without
  // touching this test.
  EXPECT_TRUE(reporting::DEFAULT_UPDATE_MANIFEST_URL.starts_with("https://"));
  EXPECT_TRUE(reporting::DEFAULT_UPDATE_MANIFEST_URL.ends_with("/update-manifest.json"));
}

TEST(UpdateManifest, OwnEntryMustBeListed) {
  UpdateManifestProducts products{{"velisto", {"4.2", kManifestUrl}}};
  try {
    // Another product in the map is no substitute for the own entry. FAIL() ends the test if the
    // call returns.
    reporting::own_manifest_entry(products);
    FAIL() << "quorvel is missing";
  } catch (const reporting::UpdateManifestError& e) {
    EXPECT_STREQ(e.what(), "Ungültiges Update-Manifest: Produkt 'quorvel' fehlt.");
  }
  // With both products present, the own one must be picked and not the other.
  products["quorvel"] = {"1.6", "https://dl.example/q"};
  EXPECT_EQ(reporting::own_manifest_entry(products), (UpdateManifestEntry{"1.6", "https://dl.example/q"}));
}

TEST(UpdateManifest, CacheRecordIsFreshBelowNineHundredSeconds) {
  // The limit itself is already too old: at 1899.5 the age is 899.5 seconds and the record is
  // fresh, at 1900.0 it is exactly 900 and the record has expired.
  reporting::UpdateManifestCacheRecord record{1000.0, {}};
  EXPECT_TRUE(reporting::is_fresh(record, 1000.0));
  EXPECT_TRUE(reporting::is_fresh(record, 1899.5));
  EXPECT_FALSE(reporting::is_fresh(record, 1900.0));
}

TEST(UpdateManifest, CacheServesItsRecordWhileFreshAndKeepsItOnceExpired) {
  reporting::ManifestCache cache;
  // Before the first replace neither accessor has anything to give, and both results test as
  // false.
  EXPECT_FALSE(cache.fresh(1000.0));
  EXPECT_FALSE(cache.record());

  cache.replace(std::make_shared<reporting::UpdateManifestCacheRecord>(
      reporting::UpdateManifestCacheRecord{1000.0, {{"quorvel", {"1.6", "https://dl.example/q"}}}}));
  ASSERT_TRUE(cache.fresh(1899.5));
  EXPECT_EQ(cache.fresh(1899.5)->at("quorvel").latest_version, "1.6");
  // Expiry affects just the result of fresh(): the record itself stays readable, so its products
  // and fetch time are not lost.
  EXPECT_FALSE(cache.fresh(1900.0));
  ASSERT_TRUE(cache.record());
  EXPECT_EQ(cache.record()->fetched_at, 1000.0);

  cache.replace(
      std::make_shared<reporting::UpdateManifestCacheRecord>(reporting::UpdateManifestCacheRecord{1900.0, {}}));
  EXPECT_EQ(cache.record()->fetched_at, 1900.0);
  // A fresh record with no products still counts as a hit, so the truth of the result says that a
  // record is valid, not that it lists anything.
  EXPECT_TRUE(cache.fresh(1900.0));
}

// --- The request, against a loopback manifest server ----------------------------------------------------

class ManifestFetch : public ::testing::Test {
protected:
  // GoogleTest builds a new fixture for each test, so the recorded requests belong to one test
  // alone. Members are destroyed in reverse order, which lets the client go before the server it
  // talks to.
  fakes::LoopbackServer server;
  base::HttpClient client;

  // The generous default keeps a slow machine from failing the ordinary tests; the failure tests
  // pass a shorter limit.
  UpdateManifestProducts fetch(std::chrono::milliseconds timeout = 6s) {
    return reporting::fetch_update_manifest(client, server.url("/update-manifest.json"), timeout);
  }
  // The message of the failure of a fetch.
  std::string failure() {
    try {
      fetch(1s);
    } catch (const std::exception& e) {
      return e.what();
    }
    // Reached when the fetch succeeds. The text contains none of the expected message parts, so an
    // unexpected success fails the comparison.
    return "no failure";
  }
};

TEST_F(ManifestFetch, AsksForFreshJsonAndResolvesAgainstTheManifestAddress) {
  server.answer("GET", "/update-manifest.json",
                fakes::ScriptedAnswer::json(R"({"products": {"quorvel": {"latest_version": "1.6", "url": "/dl/q.exe"},
                                                             "velisto": {"version": "4.2"}}})"));
  UpdateManifestProducts products = fetch();
  // The rooted link takes host and port from the address asked for, and the product without a link
  // gets the manifest address itself.
  EXPECT_EQ(products.at("quorvel"), (UpdateManifestEntry{"1.6", server.url("/dl/q.exe")}));
  EXPECT_EQ(products.at("velisto"), (UpdateManifestEntry{"4.2", server.url("/update-manifest.json")}));
  auto requests = server.requests();
  // This has to be an assertion that stops the test, because the lines below index the first
  // request.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].header("Accept"), "application/json");
  EXPECT_EQ(requests[0].header("Cache-Control"), "no-cache");
}

TEST_F(ManifestFetch, ReadsTheSingleFormWithAByteOrderMark) {
  fakes::ScriptedAnswer answer =
      fakes::ScriptedAnswer::json("\xEF\xBB\xBF{\"latest_version\": \"1.5.2\", \"url\": \"q.exe\"}");
  // Set after the factory call, so the declared character set and the byte-order mark are tested
  // together.
  answer.content_type = "application/json; charset=utf-8";
  server.answer("GET", "/update-manifest.json", answer);
  EXPECT_EQ(fetch(), (UpdateManifestProducts{{"quorvel", {"1.5.2", server.url("/q.exe")}}}));
}

TEST_F(ManifestFetch, FollowsARelativeRedirectButResolvesAgainstTheFirstAddress) {
  // The relative target resolves to /moved/manifest.json, where the second answer waits. The link
  // in that answer must still become /q.exe and not /moved/q.exe, since the address first asked
  // for is the base.
  server.answer("GET", "/update-manifest.json", fakes::ScriptedAnswer::redirect(302, "moved/manifest.json"));
  server.answer("GET", "/moved/manifest.json",
                fakes::ScriptedAnswer::json(R"({"latest_version": "1.6", "download_url": "q.exe"})"));
  EXPECT_EQ(fetch(), (UpdateManifestProducts{{"quorvel", {"1.6", server.url("/q.exe")}}}));
  ASSERT_EQ(server.requests().size(), 2u);
  // The request that follows the redirect has to ask for a fresh copy too, or a stale manifest
  // could come from the second address.
  EXPECT_EQ(server.requests()[1].header("Cache-Control"), "no-cache");
}

TEST_F(ManifestFetch, FailuresCarryTheirMessages) {
  struct Case {
    fakes::ScriptedAnswer answer;
    std::string message_part;
  };
  // The answers are built so that one property fails at a time. The 500 carries a valid manifest,
  // so the status must decide before the body does. The nested arrays are balanced and break the
  // depth limit alone. The last body is valid JSON of 25 bytes followed by 1048576 blanks, which
  // makes it 25 bytes too long.
  const Case cases[] = {
      {fakes::ScriptedAnswer::text("gone", 404), "HTTP 404 Client Error"},
      {fakes::ScriptedAnswer::json(R"({"latest_version": "1.6"})", 500), "HTTP 500 Server Error"},
      {fakes::ScriptedAnswer::text("<html>maintenance</html>"), "parse error"},
      {fakes::ScriptedAnswer::json(R"(["1.6"])"), "Ungültiges Update-Manifest (JSON-Objekt erwartet)."},
      {fakes::ScriptedAnswer::json(R"({"latest_version": )" + std::string(30000, '[') + std::string(30000, ']') + "}"),
       "nested deeper than 1000 levels"},
      {fakes::ScriptedAnswer::json(R"({"latest_version": "1.6"})" + std::string(1024 * 1024, ' ')),
       "longer than 1048576 bytes"},
  };
  for (const Case& c : cases) {
    // The path stays the same in each round, so this answer has to take the place of the one
    // before.
    server.answer("GET", "/update-manifest.json", c.answer);
    std::string message = failure();
    EXPECT_NE(message.find(c.message_part), std::string::npos) << message;
  }
  // A status below 400 that is no success still goes on to the parsing.
  server.answer("GET", "/update-manifest.json", fakes::ScriptedAnswer::json(R"({"latest_version": "1.6"})", 203));
  EXPECT_EQ(fetch().at("quorvel").latest_version, "1.6");
}

TEST_F(ManifestFetch, ASlowOrTricklingServerRunsIntoTheTimeOut) {
  fakes::ScriptedAnswer slow = fakes::ScriptedAnswer::json(R"({"latest_version": "1.6"})");
  slow.delay = 4000ms;
  fakes::ScriptedAnswer trickle = fakes::ScriptedAnswer::json(R"({"latest_version": "1.6"})");
  trickle.trickle = 400ms; // never stalled: only the deadline of the whole fetch, twice the time-out, ends it
  for (const fakes::ScriptedAnswer& answer : {slow, trickle}) {
    server.answer("GET", "/update-manifest.json", answer);
    auto started = std::chrono::steady_clock::now();
    try {
      fetch(1s);
      ADD_FAILURE() << "the answer came too late";
    } catch (const base::HttpTransportError& e) {
      EXPECT_EQ(e.kind(), base::HttpTransportError::Kind::Timeout) << e.what();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, 4000ms);
  }
}

TEST_F(ManifestFetch, ARefusedConnectionIsATransportError) {
  // The fixture's server is not asked here: the address names the refused port, so the failure
  // comes before there is an HTTP status to report.
  EXPECT_THROW(reporting::fetch_update_manifest(
                   client, "http://127.0.0.1:" + std::to_string(fakes::refused_port()) + "/update-manifest.json", 1s),
               base::HttpTransportError);
}

// --- Version comparison -----------------------------------------------------------------------------------

TEST(VersionComparison, GivesTheOrderOfTwoVersionTexts) {
  struct Case {
    const char* local;
    const char* remote;
    // The sign is that of local against remote: -1 means the remote version is newer, 0 also
    // covers a text without numbers.
    int result;
  };
  const Case cases[] = {
      {"1.5.1", "1.5.2", -1},
      {"1.5.2", "1.5.1", 1},
      {"1.5.1", "V1.5.1", 0},
      {"1.5", "1.5.0", 0},
      {"1.5.1", "1.5", 1},
      {"1.9", "1.10", -1},
      {"1.5.1", "01.05.001", 0},
      {"1.5.1-beta", "1.5.1", -1},
      {"1.5.1", "1.5.1-beta", 1},
      {"1.5.1-beta", "1.5.1-RC", -1},
      {"1.5.1", "1.5.1-beta.2", -1},
      {"1.5.1", "", 0},
      {"1.5.1", "latest", 0},
      {"", "", 0},
      // A blank after the numbers stays at the front of the suffix and sorts before the letters.
      {"1.5.1 beta", "1.5.1-beta", -1},
      {"v1.5.1-Beta", "1.5.1_beta", 0},
      // Numbers beyond any machine integer still compare by value.
      {"1.99999999999999999999", "1.100000000000000000000", -1},
      {"1.00000000000000000000000002", "1.2", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reporting::_compare_versions(c.local, c.remote), c.result) << c.local << " / " << c.remote;
  }
}

TEST(VersionComparison, NumbersAndSuffix) {
  // Numbers come back as digit strings, which frees them from the range of an integer. Leading
  // zeros are dropped, but "00" keeps one digit.
  EXPECT_EQ(reporting::_extract_version_numbers("v01.5-beta.2"), (std::vector<std::string>{"1", "5", "2"}));
  EXPECT_EQ(reporting::_extract_version_numbers("0.00"), (std::vector<std::string>{"0", "0"}));
  EXPECT_TRUE(reporting::_extract_version_numbers("latest").empty());
  // Outer blanks, one leading v, the numbers at the front and a joining hyphen are removed, and
  // the rest is lower-cased. The 2 of rc2 stays, because it does not belong to the front.
  EXPECT_EQ(reporting::_extract_version_suffix("  V1.5.1-RC2 "), "rc2");
  EXPECT_EQ(reporting::_extract_version_suffix("1.5.1 Beta"), " beta");
  // One v is removed; the second keeps the text from starting with a number, so all that is left
  // counts as suffix.
  EXPECT_EQ(reporting::_extract_version_suffix("vv1"), "v1");
  EXPECT_EQ(reporting::_extract_version_suffix("1.5.1"), "");
}

} // namespace
