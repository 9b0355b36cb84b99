#include "i18n/translations.h"

#include "i18n/embedded_texts.h"

namespace i18n {
namespace {

TextTable build_table(const embedded::RawLanguage& language) {
  TextTable table;
  for (const auto& entry : language.entries) {
    if (entry.is_list) {
      table.insert(std::string(entry.key),
                   TextValue::of_list(std::vector<std::string>(entry.items.begin(), entry.items.end())));
    } else {
      table.insert(std::string(entry.key), TextValue::of_text(std::string(entry.text)));
    }
  }
  return table;
}

LanguageTables build_languages() {
  LanguageTables languages;
  for (const auto& language : embedded::raw_languages()) {
    languages.insert(std::string(language.code), build_table(language));
  }
  // Every language the dialog offers has a table, so a lookup never needs to tell "offered but empty" apart.
  for (const auto& [code, name] : LANGUAGE_DISPLAY_NAMES) {
    languages.insert(std::string(code), TextTable{});
  }
  return languages;
}

} // namespace

const LanguageTables& LANGUAGES() {
  // Never destroyed: workers that are still running when the process ends may be looking a text up.
  static const LanguageTables& languages = *new LanguageTables(build_languages());
  return languages;
}

} // namespace i18n
