#include "reporting/print_baseline.h"

#include "base/text.h"

#include <string>
#include <utility>

namespace reporting {

namespace {

constexpr std::string_view kLastReset = "last_reset_eventlog_print_count";
constexpr std::string_view kThreshold = "material_warning_threshold";
constexpr std::string_view kLastCheck = "last_material_warning_check_print_count";

long long whole_number_or_zero(const std::optional<std::string>& text) {
  return text ? base::parse_whole_number(*text).value_or(0) : 0;
}

} // namespace

PrintBaselineSnapshot PrintBaseline::read_locked() const {
  const auto values = settings_.get_many({kLastReset, kThreshold, kLastCheck});
  PrintBaselineSnapshot set;
  set.initial_print_count = initial_print_count_;
  set.last_reset_count = whole_number_or_zero(values[0]);
  set.material_warning_threshold = whole_number_or_zero(values[1]);
  set.last_material_warning_check = whole_number_or_zero(values[2]);
  set.material_warning_shown = material_warning_shown_;
  return set;
}

PrintBaselineSnapshot PrintBaseline::snapshot() const {
  std::lock_guard lock(mutex_);
  return read_locked();
}

void PrintBaseline::start(long long total) {
  std::lock_guard lock(mutex_);
  initial_print_count_ = total;
  material_warning_shown_ = false;
}

void PrintBaseline::rebase(long long total, std::optional<long long> threshold) {
  const std::string total_text = std::to_string(total);
  base::SettingsSection::Entries changed{{std::string(kLastReset), total_text}};
  if (threshold) {
    changed.emplace_back(std::string(kThreshold), std::to_string(*threshold));
    changed.emplace_back(std::string(kLastCheck), total_text);
  }
  std::lock_guard lock(mutex_);
  settings_.set_many(std::move(changed));
  initial_print_count_ = total;
  if (threshold) material_warning_shown_ = false;
}

void PrintBaseline::acknowledge_warning(long long total) {
  std::lock_guard lock(mutex_);
  settings_.set(kLastCheck, std::to_string(total));
  material_warning_shown_ = false;
}

std::pair<PrintBaselineSnapshot, MaterialWarningStep> PrintBaseline::check_material_warning(long long total) {
  std::lock_guard lock(mutex_);
  const PrintBaselineSnapshot set = read_locked();
  const MaterialWarningStep step = material_warning_step(set.material_warning_threshold, total,
                                                         set.last_material_warning_check, set.material_warning_shown);
  if (step == MaterialWarningStep::Show) material_warning_shown_ = true;
  if (step == MaterialWarningStep::ClearFlag) material_warning_shown_ = false;
  return {set, step};
}

} // namespace reporting
