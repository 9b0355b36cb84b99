// Setting one total of the photobooth software's counters file "counters.json" back to zero. The rest of
// the file stays as it was, member for member and in its place, and the file is replaced in one step. A
// file that cannot be read as one JSON object is left exactly as it is and the reset fails: the photobooth
// software may be halfway through writing it, and a rewrite would throw away the totals it holds.
// Stateless and blocking; any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace photobooth {

/// The counters file could not be taken as a JSON object; the text names the file and the reason.
class CounterFileError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

/// Sets `member` ("prints" or "sessions") of the counters file at `counters_path` to 0: an existing member
/// keeps its place, a new one comes last. No file yet: the folders above it are created and the file holds
/// just that member. Throws CounterFileError, without writing, when the file system refuses the read
/// ("Dateizugriff auf <path> fehlgeschlagen: <error>"), when the content is no JSON document (after
/// printing "Fehler beim Lesen von <path>: <error>") and when the document is no object. A failure to
/// write reaches the caller as std::filesystem::filesystem_error.
void reset_counter_member(const std::filesystem::path& counters_path, std::string_view member,
                          std::string_view line_end);

/// A consumables-warning threshold as it is stored: none stays none, a negative count becomes 0.
std::optional<long long> normalized_material_threshold(std::optional<long long> threshold);

} // namespace photobooth
