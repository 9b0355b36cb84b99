// The translation table as built into the program: its languages, sizes, missing keys, key order and the
// per-key rules every translation must keep (fields, leading icon, line breaks).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "i18n/text_lookup.h"
#include "i18n/translations.h"

namespace {

using i18n::LANGUAGES;
using i18n::TextTable;
using i18n::TextValue;

// Finds the table for a language code. An unknown code is recorded as a failure and answered with
// an empty table, so callers can go on without a null check. That table is static because a
// reference to it is returned.
const TextTable& table(std::string_view code) {
  const TextTable* found = LANGUAGES().find(code);
  EXPECT_NE(found, nullptr) << code;
  static const TextTable empty;
  return found != nullptr ? *found : empty;
}

// Turns a single text into a list of one, so that the rules below can run the same loop over both
// kinds of value.
std::vector<std::string> texts_of(const TextValue& value) {
  return value.is_list ? value.items : std::vector<std::string>{value.text};
}

// The fields in order, e.g. {"{}", "{:.2f}"}; an unmatched brace shows up as a field of its own.
std::vector<std::string> fields_of(const std::string& text) {
  std::vector<std::string> fields;
  for (std::size_t open = text.find_first_of("{}"); open != std::string::npos;
       open = text.find_first_of("{}", open + 1)) {
    // A closing brace met first has no opening one, and an opening brace may lack its end; both
    // give npos and are recorded alone. For "a {} b}" the search stops at 2, records "{}", goes on
    // from 4 and records the stray "}" at 6.
    const std::size_t close = text[open] == '{' ? text.find('}', open) : std::string::npos;
    if (close == std::string::npos) {
      fields.push_back(text.substr(open, 1));
      continue;
    }
    fields.push_back(text.substr(open, close - open + 1));
    // Continues behind the closing brace, which would otherwise be found next and recorded as
    // unmatched.
    open = close;
  }
  return fields;
}

// The runs of line breaks in order, e.g. {1, 2} for "a\nb\n\nc".
std::vector<std::size_t> line_break_runs(const std::string& text) {
  std::vector<std::size_t> runs;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '\n') {
      ++i;
      continue;
    }
    const std::size_t end = text.find_first_not_of('\n', i);
    // A run that reaches the end of the text has no character after it, so the size serves as its
    // end. For "a\n\n" the run starts at 1, stops at 3 and counts 2.
    const std::size_t stop = end == std::string::npos ? text.size() : end;
    runs.push_back(stop - i);
    i = stop;
  }
  return runs;
}

// The eight keys that French, Italian, Dutch and Polish do not translate. Adding one of them to a
// table means changing the expected sizes and missing keys below as well.
const std::set<std::string> UPDATE_KEYS = {
    "btn_check_updates",           "label_auto_update_check",       "update_available_title",
    "update_available_message",    "update_check_up_to_date_title", "update_check_up_to_date_message",
    "update_check_failed_message", "update_check_running",
};
// Three more keys that only Dutch lacks.
const std::set<std::string> SESSION_RESET_KEYS = {
    "reset_session_counter_confirm_title",
    "reset_session_counter_confirm_msg",
    "reset_session_counter_success_msg",
};

TEST(TranslationsTest, LanguagesInOrderWithTheirSizesAndDisplayNames) {
  // The sizes follow from the missing keys: 259 in English, less the 8 update keys gives 251, and
  // less the 3 session reset keys as well gives 248 for Dutch.
  const std::vector<std::pair<std::string, std::size_t>> expected = {{"de", 259}, {"en", 259}, {"fr", 251},
                                                                     {"it", 251}, {"nl", 248}, {"pl", 251}};
  // Has to stop the test on a mismatch, since the loop uses its counter as an index into the
  // expected list and the display names.
  ASSERT_EQ(LANGUAGES().size(), expected.size());
  std::size_t i = 0;
  for (const auto& [code, language_table] : LANGUAGES()) {
    EXPECT_EQ(code, expected[i].first);
    EXPECT_EQ(language_table.size(), expected[i].second) << code;
    // The display names are a separate list that must follow the order of the tables.
    EXPECT_EQ(i18n::LANGUAGE_DISPLAY_NAMES[i].first, code);
    ++i;
  }
  EXPECT_EQ(i18n::LANGUAGE_DISPLAY_NAMES[2].second, "Français");
  EXPECT_EQ(i18n::DEFAULT_LANGUAGE, "en");
  EXPECT_EQ(i18n::AUTO_LANGUAGE_VALUE, "auto");
}

