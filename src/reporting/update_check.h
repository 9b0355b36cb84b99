// The software update check without its windows: the setting that switches automatic checks on, the
// worker's result, and what the GUI shows for each result (the outcome table of the check).
//
// Thread rule: pure functions, any thread; run_software_update_check blocks while `fetch_own_entry` does.
#pragma once

#include "reporting/update_manifest.h"

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace reporting {

/// Lets one software update check run at a time: a check begins on the GUI thread and ends there, or on its
/// worker when the main window is gone.
///
/// Thread rule: any thread.
class UpdateCheckGate {
public:
  /// Lets a check begin: true when none was running, which then runs until end().
  bool try_begin() { return !_update_check_in_progress.exchange(true); }
  void end() { _update_check_in_progress = false; }
  bool in_progress() const { return _update_check_in_progress.load(); }

private:
  std::atomic<bool> _update_check_in_progress{false};
};

/// What the worker of one check hands to the GUI thread.
struct UpdateCheckResult {
  std::optional<std::string> error; ///< the failure's message, when the check failed
  bool is_newer = false;            ///< the manifest names a newer version than the running one
  std::string latest_version;       ///< the manifest's version; the running version until then
  std::string open_url;             ///< the manifest's link for this program
};

/// Whether automatic checks are on: the setting `auto_update_check` ("True" when absent), lower-cased but
/// not trimmed, is one of "true", "1", "yes" and "on".
bool auto_update_check_enabled(const std::optional<std::string>& setting);

/// Fetches this program's manifest entry through `fetch_own_entry` and compares its version with
/// `app_version`. Never throws: a failure of the fetch becomes `error`, and the other fields keep what
/// they had.
UpdateCheckResult run_software_update_check(std::string_view app_version,
                                            const std::function<UpdateManifestEntry()>& fetch_own_entry);

/// The link to open in the browser: `open_url` trimmed, when it is an http or https address with a host
/// and no control characters; none for every other link, which counts as no link at all.
std::optional<std::string> browser_link(std::string_view open_url);

/// What the GUI shows for one check. Texts are translation keys with their arguments.
struct UpdateCheckOutcome {
  enum class Kind {
    Nothing,  ///< no box, no line
    Info,     ///< an information box
    Warning,  ///< a warning box
    Question, ///< a yes/no question; yes opens `open_on_yes` when there is one
    Print,    ///< one line on standard output, `printed`
  };
  Kind kind = Kind::Nothing;
  std::string title_key;
  std::string message_key;
  std::vector<std::string> message_args;
  std::optional<std::string> open_on_yes;
  std::string printed;
};

/// A check was asked for while another runs: the information box for a manual check, nothing otherwise.
UpdateCheckOutcome update_check_busy_outcome(bool manual);

/// The outcome of a finished check.
UpdateCheckOutcome update_check_outcome(const UpdateCheckResult& result, bool manual, std::string_view app_version);

} // namespace reporting
