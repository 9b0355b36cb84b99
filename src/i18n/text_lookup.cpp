/*
 * Turns a translation key into finished text. lookup_text picks the entry, then sends each pattern
 * through format_text and the icon spacing; english_text takes a shorter path without the spacing,
 * and joined_text flattens lists. format_text scans the pattern before fmt sees it, because the
 * type of each argument must be settled when it is stored. Fill errors leave as TextFormatError,
 * so callers need not know fmt's exceptions.
 */
#include "i18n/text_lookup.h"

#include <cstddef>
#include <cstring>
#include <vector>

#include <fmt/args.h>
#include <fmt/format.h>

namespace i18n {
namespace {

// For each argument, whether a field writes it as a floating-point number ("{:.2f}"). Such a field takes an
// integer argument as well, which fmt itself refuses, so those arguments are handed over as doubles.
std::vector<bool> arguments_needing_floating_point(std::string_view pattern, std::size_t argument_count) {
  std::vector<bool> needs(argument_count, false);
  // Follows fmt's automatic numbering: in "{} {:.2f}" the fields take arguments 0 and 1, so only
  // the second is flagged.
  std::size_t next_automatic = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '{') {
      continue;
    }
    // Both braces are skipped, or the second would be taken for the start of a field and shift the
    // numbering.
    if (i + 1 < pattern.size() && pattern[i + 1] == '{') {
      ++i; // an escaped brace
      continue;
    }
    const std::size_t close = pattern.find('}', i);
    if (close == std::string_view::npos) {
      break; // malformed; fmt reports it
    }
    const std::string_view field = pattern.substr(i + 1, close - i - 1);
    const std::size_t colon = field.find(':');
    // Without a colon, substr receives npos and the whole field is the id.
    const std::string_view id = field.substr(0, colon);
    const std::string_view format_spec = colon == std::string_view::npos ? std::string_view{} : field.substr(colon + 1);
    std::size_t index = 0;
    if (id.empty()) {
      index = next_automatic++;
    } else if (id.find_first_not_of("0123456789") == std::string_view::npos) {
      index = static_cast<std::size_t>(std::stoul(std::string(id)));
    } else {
      index = argument_count; // a named field; fmt reports it
    }
    // The emptiness test must precede back(), which is undefined on an empty view. For "{0:.2f}"
    // the spec is ".2f" and its last character 'f' flags argument 0. An index beyond the arguments
    // is left for fmt to report.
    if (index < argument_count && !format_spec.empty() && std::strchr("fFeEgGaA", format_spec.back()) != nullptr) {
      needs[index] = true;
    }
    i = close;
  }
  return needs;
}

} // namespace

std::string format_text(std::string_view pattern, std::span<const TextArg> args) {
  const std::vector<bool> floating = arguments_needing_floating_point(pattern, args.size());
  fmt::dynamic_format_arg_store<fmt::format_context> store;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::visit(
        [&](const auto& value) {
          using Type = std::decay_t<decltype(value)>;
          if constexpr (std::is_same_v<Type, std::string>) {
            // A view is enough, as args outlives the vformat call below; the store would copy a
            // std::string.
            store.push_back(std::string_view(value));
          } else if constexpr (std::is_integral_v<Type>) {
            // The integer 3 for "{:.2f}" is stored as 3.0 and written "3.00". The flag belongs to
            // the argument, so other fields using it get the double as well.
            if (floating[i]) {
              store.push_back(static_cast<double>(value));
            } else {
              store.push_back(value);
            }
          } else {
            store.push_back(value);
          }
        },
        args[i].value());
  }
  try {
    return fmt::vformat(fmt::string_view(pattern.data(), pattern.size()), store);
  } catch (const fmt::format_error& error) {
    throw TextFormatError(error.what());
  }
}

TextValue lookup_text(std::string_view language_code, std::string_view key, std::span<const TextArg> args) {
  const LanguageTables& languages = LANGUAGES();
  // May be null when the default language has no table, hence the null checks further down.
  const TextTable* english = languages.find(DEFAULT_LANGUAGE);
  const TextTable* table = languages.find(language_code);
  if (table == nullptr) {
    table = english;
  }
  const TextValue* value = table != nullptr ? table->find(key) : nullptr;
  // Reached when the chosen table lacks the key; if that table was already English, the search
  // simply misses again.
  if (value == nullptr && english != nullptr) {
    value = english->find(key);
  }
  try {
    if (value == nullptr) {
      // The key itself becomes the pattern, so braces in it count as fields.
      return TextValue::of_text(_normalize_icon_spacing(format_text(key, args)));
    }
    if (value->is_list) {
      std::vector<std::string> items;
      items.reserve(value->items.size());
      for (const auto& item : value->items) {
        // Each item gets the full arguments and starts counting anew: "A {}" and "B {}" with one
        // argument x give "A x" and "B x".
        items.push_back(_normalize_icon_spacing(format_text(item, args)));
      }
      return TextValue::of_list(std::move(items));
    }
    return TextValue::of_text(_normalize_icon_spacing(format_text(value->text, args)));
  } catch (const TextFormatError& error) {
    // Adds the key and the requested code, even if the text came from English.
    throw TextFormatError(fmt::format("cannot fill the text of '{}' ({}): {}", key, language_code, error.what()));
  }
}

std::string joined_text(const TextValue& value) {
  if (!value.is_list) {
    return value.text;
  }
  std::string joined;
  for (const auto& item : value.items) {
    // The break goes between items, not after the last: "a" and "b" give "a\nb", and an empty list
    // gives an empty text.
    if (!joined.empty()) {
      joined += "\n";
    }
    joined += item;
  }
  return joined;
}

// Errors from format_text pass through as they are, without the key that lookup_text would add.
std::string english_text(std::string_view key, std::span<const TextArg> args) {
  const TextTable* english = LANGUAGES().find(DEFAULT_LANGUAGE);
  const TextValue* value = english != nullptr ? english->find(key) : nullptr;
  if (value == nullptr) {
    return format_text(key, args);
  }
  if (!value->is_list) {
    return format_text(value->text, args);
  }
  TextValue formatted = TextValue::of_list({});
  for (const auto& item : value->items) {
    formatted.items.push_back(format_text(item, args));
  }
  return joined_text(formatted);
}

} // namespace i18n
