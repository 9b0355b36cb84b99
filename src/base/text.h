// Small text helpers shared by every folder. All work on UTF-8 std::string; case folding is ASCII only
// unless a function says otherwise.
#pragma once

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

/// Splits at "\n", dropping a "\r" before it. A final line break adds no empty line.
std::vector<std::string> split_lines(std::string_view text);

/// Parses a whole decimal number with an optional sign and blanks around it ("  +17 "); none otherwise.
std::optional<long long> parse_whole_number(std::string_view text);

/// Appends the UTF-8 form of a Unicode code point.
void append_utf8(std::string& out, char32_t code_point);

} // namespace base
