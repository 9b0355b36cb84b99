// The text lookup: fall-backs, formatting of the two field forms and its failures, list values; the lookup
// handed to dialogs and what it answers without a function.
#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "i18n/text_lookup.h"

namespace {

using i18n::lookup_text;
using i18n::TextArg;
using i18n::TextFormatError;

// The thin space that the lookup puts between a leading icon and the words after it.
const std::string THIN = "\u2009";

// Looks up a key that must hold a single text. A list is recorded as a failure but does not stop
// the test, so the comparison at the caller still runs.
std::string text(std::string_view language, std::string_view key, std::initializer_list<TextArg> args = {}) {
  const i18n::TextValue value = lookup_text(language, key, args);
  EXPECT_FALSE(value.is_list) << key;
  return value.text;
}

TEST(TextLookupTest, AnswersInTheLanguageAndNormalisesTheIcon) {
  EXPECT_EQ(text("en", "status_running"), "\u25B6" + THIN + "Running");
  EXPECT_EQ(text("de", "status_running"), "\u25B6" + THIN + "Aktiv");
  EXPECT_EQ(text("en", "app_main_title"), "|" + THIN + "Photobooth Control Center");
  // This text is nothing but an icon, so no thin space is added after it.
  EXPECT_EQ(text("en", "pin_pad_back"), "\u232B");
  EXPECT_EQ(text("en", "app_version"), "Version:");
  EXPECT_EQ(text("it", "app_version"), "Versione:");
  // The stored text has a variation selector and a normal space after the warning sign; the lookup
  // drops the first and replaces the second.
  EXPECT_EQ(text("de", "status_no_config"), "\u26A0" + THIN + "Bitte zuerst konfigurieren!");
  // The leading blank belongs to the text and survives, since no icon stands before it.
  EXPECT_EQ(text("en", "files_deleted_part1"), " files deleted");
}

TEST(TextLookupTest, FallsBackToEnglishAndThenToTheKey) {
  // French has no update-check keys: the English text, its variation selector dropped.
  EXPECT_EQ(text("fr", "btn_check_updates"), "\u2B06" + THIN + "Check for Updates");
  // Dutch has no session reset keys, so this one comes from the English table.
  EXPECT_EQ(text("nl", "reset_session_counter_success_msg"), "Session counter successfully reset.");
  // An unknown or empty language code is treated like a missing key: English answers.
  EXPECT_EQ(text("xx", "status_running"), "\u25B6" + THIN + "Running");
  EXPECT_EQ(text("", "error_title"), "Error");
  EXPECT_EQ(text("de", "no_such_key"), "no_such_key");
  // The key itself is the last resort, and arguments passed with it are ignored.
  EXPECT_EQ(text("xx", "no_such_key", {1, "surplus"}), "no_such_key");
}

TEST(TextLookupTest, FillsFieldsFromTheArguments) {
  EXPECT_EQ(text("en", "material_info_threshold", {150}), "150 prints");
  // The formatted text starts with a minus sign, which makes it an icon run.
  EXPECT_EQ(text("en", "material_info_threshold", {-3}), "-" + THIN + "3 prints");
  EXPECT_EQ(text("de", "material_info_threshold", {7u}), "7 Drucke");
  EXPECT_EQ(text("en", "internet_test_result_ok", {1.5}),
            "\u2705" + THIN + "Upload speed sufficient (1.50 MBit/s). Online mode can be used.");
  EXPECT_EQ(text("en", "internet_test_result_slow", {3.14159}),
            "\u26A0" + THIN + "Upload speed too low (3.14 MBit/s). Offline mode recommended.");
  // A decimal field also takes an integer and still prints two places: 2 becomes 2.00.
  EXPECT_EQ(text("en", "internet_test_result_slow", {2}),
            "\u26A0" + THIN + "Upload speed too low (2.00 MBit/s). Offline mode recommended.");
  EXPECT_EQ(text("en", "process_start_error", {"Bildschirmtastatur", "Zugriff verweigert"}),
            "Error starting 'Bildschirmtastatur': Zugriff verweigert");
  // A plain field prints a decimal number without padding, so 2.5 stays 2.5 here, where a {:.2f}
  // field would give 2.50.
  EXPECT_EQ(text("en", "process_unexpected_exit", {"Remote Support Program", 2.5}),
            "Remote Support Program terminated unexpectedly (exit code 2.5).");
  // Surplus arguments are dropped without an error; too few of them throw, as the next test shows.
  EXPECT_EQ(text("en", "status_sent_ok", {"12:00:01", "ignored"}), "\u2705" + THIN + "Successfully sent at 12:00:01");
  // An argument's own braces are data, not fields.
  EXPECT_EQ(text("en", "wifi_assistant_connecting", {"{guest}"}), "Connecting to '{guest}' \u2026");
}

TEST(TextLookupTest, TooFewArgumentsOrATextForADecimalFieldFail) {
  EXPECT_THROW(lookup_text("en", "status_sent_ok"), TextFormatError);
  EXPECT_THROW(lookup_text("de", "process_start_error", {"only one"}), TextFormatError);
  // The count is right here, but a text cannot fill a field that asks for two decimal places.
  EXPECT_THROW(lookup_text("en", "internet_test_result_ok", {"fast"}), TextFormatError);
  EXPECT_THROW(i18n::format_text("{} and {:.2f}", std::initializer_list<TextArg>{"a"}), TextFormatError);
}

TEST(TextLookupTest, ListValueComesBackItemByItem) {
  const i18n::TextValue steps = lookup_text("en", "wifi_connect_instructions_points");
  ASSERT_TRUE(steps.is_list);
  // Stops the test on a wrong size, because the lines below index up to item 4.
  ASSERT_EQ(steps.items.size(), 5u);
  EXPECT_EQ(steps.items[1], "2. Go to \"Show Available Networks\"");
  EXPECT_EQ(steps.items[4], "5. After successfully establishing the connection, you can close the Wi-i settings.");
  // Arguments have no effect on a list value.
  EXPECT_EQ(lookup_text("pl", "wifi_connect_instructions_points", {"surplus"}).items.size(), 5u);
}

TEST(TextLookupTest, EveryStoredTextFormatsWithEnoughArguments) {
  // Integers fit both field forms, {} and {:.2f}, so one set of arguments serves every table. A
  // new text with more than three fields would throw here until this list is extended.
  const std::initializer_list<TextArg> numbers = {1, 2, 3};
  for (const auto& [code, table] : i18n::LANGUAGES()) {
    for (const auto& [key, value] : table) {
      EXPECT_NO_THROW(lookup_text(code, key, numbers)) << code << " " << key;
    }
  }
}

TEST(TextLookupTest, ALookupWithoutAFunctionAnswersFromTheEnglishTable) {
  const i18n::TextLookup english{};
  // The PIN pad's texts and those of the other dialogs alike.
  EXPECT_EQ(english("pin_pad_ok"), "OK");
  EXPECT_EQ(english("pin_pad_back"), "\u232B");
  EXPECT_EQ(english("photobooth_message"), "Message");
  EXPECT_EQ(english("no_contact_info"), "No contact information set.");
  EXPECT_EQ(english("process_start_error", {"osk", "not found"}), "Error starting 'osk': not found");
  // No icon spacing, unlike the application's lookup.
  EXPECT_EQ(english("status_running"), "\u25B6 Running");
  EXPECT_EQ(english("no_such_key"), "no_such_key");
  // This lookup returns a string, so a list value arrives joined by line breaks: five steps give
  // four breaks and no trailing one.
  const std::string steps = english("wifi_connect_instructions_points");
  EXPECT_EQ(steps.rfind("1. After confirming", 0), 0u) << steps;
  EXPECT_EQ(std::count(steps.begin(), steps.end(), '\n'), 4) << "five steps, one per line";
  // Wrapping an empty function counts as having none, so the English table answers here too.
  EXPECT_EQ(i18n::TextLookup(i18n::TextLookup::Function{})("error_title"), "Error");
  // Answering without a function does not soften the rules: a missing argument still throws.
  EXPECT_THROW(english("process_start_error", {"osk"}), TextFormatError);
}

TEST(TextLookupTest, EveryArgumentReachesTheFunction) {
  std::vector<std::string> seen;
  // Records each key and then answers from the English table, so the test sees both what arrived
  // and what came back. The vector is captured by reference and has to outlive the lookup.
  const i18n::TextLookup lookup = [&seen](std::string_view key, std::span<const TextArg> args) {
    seen.emplace_back(key);
    return i18n::joined_text(lookup_text("en", key, args));
  };
  EXPECT_EQ(lookup("process_start_error", {"A", 2}), "Error starting 'A': 2");
  // Arguments may come as a braced list or as a ready-made container. Both reach the function as
  // one span, and neither may lose its second element on the way.
  const std::vector<TextArg> passed_on = {"B", "C"};
  EXPECT_EQ(lookup("process_start_error", passed_on), "Error starting 'B': C");
  EXPECT_EQ(lookup("error_title"), "Error");
  // Three calls leave three entries in call order, so the function ran exactly once for each.
  EXPECT_EQ(seen, (std::vector<std::string>{"process_start_error", "process_start_error", "error_title"}));
}

} // namespace
