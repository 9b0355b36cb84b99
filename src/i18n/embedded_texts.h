// The translation tables as compiled into the program: plain constant data that a build-time tool generates
// from src/i18n/texts/<code>.json. Only translations.cpp reads it; everyone else uses i18n/translations.h.
#pragma once

#include <span>
#include <string_view>

namespace i18n::embedded {

/// One key of one language: a text, or (is_list) a list of texts.
struct RawEntry {
  std::string_view key;
  std::string_view text;
  std::span<const std::string_view> items;
  bool is_list;
};

/// One language's entries in the order of its file.
struct RawLanguage {
  std::string_view code;
  std::span<const RawEntry> entries;
};

/// Returns the languages in build order (defined in the generated source). Constant data; any thread.
std::span<const RawLanguage> raw_languages();

} // namespace i18n::embedded
