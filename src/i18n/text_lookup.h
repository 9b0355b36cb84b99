// The text lookup by translation key: the language's table, then English, then the key itself; positional
// fields filled from the arguments; the spacing after a leading icon evened out. Every function here only
// reads constant data, so all of them may run on any thread at the same time. TextLookup is the one form in
// which a lookup is handed to dialogs and logic functions.
#pragma once

#include <concepts>
#include <functional>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "i18n/translations.h"

namespace i18n {

/// One argument for the positional fields of a text. `{}` writes a text unchanged, an integer in decimal and a
/// floating-point number in its shortest exact form; `{:.2f}` writes a number (integers too) with two decimals.
/// Thread rule: a plain value; copies may be used anywhere.
class TextArg {
public:
  using Value = std::variant<std::string, long long, unsigned long long, double>;

  TextArg(std::string text) : value_(std::move(text)) {}
  TextArg(std::string_view text) : value_(std::string(text)) {}
  TextArg(const char* text) : value_(std::string(text)) {}
  template <std::signed_integral Number>
  TextArg(Number number) : value_(static_cast<long long>(number)) {}
  template <std::unsigned_integral Number>
  requires(!std::same_as<Number, bool>) TextArg(Number number) : value_(static_cast<unsigned long long>(number)) {}
  TextArg(double number) : value_(number) {}
  TextArg(bool) = delete; // a flag has no agreed text form; pass a text instead

  const Value& value() const { return value_; }

private:
  Value value_;
};

/// The failure of filling a text's fields: fewer arguments than fields, or an argument that a field cannot
/// write (a text for `{:.2f}`). No partial text is ever returned instead. Thread rule: a plain value.
class TextFormatError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

/// Fills the fields `{}` and `{:.2f}` of pattern from args in order; surplus arguments are ignored.
/// Throws TextFormatError as described there.
std::string format_text(std::string_view pattern, std::span<const TextArg> args = {});

/// Looks key up for language_code and formats it with args (get_string of the application object, which holds
/// the current language and passes it in). The table is that of language_code, or the English one when the
/// code has no table; a key missing there is answered from English, and a key that English lacks too is
/// answered with the key itself. Formatting and icon spacing are applied in every case, item by item for a
/// list value. Throws TextFormatError when the text's fields cannot be filled from args.
TextValue lookup_text(std::string_view language_code, std::string_view key, std::span<const TextArg> args = {});
inline TextValue lookup_text(std::string_view language_code, std::string_view key,
                             std::initializer_list<TextArg> args) {
  return lookup_text(language_code, key, std::span<const TextArg>(args.begin(), args.size()));
}

/// Returns the text of value as one text: its text, or the items of a list text one per line.
std::string joined_text(const TextValue& value);

/// The text of key in the English table (DEFAULT_LANGUAGE), or the key itself when that table lacks it, with
/// its fields filled from args; a list text item by item, one per line. Unlike lookup_text it applies no icon
/// spacing. The answer of a TextLookup that was given no function. Throws TextFormatError as format_text does.
std::string english_text(std::string_view key, std::span<const TextArg> args = {});

class TextLookup;

/// A function that a TextLookup can hold: translation key and arguments to the text.
template <typename Callable>
concept TextFunction = !std::same_as<std::remove_cvref_t<Callable>, TextLookup> &&
                       std::is_invocable_r_v<std::string, const Callable&, std::string_view, std::span<const TextArg>>;

/// A text lookup: translation key and positional arguments to the text to show. Dialogs, widgets and logic
/// functions receive the application's get_string in this form (their `language_getter`) and call it as
/// `text("key")` or `text("key", {a, b})`, or pass on a span of arguments. A lookup made without a function
/// (or from an empty one) answers with english_text, so a dialog built without a lookup shows English texts.
/// Thread rule: a plain value; calling it is as safe on a thread as the function it holds.
class TextLookup {
public:
  using Function = std::function<std::string(std::string_view key, std::span<const TextArg> args)>;

  TextLookup() = default;
  template <TextFunction Callable>
  TextLookup(Callable function) : function_(std::move(function)) {}

  std::string operator()(std::string_view key, std::span<const TextArg> args) const {
    return function_ ? function_(key, args) : english_text(key, args);
  }
  std::string operator()(std::string_view key, std::initializer_list<TextArg> args = {}) const {
    return (*this)(key, std::span<const TextArg>(args.begin(), args.size()));
  }

private:
  Function function_;
};

/// Returns text with the spacing after its leading icon evened out: the leading run of characters that are
/// neither letters, digits nor whitespace loses its variation selectors (U+FE0E, U+FE0F), and whitespace after
/// it is replaced by one thin space (U+2009), or dropped when nothing follows. A text that starts with a
/// letter, a digit or whitespace, the empty text and a text whose start is not valid UTF-8 come back
/// unchanged. Applying it twice gives the same as applying it once.
std::string _normalize_icon_spacing(std::string_view text);

/// Returns the icon part that _normalize_icon_spacing keeps at the start of text (the leading icon run without
/// variation selectors), or the empty text when text starts with a letter, a digit or whitespace.
std::string leading_icon(std::string_view text);

} // namespace i18n
