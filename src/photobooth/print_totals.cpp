/*
 * Gets print and session totals from a JSON counters file and, for prints, falls back to counting
 * events in the Windows event log through PowerShell. read_counter_member sorts what it finds into
 * an outcome, and the two getters turn that outcome into a total, a printed line or the next step.
 * get_print_job_count goes on to _get_print_count_from_event_log when the file gives no total,
 * whereas get_session_count ends at 0. Row marks come from the event-log path alone, so a total
 * from the file leaves the row unmarked. Negative totals are raised to 0 on both paths.
 */
#include "photobooth/print_totals.h"

#include "base/file.h"
#include "base/json_number.h"
#include "base/log.h"
#include "base/path_text.h"
#include "base/text.h"
#include "photobooth/json_file.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <system_error>

namespace photobooth {

using base::path_from_utf8;
using base::path_to_utf8;

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// These markers are searched in PowerShell's error output. The long text contains the short one,
// so a match of the long marker also silences the log line that the short marker guards.
constexpr std::string_view kNoEventsMarker = "Keine Ereignisse im Ereignisprotokoll";
constexpr std::string_view kNoEventsShortMarker = "Keine Ereignisse";
constexpr std::string_view kLogMissingMarkerGerman = "Das angegebene Protokoll";
constexpr std::string_view kLogMissingMarkerEnglish = "channel was not found";
constexpr auto kEventLogTimeout = std::chrono::seconds(10);

// --- Reading the counters file --------------------------------------------------------------------------

/// Parses one JSON document by the rules of every photobooth file (UTF-8, no byte-order mark). Throws
/// the error text.
json parse_document(const std::string& bytes) {
  // Must run before the parser, which would itself skip a UTF-8 byte-order mark and so accept a
  // file the rule refuses.
  check_json_document_bytes(bytes);
  return json::parse(bytes); // throws json::parse_error, whose text names the position
}

/// One counters member read from the file.
struct MemberRead {
  // The outcomes are kept apart because the callers treat them differently: a missing file is
  // silent for prints but gets a line for sessions, and an absent member is silent for both.
  enum class Outcome {
    Value,        ///< `value` holds the usable total
    Missing,      ///< no file
    Absent,       ///< valid document that is not an object or lacks the member
    BadContent,   ///< not UTF-8, not JSON, or an unusable value; `error` says why
    AccessFailed, ///< another file-system failure; `error` says why
  } outcome = Outcome::Absent;
  std::int64_t value = 0;
  std::string error;
};

// Stops at the first stage that fails: reading, parsing, object check, member lookup, conversion.
// With the member "prints", {"prints": 12} gives Value 12 and {"sessions": 3} gives Absent. The
// parser's exceptions are caught here and become BadContent, so callers get an outcome instead.
MemberRead read_counter_member(const fs::path& path, const char* member) {
  const base::FileRead file = base::read_file(path, MAX_JSON_FILE_BYTES);
  if (file.status == base::FileRead::Status::Missing) return {MemberRead::Outcome::Missing, 0, {}};
  if (file.status == base::FileRead::Status::Failed) {
    return {MemberRead::Outcome::AccessFailed, 0, file.error_text()};
  }
  json document;
  try {
    document = parse_document(file.bytes);
  } catch (const std::exception& e) {
    return {MemberRead::Outcome::BadContent, 0, e.what()};
  }
  if (!document.is_object()) return {MemberRead::Outcome::Absent, 0, {}};
  auto it = document.find(member);
  if (it == document.end()) return {MemberRead::Outcome::Absent, 0, {}};
  auto total = counter_total_from_json(*it);
  if (!total) {
    return {MemberRead::Outcome::BadContent, 0, std::string("\"") + member + "\" holds no whole number: " + it->dump()};
  }
  return {MemberRead::Outcome::Value, *total, {}};
}

} // namespace

std::string_view to_string(PrintRowColor color) {
  switch (color) {
  case PrintRowColor::Warning:
    return "warning";
  case PrintRowColor::Danger:
    return "danger";
  }
  // Reached just for a value outside the enumeration, which is shown as the more severe role.
  return "danger";
}

std::optional<std::int64_t> counter_total_from_json(const nlohmann::json& value) {
  auto number = base::json_whole_number(value, base::WholeNumberOverflow::Saturate);
  if (!number) return std::nullopt;
  // A stored -5 counts as 0, so callers need not handle negative totals.
  return std::max<std::int64_t>(*number, 0);
}

std::int64_t get_print_job_count(const std::optional<std::filesystem::path>& counters_path, platform::System& system,
                                 const PrintRowMarker& mark_row) {
  if (counters_path) {
    MemberRead read = read_counter_member(*counters_path, "prints");
    switch (read.outcome) {
    case MemberRead::Outcome::Value:
      return read.value;
    case MemberRead::Outcome::BadContent:
      // A damaged or inaccessible file is reported, but the break still leads to the event-log
      // count below.
      base::print_line("Fehler beim Lesen von " + path_to_utf8(*counters_path) + ": " + read.error);
      break;
    case MemberRead::Outcome::AccessFailed:
      base::print_line("Dateizugriff auf " + path_to_utf8(*counters_path) + " fehlgeschlagen: " + read.error);
      break;
    case MemberRead::Outcome::Missing:
    case MemberRead::Outcome::Absent:
      break;
    }
  }
  return _get_print_count_from_event_log(system, mark_row);
}