TEST(TranslationsTest, LanguagesLackExactlyTheUpdateAndSessionResetKeys) {
  std::set<std::string> update_and_session = UPDATE_KEYS;
  update_and_session.insert(SESSION_RESET_KEYS.begin(), SESSION_RESET_KEYS.end());
  // English is the yardstick and has no entry of its own. Each other table is compared both ways:
  // the keys it lacks must match exactly, and it may hold none that English does not have.
  const std::vector<std::pair<std::string, std::set<std::string>>> expected = {
      {"de", {}}, {"fr", UPDATE_KEYS}, {"it", UPDATE_KEYS}, {"nl", update_and_session}, {"pl", UPDATE_KEYS}};
  for (const auto& [code, missing] : expected) {
    std::set<std::string> actual;
    for (const auto& [key, value] : table("en")) {
      if (!table(code).contains(key)) {
        actual.insert(key);
      }
    }
    EXPECT_EQ(actual, missing) << code;
    for (const auto& [key, value] : table(code)) {
      EXPECT_TRUE(table("en").contains(key)) << code << " has a key English lacks: " << key;
    }
  }
}

TEST(TranslationsTest, EveryTableListsItsKeysInTheEnglishOrder) {
  for (const auto& [code, language_table] : LANGUAGES()) {
    // The expected order is the English one reduced to the keys this table has, so an untranslated
    // key does not shift the rest. A key unknown to English would make the table's own list longer
    // and fail too.
    std::vector<std::string> english_order;
    for (const auto& [key, value] : table("en")) {
      if (language_table.contains(key)) {
        english_order.push_back(key);
      }
    }
    std::vector<std::string> own_order;
    for (const auto& [key, value] : language_table) {
      own_order.push_back(key);
    }
    EXPECT_EQ(own_order, english_order) << code;
  }
}

TEST(TranslationsTest, EnglishKeysFallIntoTheKnownPrefixGroups) {
  // The groups add up to 222 keys, and with the 37 others to the 259 of the English table. No
  // prefix is the beginning of another, so a key is counted in one group at most.
  const std::vector<std::pair<std::string, std::size_t>> groups = {
      {"label_", 29},      {"btn_", 27},    {"wifi_", 24},    {"config_", 18}, {"captive_", 12}, {"event_", 10},
      {"photobooth_", 10}, {"reset_", 8},   {"internet_", 8}, {"status_", 7},  {"keyboard_", 7}, {"material_", 7},
      {"pin_", 6},         {"confirm_", 6}, {"update_", 6},   {"logo_", 6},    {"online_", 5},   {"mode_", 5},
      {"menu_", 4},        {"ask_", 4},     {"network_", 4},  {"delete_", 3},  {"hot_", 3},      {"service_", 3}};
  std::size_t other = 0;
  std::vector<std::size_t> counts(groups.size(), 0);
  for (const auto& [key, value] : table("en")) {
    bool grouped = false;
    for (std::size_t i = 0; i < groups.size(); ++i) {
      if (key.starts_with(groups[i].first)) {
        ++counts[i];
        grouped = true;
      }
    }
    // A key with a new prefix lands here, so it changes this number and leaves the group counts
    // alone.
    other += grouped ? 0 : 1;
  }
  for (std::size_t i = 0; i < groups.size(); ++i) {
    EXPECT_EQ(counts[i], groups[i].second) << groups[i].first;
  }
  EXPECT_EQ(other, 37u);
}

