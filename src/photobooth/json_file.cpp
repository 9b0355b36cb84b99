#include "photobooth/json_file.h"

#include "base/atomic_file.h"
#include "base/file.h"
#include "base/json_text.h"
#include "base/log.h"
#include "base/path_text.h"
#include "base/text.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace photobooth {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kIndent = "  ";

// The whole text is checked before a character is appended, so the loop can copy bytes from 0x80
// up unchanged without splitting or damaging a character.
void append_text(std::string& out, const std::string& text) {
  if (!base::is_valid_utf8(text))
    throw std::invalid_argument("a text is not UTF-8: " + base::utf8_with_replacement(text));
  static const char hex[] = "0123456789abcdef";
  out += '"';
  for (char ch : text) {
    switch (ch) {
    case '"':
      out += "\\\"";
      break;
    case '\\':
      out += "\\\\";
      break;
    case '\b':
      out += "\\b";
      break;
    case '\f':
      out += "\\f";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\t':
      out += "\\t";
      break;
    default:
      // The cast matters where char is signed: bytes of non-ASCII characters would be negative
      // there, count as below 0x20 and be escaped one by one.
      if (static_cast<unsigned char>(ch) < 0x20) {
        out += "\\u00";
        out += hex[(ch >> 4) & 0x0F];
        out += hex[ch & 0x0F];
      } else {
        out += ch;
      }
    }
  }
  out += '"';
}

void append_indent(std::string& out, std::string_view line_end, int depth) {
  out += line_end;
  for (int i = 0; i < depth; ++i) out += kIndent;
}

// `depth` is the level of the line the value starts on; members go one level deeper and the
// closing bracket returns to `depth`. For an object holding an array at depth 0, the array's
// elements are indented by 4 spaces, its bracket by 2 and the object's by none.
void append_value(std::string& out, const JsonValue& value, std::string_view line_end, int depth) {
  switch (value.type()) {
  case JsonValue::value_t::null:
    out += "null";
    return;
  case JsonValue::value_t::boolean:
    out += value.get<bool>() ? "true" : "false";
    return;
  case JsonValue::value_t::number_integer:
    out += std::to_string(value.get<std::int64_t>());
    return;
  // Kept apart from the signed case because values above 9223372036854775807 do not fit in
  // int64_t; neither integer case passes through double, which would lose digits beyond 2^53.
  case JsonValue::value_t::number_unsigned:
    out += std::to_string(value.get<std::uint64_t>());
    return;
  case JsonValue::value_t::number_float:
    out += json_number_text(value.get<double>());
    return;
  case JsonValue::value_t::string:
    append_text(out, value.get_ref<const std::string&>());
    return;
  case JsonValue::value_t::object: {
    // Without this case the closing bracket of an empty object would land on a line of its own.
    if (value.empty()) {
      out += "{}";
      return;
    }
    out += '{';
    bool first = true;
    for (const auto& [key, member] : value.items()) {
      // The comma goes before each member but the first, so none trails after the last.
      if (!first) out += ',';
      first = false;
      append_indent(out, line_end, depth + 1);
      append_text(out, key);
      out += ": ";
      append_value(out, member, line_end, depth + 1);
    }
    append_indent(out, line_end, depth);
    out += '}';
    return;
  }
  case JsonValue::value_t::array: {
    if (value.empty()) {
      out += "[]";
      return;
    }
    out += '[';
    bool first = true;
    for (const auto& element : value) {
      if (!first) out += ',';
      first = false;
      append_indent(out, line_end, depth + 1);
      append_value(out, element, line_end, depth + 1);
    }
    append_indent(out, line_end, depth);
    out += ']';
    return;
  }
  // The only types that leave the switch without returning; they reach the throw below.
  case JsonValue::value_t::binary:
  case JsonValue::value_t::discarded:
    break;
  }
  throw std::invalid_argument("binary data has no JSON form");
}

// The rules of every photobooth file that no parser checks: UTF-8, no byte-order mark.
void check_json_document_encoding(std::string_view bytes) {
  if (auto bad = base::first_invalid_utf8(bytes)) {
    throw JsonDocumentError("not UTF-8: invalid byte at position " + std::to_string(*bad));
  }
  // The mark is itself valid UTF-8, so the check above lets it through.
  if (bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    throw JsonDocumentError("the document starts with a byte-order mark");
  }
}

} // namespace

// A check without a parse: bytes that pass can still be refused by parse_json_document for their
// syntax.
void check_json_document_bytes(std::string_view bytes) {
  check_json_document_encoding(bytes);
  if (base::json_nesting_depth(bytes, MAX_JSON_NESTING) > MAX_JSON_NESTING) {
    throw JsonDocumentError("arrays and objects nested deeper than " + std::to_string(MAX_JSON_NESTING) + " levels");
  }
}

JsonValue parse_json_document(std::string_view bytes) {
  check_json_document_encoding(bytes);
  try {
    // The nesting is bounded before the parse; a syntax error names its position; a number beyond the double
    // range is refused too.
    return base::parse_json_text(bytes, {.max_nesting = MAX_JSON_NESTING});
  } catch (const base::JsonTextError& e) {
    // Rethrown as the one error type of this interface, so read_json_document needs a single
    // handler for encoding, nesting and syntax.
    throw JsonDocumentError(e.what());
  }
}

