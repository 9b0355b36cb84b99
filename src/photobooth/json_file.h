// The photobooth software's JSON files: the one way this agent reads them and the one document form in
// which it writes them back (the software reads them while it runs, and its own writer uses this form).
//
// Reading accepts one JSON value in strict UTF-8 without a byte-order mark; anything else is unreadable.
// Writing keeps member order (members read from a file stay where they were, new ones come last), indents
// by 2, writes empty objects and arrays short, non-ASCII as it is, integers exactly and other numbers as
// the shortest text that reads back the same, ends lines with the platform's line end and adds none after
// the last bracket. Every rewrite replaces the file in one step. Stateless; any thread.
//
// Integers are exact within 64 bits (signed, or unsigned up to 18446744073709551615); a larger integer is
// read as the nearest double. A number beyond the double range, NaN and Infinity are no JSON here.
#pragma once

#include "base/json_text.h"
#include "platform/system.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace photobooth {

/// A JSON value whose objects keep their member order.
using JsonValue = nlohmann::ordered_json;

/// Why bytes are no readable document; its text says where or what.
class JsonDocumentError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

/// Documents nested deeper than this are unreadable (no file of the photobooth software comes close).
inline constexpr int MAX_JSON_NESTING = base::MAX_JSON_NESTING;

/// Files larger than this are unreadable; the photobooth software's files take a few kilobytes.
inline constexpr std::size_t MAX_JSON_FILE_BYTES = 4u << 20;

/// Throws JsonDocumentError when `bytes` cannot be a document whatever the parser says: they are not UTF-8,
/// start with a byte-order mark, or nest arrays and objects deeper than MAX_JSON_NESTING.
void check_json_document_bytes(std::string_view bytes);

/// The one value `bytes` hold (white space around it allowed). Throws JsonDocumentError.
JsonValue parse_json_document(std::string_view bytes);

/// One file read, without printing.
struct JsonFileRead {
  enum class Status {
    Ok,           ///< `value` holds the content (JSON null included)
    Missing,      ///< nothing at the path
    Malformed,    ///< not UTF-8 or not one JSON document; `error` says why
    AccessFailed, ///< the file system refused (a folder, access denied, vanished, a device error); `error`
  };
  Status status = Status::Missing;
  JsonValue value;
  std::string error;
};

/// Reads the document at `path`. A file that vanishes between the look and the read counts as AccessFailed.
/// Never throws (memory exhaustion aside).
JsonFileRead read_json_document(const std::filesystem::path& path);

/// The content of the file, or none when there is no path, nothing at it, the content is JSON null, or it
/// cannot be read. Prints "Fehler beim Lesen von <path>: <error>" for a malformed file and
/// "Dateizugriff auf <path> fehlgeschlagen: <error>" when the file system refused; nothing otherwise.
std::optional<JsonValue> _read_json_file(const std::optional<std::filesystem::path>& file_path);

/// `data` in the written document form, with `line_end` between lines ("\n" or "\r\n"). Throws
/// std::invalid_argument for a value that has no such form: a number that is not finite, a text or key
/// that is not UTF-8, binary data.
std::string json_document_text(const JsonValue& data, std::string_view line_end);

/// The shortest text that reads back as `value`, laid out as the photobooth's writer does: "100.0",
/// "0.1", "-0.0", "1e-05", "1.5e+16". `value` must be finite.
std::string json_number_text(double value);

/// The line end of written documents on this system: "\r\n" on Windows, else "\n".
std::string_view json_line_end(const platform::System& system);

/// Writes `data` to `file_path` in the document form, creating the missing folders above it; an existing
/// file is replaced in one step (base/atomic_file.h). A document larger than MAX_JSON_FILE_BYTES, which
/// could not be read back, is refused (std::errc::file_too_large). Every failure reaches the caller
/// (std::filesystem::filesystem_error, or std::invalid_argument from json_document_text); nothing is printed.
void _write_json_file(const std::filesystem::path& file_path, const JsonValue& data, std::string_view line_end);

} // namespace photobooth
