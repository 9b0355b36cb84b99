// Text helpers that know Unicode (through utf8proc), for texts from outside that are not ASCII: command
// output in the language of Windows, SSIDs, typed PINs. All take and give UTF-8; a byte that starts no
// valid sequence is kept as it is. Pure functions, any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace base {

/// Full Unicode lower-casing: "Ü" becomes "ü" as "A" becomes "a", and "İ" becomes "i" with a combining
/// dot above.
std::string to_lower_unicode(std::string_view text);

/// White space as Unicode counts it, including the no-break space (U+00A0) and the ideographic space.
bool is_unicode_space(char32_t code_point);

/// Removes Unicode white space at both ends (base::trim removes ASCII white space only).
std::string strip_unicode(std::string_view text);

/// "\r\n" and a lone "\r" become "\n".
std::string normalise_line_ends(std::string_view text);

/// Splits at every occurrence of `separator` (not empty); pieces may be empty, and a text without it is
/// one piece. The pieces point into `text`.
std::vector<std::string_view> split(std::string_view text, std::string_view separator);

/// The number of characters (code points) of a UTF-8 text: the bytes that are not continuation bytes.
std::size_t code_point_count(std::string_view text);

/// The first `count` characters of a UTF-8 text, counted as code_point_count counts them; the whole text
/// when it is not longer.
std::string_view first_code_points(std::string_view text, std::size_t count);

/// The part of `text` before its first line break, where a line break is any of LF, CR (alone or before
/// LF), VT, FF, the separators U+001C to U+001E, NEL (U+0085), U+2028 and U+2029; the whole text when it
/// has none.
std::string_view first_line(std::string_view text);

} // namespace base