std::int64_t get_session_count(const std::optional<std::filesystem::path>& counters_path) {
  if (!counters_path) return 0;
  std::error_code ec;
  // Makes a file that was never there a silent 0. The error-code form does not throw; when the
  // check itself fails, the answer is 0 as well.
  if (!fs::exists(*counters_path, ec)) return 0;
  MemberRead read = read_counter_member(*counters_path, "sessions");
  switch (read.outcome) {
  case MemberRead::Outcome::Value:
    return read.value;
  case MemberRead::Outcome::Missing:
    // It existed a moment ago: the photobooth software is replacing it.
    base::print_line("Fehler beim Lesen von Sessions in " + path_to_utf8(*counters_path) + ": " +
                     std::make_error_code(std::errc::no_such_file_or_directory).message());
    return 0;
  case MemberRead::Outcome::BadContent:
    base::print_line("Fehler beim Lesen von Sessions in " + path_to_utf8(*counters_path) + ": " + read.error);
    return 0;
  case MemberRead::Outcome::AccessFailed:
    base::print_line("Dateizugriff auf " + path_to_utf8(*counters_path) + " fehlgeschlagen (Sessions): " + read.error);
    return 0;
  case MemberRead::Outcome::Absent:
    return 0;
  }
  return 0;
}

std::int64_t _get_print_count_from_event_log(platform::System& system, const PrintRowMarker& mark_row) {
  auto mark = [&](PrintRowMark row) {
    // The callback may be empty, and calling an empty std::function would throw
    // std::bad_function_call.
    if (mark_row) mark_row(row);
  };
  // Shared by the two ways a missing PowerShell shows itself: a NotFound error on starting the
  // command, and the interpreter's exit status.
  auto powershell_missing = [&] {
    base::print_line("Fehler: PowerShell konnte nicht gefunden werden.");
    mark({"PowerShell Fehler", false, PrintRowColor::Danger});
    return std::int64_t{0};
  };

  // Leaves before any command is run. This mark is the one that carries a translation key and the
  // warning colour; the later ones carry fixed text and the danger colour.
  if (!system.is_windows()) {
    mark({"print_count_unsupported", true, PrintRowColor::Warning});
    return 0;
  }

  platform::RunResult result;
  try {
    platform::RunOptions options;
    options.timeout = std::chrono::duration_cast<std::chrono::milliseconds>(kEventLogTimeout);
    // PowerShell writes to a pipe in the console's OEM code page; the markers and the count are ASCII.
    options.decoding = platform::Decoding::Oem;
    options.hide_window = true;
    options.capture_stderr = true;
    result = system.run_shell(std::string(PRINT_EVENT_LOG_COMMAND), options);
  } catch (const platform::ProcessError& e) {
    if (e.kind() == platform::ProcessError::Kind::NotFound) return powershell_missing();
    base::print_line(std::string("Ein unerwarteter Fehler ist beim Zählen der Druckaufträge aufgetreten: ") + e.what());
    mark({"Systemfehler", false, PrintRowColor::Danger});
    return 0;
  } catch (const std::exception& e) {
    base::print_line(std::string("Ein unerwarteter Fehler ist beim Zählen der Druckaufträge aufgetreten: ") + e.what());
    mark({"Systemfehler", false, PrintRowColor::Danger});
    return 0;
  }

  // The command interpreter starts even when PowerShell is missing; it then ends with its own status.
  if (result.exit_code == SHELL_COMMAND_NOT_FOUND_EXIT) return powershell_missing();

  // Status 0 alone is not enough, since the error output may still say that no events were found.
  // An output of "42" with a line break is trimmed and gives 42; output that is no whole number
  // gives 0 without a line or a mark.
  if (result.exit_code == 0 && !base::contains(result.err, kNoEventsMarker)) {
    auto count = base::parse_whole_number(base::trim(result.out));
    if (!count) return 0;
    return std::max<std::int64_t>(*count, 0);
  }

  // Reached for a non-zero status or for the "no events" text. An empty log is a normal state, so
  // it returns 0 without a printed line.
  if (!result.err.empty() && !base::contains(result.err, kNoEventsShortMarker)) {
    base::print_line("Fehler beim Auslesen des Druck-Ereignisprotokolls: " + base::trim(result.err));
  }
  // A missing log channel marks the row, so that the 0 returned is not taken for a real count. The
  // German and the English wording are both tried.
  if (base::contains(result.err, kLogMissingMarkerGerman) || base::contains(result.err, kLogMissingMarkerEnglish)) {
    mark({"Log deaktiviert", false, PrintRowColor::Danger});
  }
  return 0;
}

} // namespace photobooth
