#include "reporting/print_baseline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using reporting::MaterialWarningStep;
using reporting::PrintBaseline;

TEST(PrintBaseline, ResetsAndAcknowledgementsMoveTheBasesTogether) {
  base::SettingsSection settings(base::SettingsSection::Entries{{"material_warning_threshold", "10"},
                                                                {"last_material_warning_check_print_count", "100"},
                                                                {"last_reset_eventlog_print_count", "word"}});
  PrintBaseline baseline(settings);
  baseline.start(105);
  reporting::PrintBaselineSnapshot set = baseline.snapshot();
  EXPECT_EQ(set.initial_print_count, 105);
  EXPECT_EQ(set.last_reset_count, 0) << "no whole number counts as 0";
  EXPECT_EQ(set.material_warning_threshold, 10);
  EXPECT_EQ(set.last_material_warning_check, 100);

  // 109 prints: not yet; 110: the warning, once, until it is acknowledged.
  EXPECT_EQ(baseline.check_material_warning(109).second, MaterialWarningStep::None);
  EXPECT_EQ(baseline.check_material_warning(110).second, MaterialWarningStep::Show);
  EXPECT_TRUE(baseline.snapshot().material_warning_shown);
  EXPECT_EQ(baseline.check_material_warning(500).second, MaterialWarningStep::None);
  baseline.acknowledge_warning(500);
  EXPECT_EQ(settings.get("last_material_warning_check_print_count"), "500");
  EXPECT_FALSE(baseline.snapshot().material_warning_shown);
  EXPECT_EQ(baseline.check_material_warning(509).second, MaterialWarningStep::None);
  EXPECT_EQ(baseline.check_material_warning(510).second, MaterialWarningStep::Show);

  // A reset without a threshold leaves the consumables state alone.
  baseline.rebase(0, std::nullopt);
  set = baseline.snapshot();
  EXPECT_EQ(set.initial_print_count, 0);
  EXPECT_EQ(settings.get("last_reset_eventlog_print_count"), "0");
  EXPECT_TRUE(set.material_warning_shown);
  EXPECT_EQ(set.last_material_warning_check, 500);

  // With one, the warning counts from the reset's total and the pending one is gone.
  baseline.rebase(3, 20);
  set = baseline.snapshot();
  EXPECT_EQ(set.initial_print_count, 3);
  EXPECT_EQ(set.last_reset_count, 3);
  EXPECT_EQ(set.material_warning_threshold, 20);
  EXPECT_EQ(set.last_material_warning_check, 3);
  EXPECT_FALSE(set.material_warning_shown);
  EXPECT_EQ(baseline.check_material_warning(22).second, MaterialWarningStep::None);

  // A threshold of 0 switches the warning off and clears the flag.
  baseline.check_material_warning(23);
  settings.set("material_warning_threshold", "0");
  EXPECT_EQ(baseline.check_material_warning(1000).second, MaterialWarningStep::ClearFlag);
  EXPECT_FALSE(baseline.snapshot().material_warning_shown);
}

TEST(PrintBaseline, AReaderNeverSeesHalfAReset) {
  base::SettingsSection settings;
  PrintBaseline baseline(settings);
  baseline.rebase(1, 1);
  std::atomic<bool> done{false};
  std::thread resets([&] {
    for (long long total = 2; total < 20000; ++total) baseline.rebase(total, total);
    done = true;
  });
  long long torn = 0;
  while (!done) {
    // Every reset sets the four numbers to one value: a cycle that fell between two of its writes sees two.
    const auto [set, step] = baseline.check_material_warning(0);
    if (set.initial_print_count != set.last_reset_count || set.last_reset_count != set.material_warning_threshold ||
        set.material_warning_threshold != set.last_material_warning_check) {
      ++torn;
    }
    EXPECT_NE(step, MaterialWarningStep::Show) << "a total of 0 never reaches a threshold counted from above it";
  }
  resets.join();
  EXPECT_EQ(torn, 0);
}

} // namespace
