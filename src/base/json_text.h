// The one way JSON text that comes from outside (a network answer, a file of another program) becomes a
// value: nlohmann's parser with a nesting limit, and optionally with room for numbers beyond the double
// range. nlohmann parses without recursion, but copying a value, dump() and every walk of ours recurse
// once per level: the limit keeps each of those steps bounded on a 1 MiB thread stack. Stateless; any
// thread.
#pragma once

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string_view>

namespace base {

/// Arrays and objects nested deeper than this are refused. The deepest walk that follows a parse, the PIN
/// masking of a command (some 400 bytes of stack per level), fits a 1 MiB stack at this depth with room to
/// spare; copy and dump() take less.
inline constexpr int MAX_JSON_NESTING = 1000;

/// Why a text is no JSON document; its text says where or what.
class JsonTextError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

struct JsonTextOptions {
  /// Deeper nesting throws JsonTextError ("arrays and objects nested deeper than 1000 levels").
  int max_nesting = MAX_JSON_NESTING;
  /// A number beyond the double range (1e400, an integer of 400 digits) becomes a text holding the number
  /// as written, so the rest of the document is kept; otherwise the document is refused. A number too
  /// small for a double reads as 0 either way.
  bool huge_numbers_as_text = false;
};

/// The deepest nesting of arrays and objects in `text`, counting only brackets outside texts; stops
/// counting once `limit` is passed. Works on any bytes, JSON or not.
int json_nesting_depth(std::string_view text, int limit);

/// The one value `text` holds (white space around it allowed), member order kept. Throws JsonTextError
/// with the parser's own text ("syntax error while parsing value - ...") or the nesting limit's.
nlohmann::ordered_json parse_json_text(std::string_view text, const JsonTextOptions& options = {});

} // namespace base