JsonFileRead read_json_document(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  // Only a definite "not found" ends here. Other failures of the look go on to the read, which
  // then supplies the error text.
  if (status.type() == fs::file_type::not_found) return {JsonFileRead::Status::Missing, {}, {}};
  const base::FileRead file = base::read_file(path, MAX_JSON_FILE_BYTES);
  switch (file.status) {
  case base::FileRead::Status::Ok:
    break;
  case base::FileRead::Status::Missing: // there a moment ago: the photobooth software is replacing it
    // Not reported as Missing, so _read_json_file prints a line instead of quietly treating the
    // file as absent.
    return {
        JsonFileRead::Status::AccessFailed, {}, std::make_error_code(std::errc::no_such_file_or_directory).message()};
  case base::FileRead::Status::Failed:
    return {JsonFileRead::Status::AccessFailed, {}, file.error_text()};
  }
  try {
    return {JsonFileRead::Status::Ok, parse_json_document(file.bytes), {}};
  } catch (const JsonDocumentError& e) {
    return {JsonFileRead::Status::Malformed, {}, e.what()};
  }
}

std::optional<JsonValue> _read_json_file(const std::optional<fs::path>& file_path) {
  if (!file_path) return std::nullopt;
  JsonFileRead read = read_json_document(*file_path);
  switch (read.status) {
  case JsonFileRead::Status::Ok:
    // A caller cannot tell JSON null from an absent file here; read_json_document keeps the two
    // apart.
    if (read.value.is_null()) return std::nullopt;
    return std::move(read.value);
  case JsonFileRead::Status::Missing:
    return std::nullopt;
  case JsonFileRead::Status::Malformed:
    base::print_line("Fehler beim Lesen von " + base::path_to_utf8(*file_path) + ": " + base::one_line(read.error));
    return std::nullopt;
  case JsonFileRead::Status::AccessFailed:
    base::print_line("Dateizugriff auf " + base::path_to_utf8(*file_path) +
                     " fehlgeschlagen: " + base::one_line(read.error));
    return std::nullopt;
  }
  return std::nullopt;
}

std::string json_number_text(double value) {
  if (!std::isfinite(value)) throw std::invalid_argument("a number that is not finite has no JSON form");
  // The shortest digits that read back as `value`, from the scientific form d.ddde±x.
  char buffer[64];
  // Without a precision, to_chars gives the fewest digits that read back exactly: 100 becomes
  // "1e+02". The longest results have about 24 characters, so the buffer is large enough.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view scientific(buffer, static_cast<size_t>(result.ptr - buffer));
  std::string out;
  // The sign is taken off as text, not by comparing with 0, which keeps it for negative zero.
  if (scientific.front() == '-') {
    out += '-';
    scientific.remove_prefix(1);
  }
  const size_t e = scientific.find('e');
  // The digits without their point: "1.5e+16" gives "15" with exponent 16.
  std::string digits;
  for (char c : scientific.substr(0, e)) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  std::string_view exponent_text = scientific.substr(e + 1);
  // from_chars reads a "-" but no "+"; with the plus left in, the exponent would stay 0.
  if (exponent_text.front() == '+') exponent_text.remove_prefix(1);
  std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);

  // `point` digits stand before the decimal point. Very large and very small magnitudes keep an exponent
  // of at least two digits; the rest is written out, a whole number with ".0".
  const int point = exponent + 1;
  const int count = static_cast<int>(digits.size());
  // The limits in numbers: 1e15 has point 16 and is written out, 1e16 has 17 and keeps its
  // exponent; 0.0001 has point -3 and is written out, 0.00001 has -4 and becomes "1e-05".
  if (point > 16 || point < -3) {
    out += digits[0];
    if (count > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    out += exponent < 0 ? '-' : '+';
    const int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude < 10) out += '0';
    out += std::to_string(magnitude);
  } else if (point <= 0) {
    out += "0.";
    // For 0.05 the digits are "5" and point is -1, so one zero goes between "0." and the 5.
    out.append(static_cast<size_t>(-point), '0');
    out += digits;
  } else if (point >= count) {
    out += digits;
    // For 100 the digit "1" with point 3 is filled up with two zeros; ".0" keeps the number a
    // floating-point one when read back.
    out.append(static_cast<size_t>(point - count), '0');
    out += ".0";
  } else {
    // For 12.5 the digits "125" with point 2 split into "12" and "5".
    out += digits.substr(0, static_cast<size_t>(point));
    out += '.';
    out += digits.substr(static_cast<size_t>(point));
  }
  return out;
}

std::string json_document_text(const JsonValue& data, std::string_view line_end) {
  std::string out;
  append_value(out, data, line_end, 0);
  return out;
}

std::string_view json_line_end(const platform::System& system) { return system.is_windows() ? "\r\n" : "\n"; }

void _write_json_file(const fs::path& file_path, const JsonValue& data, std::string_view line_end) {
  // The whole text first: a value without a JSON form fails before anything on disk changes. The written
  // form may be larger than the file read (compact text gets its indentation), and what outgrows the
  // read limit would be unreadable from then on: the file stays as it was.
  const std::string text = json_document_text(data, line_end);
  if (text.size() > MAX_JSON_FILE_BYTES) {
    throw fs::filesystem_error("cannot write " + std::to_string(text.size()) + " bytes, over the " +
                                   std::to_string(MAX_JSON_FILE_BYTES) + " that are read back",
                               file_path, std::make_error_code(std::errc::file_too_large));
  }
  const fs::path folder = file_path.parent_path();
  if (!folder.empty()) fs::create_directories(folder);
  base::write_file_atomically(file_path, text);
}

} // namespace photobooth
