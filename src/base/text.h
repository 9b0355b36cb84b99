// Small text helpers shared by every folder. All work on UTF-8 std::string; case folding is ASCII only
// unless a function says otherwise.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace base {

/// Removes blanks, tabs, line breaks, vertical tabs and form feeds at both ends.
std::string trim(std::string_view text);
std::string to_lower_ascii(std::string_view text);
std::string to_upper_ascii(std::string_view text);
bool iequals_ascii(std::string_view a, std::string_view b);
bool contains(std::string_view haystack, std::string_view needle);

/// `text` with every occurrence of `from` replaced by `to`, from left to right; what a replacement
/// puts in is not searched again. An empty `from` changes nothing.
std::string replace_all(std::string text, std::string_view from, std::string_view to);

/// Splits at "\n", dropping a "\r" before it. A final line break adds no empty line.
std::vector<std::string> split_lines(std::string_view text);

/// Parses a whole decimal number with an optional sign and blanks around it ("  +17 "); none otherwise.
std::optional<long long> parse_whole_number(std::string_view text);

/// Appends the UTF-8 form of a Unicode code point.
void append_utf8(std::string& out, char32_t code_point);

/// The position of the first byte that breaks strict UTF-8 (overlong forms, surrogates, values above
/// U+10FFFF and sequences cut short all break it); none when the whole text is UTF-8.
std::optional<std::size_t> first_invalid_utf8(std::string_view text);
inline bool is_valid_utf8(std::string_view text) { return !first_invalid_utf8(text).has_value(); }

/// The system's text for the errno value `error`; `if_none` when it is 0 (a call failed without saying why).
std::string errno_text(int error, std::string_view if_none = "unknown error");

/// `text` as one line, for a printed diagnostic or a message box. Each line break (LF, CR or CR LF)
/// becomes `line_break`, with the blanks before it dropped; breaks at either end and empty lines add
/// nothing. Every other control character becomes a blank.
std::string one_line(std::string_view text, std::string_view line_break = " ");

/// The bytes as UTF-8 text: each broken sequence (overlong, surrogate, beyond U+10FFFF, cut short)
/// becomes one U+FFFD.
std::string utf8_with_replacement(std::string_view bytes);

} // namespace base
