/*
 * Follows an update check from the setting that allows it to what the user gets to see. A worker
 * function calls a fetch callable and stores either the version comparison or the failure's text
 * in a result; an outcome function then turns that result into a dialog, a printed line or
 * nothing. The same result can end differently for a manual and an automatic check, so both modes
 * are tried. A link filter decides what a confirmed question may open.
 */
#include "reporting/update_check.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using reporting::UpdateCheckOutcome;
using reporting::UpdateCheckResult;
using Kind = UpdateCheckOutcome::Kind;

TEST(UpdateCheck, AutomaticChecksFollowTheSetting) {
  struct Case {
    std::optional<std::string> value;
    bool on;
  };
  // An absent setting means on. A present one is on for true, on, yes or 1 in these mixed cases;
  // it is not trimmed, so " true" is off, and so is an unknown word.
  const Case cases[] = {
      {std::nullopt, true}, {"True", true},   {"ON", true},     {"yes", true}, {"1", true},    {"False", false},
      {"", false},          {" true", false}, {"true ", false}, {"0", false},  {"off", false}, {"enabled", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reporting::auto_update_check_enabled(c.value), c.on) << c.value.value_or("<absent>");
  }
}

TEST(UpdateCheck, TheWorkerComparesOrKeepsTheFailure) {
  // Builds a fetch callable that returns a fixed entry. The blanks around its link make the
  // trimming in the result visible.
  auto entry = [](std::string version) {
    return [version] { return reporting::UpdateManifestEntry{version, " https://dl.example/q "}; };
  };
  UpdateCheckResult newer = reporting::run_software_update_check("1.5.1", entry("1.5.1-beta.2"));
  EXPECT_FALSE(newer.error);
  EXPECT_TRUE(newer.is_newer);
  EXPECT_EQ(newer.latest_version, "1.5.1-beta.2");
  EXPECT_EQ(newer.open_url, "https://dl.example/q");

  // Equal, older and number-free versions are not offered as updates.
  for (const char* version : {"1.5.1", "1.4.9", "latest"}) {
    EXPECT_FALSE(reporting::run_software_update_check("1.5.1", entry(version)).is_newer) << version;
  }

  // The exception must not leave the worker: its text goes into error, and the local version
  // stands in for the latest one. The lambda needs its explicit return type, since a body that
  // just throws would deduce void.
  UpdateCheckResult failed = reporting::run_software_update_check(
      "1.5.1", []() -> reporting::UpdateManifestEntry { throw std::runtime_error("HTTP 404 Client Error"); });
  EXPECT_EQ(failed.error, "HTTP 404 Client Error");
  EXPECT_FALSE(failed.is_newer);
  EXPECT_EQ(failed.latest_version, "1.5.1");
  EXPECT_EQ(failed.open_url, "");
}

TEST(UpdateCheck, OnlyWebAddressesWithAHostOpenInTheBrowser) {
  struct Case {
    const char* link;
    std::optional<std::string> opened;
  };
  const Case cases[] = {
      {"https://dl.example/q.exe", "https://dl.example/q.exe"},
      {"  HTTP://dl.example:8080?x=1 ", "HTTP://dl.example:8080?x=1"},
      {"https://user@[::1]:8443/dl", "https://user@[::1]:8443/dl"},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"file:///C:/Windows/System32/calc.exe", std::nullopt},
      {"ms-settings:windowsupdate", std::nullopt},
      {"javascript:alert(1)", std::nullopt},
      {"http:///no-host", std::nullopt},
      {"https://user@/x", std::nullopt},
      {"https://:443/x", std::nullopt},
      {"dl.example/q.exe", std::nullopt},
      {"https://dl.example/a\nb", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reporting::browser_link(c.link), c.opened) << c.link;
  }
}

TEST(UpdateCheck, OutcomeOfEachResultInBothModes) {
  UpdateCheckResult failed{"Ungültiges Update-Manifest: Produkt 'quorvel' fehlt.", false, "1.5.1", ""};
  // The blanks around 1.5.2 must be gone from the message arguments below.
  UpdateCheckResult newer{std::nullopt, true, " 1.5.2 ", "https://dl.example/q"};
  UpdateCheckResult newer_bad_link{std::nullopt, true, "1.6", "file:///etc/passwd"};
  UpdateCheckResult newer_blank{std::nullopt, true, "   ", "https://dl.example/q"};
  UpdateCheckResult current{std::nullopt, false, "1.5.1", "https://dl.example/q"};

  UpdateCheckOutcome o = reporting::update_check_outcome(failed, true, "1.5.1");
  EXPECT_EQ(o.kind, Kind::Warning);
  EXPECT_EQ(o.title_key, "error_title");
  EXPECT_EQ(o.message_key, "update_check_failed_message");
  EXPECT_EQ(o.message_args, (std::vector<std::string>{*failed.error}));

  // The same failure in an automatic check opens no dialog and ends as a printed line.
  o = reporting::update_check_outcome(failed, false, "1.5.1");
  EXPECT_EQ(o.kind, Kind::Print);
  EXPECT_EQ(o.printed, "Update check failed: Ungültiges Update-Manifest: Produkt 'quorvel' fehlt.");

  // A newer version is the one result here that asks the user in both modes.
  for (bool manual : {true, false}) {
    o = reporting::update_check_outcome(newer, manual, "1.5.1");
    EXPECT_EQ(o.kind, Kind::Question);
    EXPECT_EQ(o.title_key, "update_available_title");
    EXPECT_EQ(o.message_key, "update_available_message");
    EXPECT_EQ(o.message_args, (std::vector<std::string>{"1.5.1", "1.5.2"}));
    EXPECT_EQ(o.open_on_yes, "https://dl.example/q");
  }
  // A link the filter rejects does not suppress the question; it leaves nothing to open on yes.
  o = reporting::update_check_outcome(newer_bad_link, true, "1.5.1");
  EXPECT_EQ(o.kind, Kind::Question);
  EXPECT_EQ(o.open_on_yes, std::nullopt);
  // A blank version cannot be shown, so the local version fills both places of the message.
  o = reporting::update_check_outcome(newer_blank, true, "1.5.1");
  EXPECT_EQ(o.message_args, (std::vector<std::string>{"1.5.1", "1.5.1"}));

  o = reporting::update_check_outcome(current, true, "1.5.1");
  EXPECT_EQ(o.kind, Kind::Info);
  EXPECT_EQ(o.title_key, "update_check_up_to_date_title");
  EXPECT_EQ(o.message_key, "update_check_up_to_date_message");
  EXPECT_EQ(o.message_args, (std::vector<std::string>{"1.5.1"}));
  EXPECT_EQ(reporting::update_check_outcome(current, false, "1.5.1").kind, Kind::Nothing);

  // The busy answer splits the same way: an Info for a manual request, nothing for an automatic
  // one.
  o = reporting::update_check_busy_outcome(true);
  EXPECT_EQ(o.kind, Kind::Info);
  EXPECT_EQ(o.title_key, "update_available_title");
  EXPECT_EQ(o.message_key, "update_check_running");
  EXPECT_EQ(reporting::update_check_busy_outcome(false).kind, Kind::Nothing);
}

} // namespace
