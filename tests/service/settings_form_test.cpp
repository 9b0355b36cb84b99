/*
 * Exercises the service settings form as plain functions, without opening a window.
 * build_updated_config turns the fields into an ordered key/value list, settings_save_refusal
 * names the first reason not to save it, and apply_settings_save writes it into an INI section.
 * Cases that need a savable form start from valid_form and alter single values through with, so a
 * refusal can come only from the altered keys. The save tests then compare the resulting section
 * or the whole serialized file.
 */
#include "service/settings_form.h"

#include "base/ini.h"
#include "fakes/fixture_files.h"
#include "fakes/temp_folder.h"
#include "i18n/text_lookup.h"

#include <gtest/gtest.h>

using service::SettingList;

namespace {

std::string fixture(const std::string& name) { return fakes::fixture_bytes("service/" + name); }

// Captures the language by value, since the lookup may be called after the argument is gone, such
// as a temporary string made from a const char*.
i18n::TextLookup texts_of(const std::string& language) {
  return [language](std::string_view key, std::span<const i18n::TextArg> args) {
    return i18n::lookup_text(language, key, args).text;
  };
}

// A form as the operator leaves it when every check passes, in custom mode.
SettingList valid_form() {
  // photobooth_admin_pin and the switches are not given, so the list holds an empty text and
  // "False" for them; an empty admin PIN does not block saving. The threshold "0" is the lowest
  // accepted value.
  return service::build_updated_config({.entries = {{"server_url", "https://status.example.net/r.php"},
                                                    {"api_key", "key"},
                                                    {"admin_backend_url", "https://admin.example.net/"},
                                                    {"photobooth_path", "C:\\Velisto\\Velisto.exe"},
                                                    {"remote_support_path", "C:\\TeamViewer.exe"},
                                                    {"contact_phone", "+49 30 1"},
                                                    {"contact_whatsapp", "+49 170 1"},
                                                    {"contact_email", "help@example.net"},
                                                    {"upload_test_url", "https://speed.example.net/up"},
                                                    {"report_interval_seconds", "30"},
                                                    {"material_warning_threshold", "0"}},
                                        .server_mode = "custom",
                                        .service_pin = "1234"});
}

// Changes its own copy in place, so the key order stays as built. A key that settings lacks is
// skipped silently: a misspelled key in a case would leave the form valid and test nothing.
SettingList with(SettingList settings, const SettingList& changes) {
  for (const auto& [key, value] : changes) {
    for (auto& [k, v] : settings) {
      if (k == key) v = value;
    }
  }
  return settings;
}

// A stored server_mode counts only when it is exactly "velisto" or "custom", and then wins over
// the server fields. Otherwise text in server_url or api_key means "custom": "Velisto" with
// api_key "k" gives "custom" through the key, not through the stored mode.
TEST(SettingsFormTest, InitialServerModeFollowsTheStoredModeOrTheServerFields) {
  struct Case {
    SettingList stored;
    std::string mode;
  };
  const Case cases[] = {
      {{}, "velisto"},
      {{{"server_url", ""}, {"api_key", ""}}, "velisto"},
      {{{"api_key", "k"}}, "custom"},
      {{{"server_url", " "}}, "custom"}, // blanks count as text
      {{{"server_mode", "custom"}}, "custom"},
      {{{"server_mode", "velisto"}, {"server_url", "https://x"}}, "velisto"},
      // Another case or any other text counts as not stored.
      {{{"server_mode", "Velisto"}, {"api_key", "k"}}, "custom"},
      {{{"server_mode", "custom "}}, "velisto"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(service::initial_server_mode(c.stored), c.mode) << ::testing::PrintToString(c.stored);
  }
}

// Neither function trims, so " true" is off and " 1234" is refused. The twelve digits show that
// four is a minimum, not the exact length.
TEST(SettingsFormTest, OnlyTrueInAnyCaseTurnsASwitchOnAndPinsNeedFourDigits) {
  for (const char* on : {"true", "True", "TRUE", "tRuE"}) EXPECT_TRUE(service::switch_is_on(on)) << on;
  for (const char* off : {"1", "yes", "on", "", " true", "False"}) EXPECT_FALSE(service::switch_is_on(off)) << off;

  for (const char* pin : {"1234", "0007", "123456789012"}) EXPECT_TRUE(service::is_acceptable_service_pin(pin)) << pin;
  // The last entry holds full-width digits, each three bytes long in UTF-8. A check of the length
  // alone would accept them; the digits must be ASCII.
  for (const char* pin : {"", "123", "12a4", " 1234", "１２３４"}) {
    EXPECT_FALSE(service::is_acceptable_service_pin(pin)) << pin;
  }
}

TEST(SettingsFormTest, UpdatedConfigHoldsTheEighteenKeysInOrderTrimmedExceptThePin) {
  // Entries are matched by key, not by position: contact_email is given first and comes out ninth.
  // Trimming also removes the no-break space U+00A0, and an empty server_mode becomes "custom".
  const SettingList updated = service::build_updated_config(
      {.entries = {{"contact_email", " \u00a0help@example.net\t"}, {"report_interval_seconds", " +30 "}},
       .server_mode = "",
       .service_pin = " 12345 ",
       .switches = {{"start_fullscreen", true}, {"auto_update_check", false}, {"auto_lower_quorvel", true}}});
  // Comparing whole lists fixes the keys, their order and the empty text for fields not given. The
  // PIN keeps its blanks, "+30" is not rewritten as 30, and a switch that is not passed,
  // auto_captive_portal_check, is "False".
  EXPECT_EQ(updated, (SettingList{{"server_url", ""},
                                  {"api_key", ""},
                                  {"admin_backend_url", ""},
                                  {"photobooth_admin_pin", ""},
                                  {"photobooth_path", ""},
                                  {"remote_support_path", ""},
                                  {"contact_phone", ""},
                                  {"contact_whatsapp", ""},
                                  {"contact_email", "help@example.net"},
                                  {"upload_test_url", ""},
                                  {"report_interval_seconds", "+30"},
                                  {"material_warning_threshold", ""},
                                  {"server_mode", "custom"},
                                  {"service_pin", " 12345 "},
                                  {"start_fullscreen", "True"},
                                  {"auto_lower_quorvel", "True"},
                                  {"auto_captive_portal_check", "False"},
                                  {"auto_update_check", "False"}}));
}

TEST(SettingsFormTest, RefusesTheFirstFailingCheckWithItsText) {
  struct Case {
    // Selects only the field label within the message; the sentence around it is German for both
    // languages.
    const char* language;
    SettingList changes;
    std::optional<std::string> refusal;
  };
  // The rows also fix the order of the checks: with server_url and api_key both empty, the first
  // is named. The first row changes nothing and proves that valid_form passes, on which the other
  // rows rest.
  const Case cases[] = {
      {"en", {}, std::nullopt},
      // Portal mode needs no own-server fields.
      {"en",
       {{"server_mode", "velisto"}, {"server_url", ""}, {"api_key", ""}, {"admin_backend_url", ""}},
       std::nullopt},
      {"en", {{"server_url", ""}, {"api_key", ""}}, "Feld 'Status-Update URL:' darf nicht leer sein."},
      {"en", {{"api_key", ""}}, "Feld 'API Key:' darf nicht leer sein."},
      {"de", {{"api_key", ""}}, "Feld 'API Schlüssel:' darf nicht leer sein."},
      {"en", {{"service_pin", ""}}, "Feld 'Service PIN:' darf nicht leer sein."},
      // No label key for the upload address: the key names it in every language.
      {"de", {{"upload_test_url", ""}}, "Feld 'upload_test_url' darf nicht leer sein."},
      {"en", {{"report_interval_seconds", ""}}, "Feld 'Report Interval (Seconds):' darf nicht leer sein."},
      {"en", {{"report_interval_seconds", "0"}}, "Report Interval (Seconds): muss eine positive ganze Zahl sein."},
      {"en", {{"report_interval_seconds", "-5"}}, "Report Interval (Seconds): muss eine positive ganze Zahl sein."},
      {"en", {{"report_interval_seconds", "2.5"}}, "Report Interval (Seconds): muss eine positive ganze Zahl sein."},
      {"en", {{"report_interval_seconds", "abc"}}, "Report Interval (Seconds): muss eine positive ganze Zahl sein."},
      {"en", {{"report_interval_seconds", "+30"}}, std::nullopt},
      {"en", {{"report_interval_seconds", "030"}}, std::nullopt},
      {"en",
       {{"material_warning_threshold", "-1"}},
       "Prints until material warning: muss eine nicht-negative ganze Zahl sein (0 für deaktiviert)."},
      {"en",
       {{"material_warning_threshold", "x"}},
       "Prints until material warning: muss eine nicht-negative ganze Zahl sein (0 für deaktiviert)."},
      // Both numbers wrong: only the interval's text.
      {"en",
       {{"report_interval_seconds", "x"}, {"material_warning_threshold", "x"}},
       "Report Interval (Seconds): muss eine positive ganze Zahl sein."},
      // A pasted line break would split the setting in the file.
      {"en",
       {{"contact_email", "a@example.net\nb@example.net"}},
       "Feld 'E-Mail Address:' darf keine Zeilenumbrüche oder Steuerzeichen enthalten."},
      {"en",
       {{"photobooth_admin_pin", "12\t34"}},
       "Feld 'Velisto Admin PIN:' darf keine Zeilenumbrüche oder Steuerzeichen enthalten."},
  };
  for (const Case& c : cases) {
    // The changes go into the finished list, after build_updated_config has trimmed it, so the
    // check sees each value exactly as the row spells it.
    EXPECT_EQ(service::settings_save_refusal(with(valid_form(), c.changes), texts_of(c.language)), c.refusal)
        << c.language << " " << ::testing::PrintToString(c.changes);
  }
}

TEST(SettingsFormTest, SaveChangesTheFormKeysAndKeepsEveryOtherKeyOfTheFile) {
  base::IniDocument document = base::IniDocument::parse(fixture("agent_config_before_save.ini"));
  SettingList updated = service::build_updated_config(
      {.entries = {{"server_url", "https://status.example.net/receiver.php"},
                   {"api_key", " new-key "},
                   {"admin_backend_url", "https://admin.example.net/"},
                   {"photobooth_admin_pin", "2468"},
                   {"photobooth_path", "C:\\Program Files\\Velisto\\Velisto.exe"},
                   {"remote_support_path", "C:\\Program Files\\TeamViewer\\TeamViewer.exe"},
                   {"contact_phone", "+49 30 1234567"},
                   {"contact_whatsapp", "+49 170 1234567"},
                   {"contact_email", "support@example.net"},
                   {"upload_test_url", "https://speed.example.net/upload"},
                   {"report_interval_seconds", "+45"},
                   {"material_warning_threshold", "250"}},
       .server_mode = "velisto",
       .service_pin = "0007",
       .switches = {{"start_fullscreen", true},
                    {"auto_lower_quorvel", true},
                    {"auto_captive_portal_check", false},
                    {"auto_update_check", true}}});
  // ensure gives access to the document's own section, so the save shows up in the text serialized
  // below. Comparing the full text also catches lost or moved foreign keys.
  service::apply_settings_save(document.ensure("settings"), updated);
  EXPECT_EQ(document.serialize("\n"), fixture("agent_config_after_save.ini"));
}

TEST(SettingsFormTest, SaveIntoAnEmptySectionSeedsTheBaselinesAfterTheFormKeys) {
  base::IniSection settings{"settings", {{"last_material_warning_check_print_count", "17"}}};
  service::apply_settings_save(settings, valid_form());
  // The 20 entries are the counter already present, the eighteen form keys and
  // last_reset_eventlog_print_count. ASSERT stops on a wrong count, because the next lines index
  // into the entries.
  ASSERT_EQ(settings.size(), 20u);
  EXPECT_EQ(settings.entries()[0],
            (std::pair<std::string, std::string>{"last_material_warning_check_print_count", "17"}));
  EXPECT_EQ(settings.entries().back(), (std::pair<std::string, std::string>{"last_reset_eventlog_print_count", "0"}));
  EXPECT_FALSE(settings.contains("hardware_code"));
}

TEST(SettingsFormTest, ValuesWithIniCharactersReadBackWhole) {
  // These characters have a meaning in INI files: brackets enclose a section name, "=" and ":" end
  // a key, ";" and "#" can start a comment. None may cut the value.
  const SettingList tricky = with(valid_form(), {{"contact_email", "[support]=50% ; #1"},
                                                 {"api_key", "a=b:c%d"},
                                                 {"photobooth_path", "[C:\\x]"},
                                                 {"upload_test_url", "https://x.example/?a=1&b=%20"}});
  ASSERT_EQ(service::settings_save_refusal(tricky, texts_of("en")), std::nullopt);
  base::IniDocument document;
  service::apply_settings_save(document.ensure("settings"), tricky);
  // Uses CR LF, unlike the fixture test: a carriage return left on a value by the parser would
  // fail the comparison below.
  const base::IniDocument read_back = base::IniDocument::parse(document.serialize("\r\n"));
  // Stops before the loop would dereference a null section.
  ASSERT_NE(read_back.find("settings"), nullptr);
  for (const auto& [key, value] : tricky) EXPECT_EQ(read_back.find("settings")->get(key), value) << key;
}

TEST(SettingsFormTest, DialogSizeKeepsItsBounds) {
  struct Case {
    int screen_width, screen_height, width, height;
  };
  // The expected sizes fit the screen less 80 on each axis, with the width held within 640 to 950
  // and the height within 480 to 1050. For 800x480 that gives a width of 720, while the height of
  // 400 is raised to 480.
  for (const Case& c : {Case{1920, 1080, 950, 1000}, Case{1366, 768, 950, 688}, Case{1280, 800, 950, 720},
                        Case{800, 480, 720, 480}, Case{640, 480, 640, 480}, Case{2560, 1440, 950, 1050}}) {
    EXPECT_EQ(service::settings_dialog_size(c.screen_width, c.screen_height), std::make_pair(c.width, c.height))
        << c.screen_width << "x" << c.screen_height;
  }
}

TEST(SettingsFormTest, PickerOpensInThePathsFolderWhenItExists) {
  fakes::TempFolder temp{"quorvel-settings-form"};
  const std::string folder = temp.path().string();
  // Only the folder has to exist; the test creates no Velisto.exe in it.
  EXPECT_EQ(service::settings_picker_initial_dir(folder + "/Velisto.exe", "/work"), folder);
  // A missing folder leads to the fallback, not to its nearest existing parent.
  EXPECT_EQ(service::settings_picker_initial_dir(folder + "/missing/Velisto.exe", "/work"), "/work");
  EXPECT_EQ(service::settings_picker_initial_dir("", "/work"), "/work");
  EXPECT_EQ(service::settings_picker_initial_dir("Velisto.exe", "/work"), "/work");
}

} // namespace
