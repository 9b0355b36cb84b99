/*
 * Rewrites one total of a JSON counters file to 0 by reading the whole document, changing the
 * member in memory and writing the document back. A failed read ends in an exception before the
 * write, so the write only ever sees a complete object or a new empty one.
 */
#include "photobooth/counter_reset.h"

#include "base/log.h"
#include "base/path_text.h"
#include "base/text.h"
#include "photobooth/json_file.h"

#include <algorithm>
#include <string>

namespace photobooth {

void reset_counter_member(const std::filesystem::path& counters_path, std::string_view member,
                          std::string_view line_end) {
  const std::string shown = base::path_to_utf8(counters_path);
  JsonFileRead read = read_json_document(counters_path);
  JsonValue counters = JsonValue::object();
  switch (read.status) {
  case JsonFileRead::Status::Missing:
    // Keeps the empty object from above, so the new file holds just the one member.
    break;
  case JsonFileRead::Status::AccessFailed:
    throw CounterFileError("Dateizugriff auf " + shown + " fehlgeschlagen: " + base::one_line(read.error));
  case JsonFileRead::Status::Malformed: {
    std::string line = "Fehler beim Lesen von " + shown + ": " + base::one_line(read.error);
    base::print_line(line);
    throw CounterFileError(line);
  }
  case JsonFileRead::Status::Ok:
    if (!read.value.is_object()) {
      throw CounterFileError("Fehler beim Lesen von " + shown + ": der Inhalt ist kein JSON-Objekt.");
    }
    counters = std::move(read.value);
    break;
  }
  // With "prints" as the member, {"prints": 812, "sessions": 40} becomes {"prints": 0, "sessions":
  // 40}.
  counters[std::string(member)] = 0;
  _write_json_file(counters_path, counters, line_end);
}

std::optional<long long> normalized_material_threshold(std::optional<long long> threshold) {
  if (!threshold) return std::nullopt;
  return std::max(*threshold, 0LL);
}

} // namespace photobooth