// Every translation keeps the English text's fields (number, order, form), its leading icon run and the
// places of its single and double line breaks; only the one list key holds a list, of five numbered steps.
TEST(TranslationsTest, TranslationsKeepFieldsIconAndLineBreaksOfEnglish) {
  for (const auto& [key, english] : table("en")) {
    EXPECT_EQ(english.is_list, key == "wifi_connect_instructions_points") << key;
    const std::vector<std::string> english_texts = texts_of(english);
    for (const auto& [code, language_table] : LANGUAGES()) {
      const TextValue* value = language_table.find(key);
      // An untranslated key is no failure in this test; which keys may be absent is checked
      // separately.
      if (value == nullptr) {
        continue;
      }
      const std::vector<std::string> texts = texts_of(*value);
      // The English items are read with the same index below, so a different number of items must
      // end the test here.
      ASSERT_EQ(texts.size(), english_texts.size()) << code << " " << key;
      for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::string where = code + " " + key;
        // Arguments are filled in by position, so a translation that swaps {} and {:.2f} would put
        // values into the wrong fields or throw.
        EXPECT_EQ(fields_of(texts[i]), fields_of(english_texts[i])) << where;
        EXPECT_EQ(i18n::leading_icon(texts[i]), i18n::leading_icon(english_texts[i])) << where;
        EXPECT_EQ(line_break_runs(texts[i]), line_break_runs(english_texts[i])) << where;
        // A backslash in a stored text means that an escape such as \n was kept as two characters
        // and would be shown to the user.
        EXPECT_EQ(texts[i].find('\\'), std::string::npos) << where;
        if (value->is_list) {
          // The index counts from 0 and the steps from 1, so item 0 must begin with "1. ".
          EXPECT_TRUE(texts[i].starts_with(std::to_string(i + 1) + ". ")) << where;
        }
      }
      if (value->is_list) {
        EXPECT_EQ(texts.size(), 5u) << code;
      }
    }
  }
}

TEST(TranslationsTest, ProductNamesAndWindowTitles) {
  const std::vector<std::pair<std::string, std::string>> titles = {
      {"de", "Fotobox Quorvel"},    {"en", "Photobooth Quorvel"}, {"fr", "Photobooth Quorvel"},
      {"it", "Photobooth Quorvel"}, {"nl", "Photobooth Quorvel"}, {"pl", "Quorvel fotobudki"}};
  for (const auto& [code, title] : titles) {
    // The result of find() is used directly, so the keys named in this test have to exist in every
    // table.
    EXPECT_EQ(table(code).find("window_title")->text, title) << code;
    for (const char* key :
         {"config_dir_missing", "server_mode_velisto", "hardware_code_hint", "label_photobooth_admin_pin"}) {
      // Only the name is searched for, because the words around it differ from language to
      // language.
      EXPECT_NE(table(code).find(key)->text.find("Velisto"), std::string::npos) << code << " " << key;
    }
    EXPECT_NE(table(code).find("label_auto_lower_quorvel")->text.find("Quorvel"), std::string::npos) << code;
  }
}

// Reads the tables directly, before the lookup removes variation selectors and sets thin spaces. A
// table cleaned up by hand would still pass the lookup tests but fail here.
TEST(TranslationsTest, StoredTextsKeepTheirVariationSelectorsAndSpaces) {
  EXPECT_EQ(table("en").find("status_no_config")->text,
            "\u26A0\uFE0F Please configure first! Open 'Service Menu' -> 'Edit Configuration'.");
  EXPECT_EQ(table("de").find("status_no_config")->text, "\u26A0\uFE0F Bitte zuerst konfigurieren!");
  // The same symbol is stored without a selector here and with one in the next text; both forms
  // are kept as they are.
  EXPECT_EQ(table("en").find("btn_pc_shutdown")->text, "\U0001F5A5 Shut Down PC");
  EXPECT_EQ(table("en").find("service_group_system")->text, "\U0001F5A5\uFE0F System Tools");
  // The text begins with its own separating blank, which must not be trimmed.
  EXPECT_EQ(table("pl").find("files_deleted_part2")->text.front(), ' ');
  EXPECT_EQ(table("en").find("wifi_connect_instructions_points")->items.back(),
            "5. After successfully establishing the connection, you can close the Wi-i settings.");
  EXPECT_EQ(table("fr").find("pin_pad_ok")->text, "D'ACCORD");
}

} // namespace
