// The print and session totals of the photobooth software's counters file "counters.json", with the
// number of print jobs in the Windows print-service event log as the fall-back for prints. Stateless and
// blocking (the event-log query may take up to 10 seconds); any thread. What the print-total status row
// should show is handed to a callback, which is called on the calling thread.
#pragma once

#include "platform/system.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace photobooth {

/// The palette role of a marked row's text colour.
enum class PrintRowColor { Warning, Danger };

/// The role's name in the palette: "warning" or "danger".
std::string_view to_string(PrintRowColor color);

/// What the value label of the print-total row should show after the event-log count failed.
struct PrintRowMark {
  std::string text;       ///< the text to show, or the translation key when `translate` is set
  bool translate = false; ///< true: `text` is a translation key ("print_count_unsupported")
  PrintRowColor color = PrintRowColor::Danger;

  bool operator==(const PrintRowMark&) const = default;
};

/// Receives a row change; the caller hands it to the GUI thread. May be empty: the change is dropped.
using PrintRowMarker = std::function<void(const PrintRowMark&)>;

/// The one command line, run through the command interpreter, that counts print jobs (event ID 307).
inline constexpr std::string_view PRINT_EVENT_LOG_COMMAND =
    "powershell -Command \"& {(Get-WinEvent -LogName 'Microsoft-Windows-PrintService/Operational' "
    "-FilterXPath '*[System[EventID=307]]' -ErrorAction SilentlyContinue).Count}\"";

/// The exit status of cmd.exe when the program of its command line does not exist.
inline constexpr int SHELL_COMMAND_NOT_FOUND_EXIT = 9009;

/// A usable total: the counters value as a whole number (base::json_whole_number; values beyond the 64-bit
/// range saturate) raised to 0 when negative; none when the value is unusable.
std::optional<std::int64_t> counter_total_from_json(const nlohmann::json& value);

/// The print total ("prints" of the counters file), else the event-log count. Never fails for a missing,
/// unreadable or malformed file; read errors are printed.
std::int64_t get_print_job_count(const std::optional<std::filesystem::path>& counters_path, platform::System& system,
                                 const PrintRowMarker& mark_row);

/// The session total ("sessions" of the counters file), else 0. Read errors are printed.
std::int64_t get_session_count(const std::optional<std::filesystem::path>& counters_path);

/// The number of print events in the print-service log, 0 on every failure; marks the row when it cannot
/// count (not Windows, log disabled, no PowerShell, any other failure). A time-out ends the query's
/// whole process tree.
std::int64_t _get_print_count_from_event_log(platform::System& system, const PrintRowMarker& mark_row);

} // namespace photobooth
