// PrintBaseline: the bases that the shown print counts and the consumables warning are counted from.
#pragma once

#include "base/settings_section.h"
#include "reporting/status_report.h"

#include <mutex>
#include <optional>
#include <utility>

namespace reporting {

/// The print baseline as one consistent set, taken in one step.
struct PrintBaselineSnapshot {
  long long initial_print_count = 0; ///< the print total at start or at the last reset: base of the since-start count
  long long last_reset_count = 0;    ///< `last_reset_eventlog_print_count`: base of the shown total
  long long material_warning_threshold = 0;  ///< `material_warning_threshold`
  long long last_material_warning_check = 0; ///< `last_material_warning_check_print_count`: base of the warning count
  bool material_warning_shown = false;       ///< a warning was raised and not yet acknowledged
};

/// The five values the print counts and the consumables warning rest on: the since-start base and the
/// warning flag held here, and three settings of the live section. They change together (the counter
/// reset, the warning's acknowledgement, the reporting loop's check) and are read together (the reporting
/// loop, the status refresh), each under the one lock `mutex_`, so no reader sees half a change. Any
/// thread; the lock is held only for the reads and writes themselves. The section is written in one step
/// per change (base::SettingsSection::set_many), so a whole-section replace (a settings save) is also seen
/// entirely or not at all.
class PrintBaseline {
public:
  explicit PrintBaseline(base::SettingsSection& settings) : settings_(settings) {}
  PrintBaseline(const PrintBaseline&) = delete;
  PrintBaseline& operator=(const PrintBaseline&) = delete;

  /// The whole set; a setting that is no whole number counts as 0.
  PrintBaselineSnapshot snapshot() const;
  /// The start: `total` becomes the since-start base and the flag is cleared (construction).
  void start(long long total);
  /// The print-counter reset: `total`, the print total read right after it, becomes the since-start base and
  /// `last_reset_eventlog_print_count`; with a `threshold` (0 or more) it also becomes
  /// `material_warning_threshold`, `total` the new `last_material_warning_check_print_count` and the flag is
  /// cleared. Without one the consumables state stays as it is.
  void rebase(long long total, std::optional<long long> threshold);
  /// The warning was acknowledged at the print total `total`: it becomes
  /// `last_material_warning_check_print_count` and the flag is cleared.
  void acknowledge_warning(long long total);
  /// The consumables check of one report cycle against the print total `total`: decides on the set as it
  /// stands and sets or clears the flag in the same step. Returns the set it decided on (the flag as it was
  /// before) and the step; with Show, the caller hands the warning dialog to the GUI thread.
  std::pair<PrintBaselineSnapshot, MaterialWarningStep> check_material_warning(long long total);

private:
  /// The set; the caller holds `mutex_`.
  PrintBaselineSnapshot read_locked() const;

  base::SettingsSection& settings_;
  mutable std::mutex mutex_;
  long long initial_print_count_ = 0;
  bool material_warning_shown_ = false;
};

} // namespace reporting
