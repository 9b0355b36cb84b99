// The translation table of the six user-interface languages, the languages' own names, and the two language
// constants. Everything here is built once on first use and never changes afterwards.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace i18n {

/// The value of one translation key: a text, or for a list-valued key a list of texts. Thread rule: a plain value.
struct TextValue {
  std::string text;
  std::vector<std::string> items;
  bool is_list = false;

  static TextValue of_text(std::string text) { return {std::move(text), {}, false}; }
  static TextValue of_list(std::vector<std::string> items) { return {{}, std::move(items), true}; }
  bool operator==(const TextValue&) const = default;
};

/// A map that keeps its keys in insertion order.
/// Thread rule: not synchronised; the tables of this file are filled before anyone sees them and only read later.
template <typename Value>
class OrderedMap {
public:
  using Entry = std::pair<std::string, Value>;

  /// Appends key with value. A key already present keeps its place and value, and false is returned.
  bool insert(std::string key, Value value) {
    if (index_.contains(key)) {
      return false;
    }
    index_.emplace(key, entries_.size());
    entries_.emplace_back(std::move(key), std::move(value));
    return true;
  }

  /// Returns the value of key, or nullptr when the map has no such key.
  const Value* find(std::string_view key) const {
    const auto found = index_.find(key);
    return found == index_.end() ? nullptr : &entries_[found->second].second;
  }

  bool contains(std::string_view key) const { return find(key) != nullptr; }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  typename std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
  typename std::vector<Entry>::const_iterator end() const { return entries_.end(); }

private:
  std::vector<Entry> entries_;
  std::map<std::string, std::size_t, std::less<>> index_;
};

/// One language's table: translation key to value, in the English table's key order.
using TextTable = OrderedMap<TextValue>;
/// Language code to that language's table.
using LanguageTables = OrderedMap<TextTable>;

/// Returns the translation table: "de", "en", "fr", "it", "nl", "pl" in this order, then an empty table for
/// every code of LANGUAGE_DISPLAY_NAMES that has none. Built on first use; immutable, so any thread may read it.
const LanguageTables& LANGUAGES();

/// Language code to the language's own name, in the order of the language dialog's buttons.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 6> LANGUAGE_DISPLAY_NAMES = {{
    {"de", "Deutsch"},
    {"en", "English"},
    {"fr", "Français"},
    {"it", "Italiano"},
    {"nl", "Nederlands"},
    {"pl", "Polski"},
}};

/// The fall-back language of the text lookup and of the language detection.
inline constexpr std::string_view DEFAULT_LANGUAGE = "en";

/// The value of the setting `language` that asks for detection from the operating system.
inline constexpr std::string_view AUTO_LANGUAGE_VALUE = "auto";

} // namespace i18n
