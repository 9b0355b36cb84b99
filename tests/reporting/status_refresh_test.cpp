#include "reporting/status_refresh.h"

#include <gtest/gtest.h>

namespace {

TEST(StatusRefresh, UptimeText) {
  struct Case {
    long long seconds;
    const char* text;
  };
  for (const Case& c : std::vector<Case>{{7, "0:00:07"},
                                         {59, "0:00:59"},
                                         {2 * 3600 + 3 * 60 + 4, "2:03:04"},
                                         {86400, "1 day, 0:00:00"},
                                         {86400 + 2 * 3600 + 3 * 60 + 4, "1 day, 2:03:04"},
                                         {2 * 86400, "2 days, 0:00:00"},
                                         {-10, "-1 day, 23:59:50"},
                                         {-86400 - 1, "-2 days, 23:59:59"}}) {
    EXPECT_EQ(reporting::uptime_text(c.seconds), c.text) << c.seconds;
  }
}

TEST(StatusRefresh, CountsNeverFallBelowZero) {
  auto info = reporting::derive_counts("net", 5, 2, 10, 7, 20);
  EXPECT_EQ(info.prints_since_start, 0);
  EXPECT_EQ(info.persistent_display_count, 0);
  EXPECT_EQ(info.sessions_since_start, 0);
  EXPECT_EQ(info.total_sessions, 2);
  info = reporting::derive_counts("net", 120, 9, 100, 4, 15);
  EXPECT_EQ(info.prints_since_start, 20);
  EXPECT_EQ(info.persistent_display_count, 105);
  EXPECT_EQ(info.sessions_since_start, 5);
}

TEST(StatusRefresh, NumericSettingsThatAreNoWholeNumberCountAsZero) {
  base::SettingsSection settings(
      base::SettingsSection::Entries{{"a", " +150 "}, {"b", "1.5"}, {"c", "word"}, {"d", ""}, {"e", "-3"}});
  EXPECT_EQ(reporting::whole_number_setting(settings, "a"), 150);
  EXPECT_EQ(reporting::whole_number_setting(settings, "b"), 0);
  EXPECT_EQ(reporting::whole_number_setting(settings, "c"), 0);
  EXPECT_EQ(reporting::whole_number_setting(settings, "d"), 0);
  EXPECT_EQ(reporting::whole_number_setting(settings, "e"), -3);
  EXPECT_EQ(reporting::whole_number_setting(settings, "missing"), 0);
}

// One worker at a time; a refresh asked for while it runs gets exactly one worker after it, and asking
// many times meanwhile still gets one.
TEST(StatusRefresh, RefreshWorkersTakeTurnsAndOneFollowsWhatWasAskedMeanwhile) {
  reporting::RefreshWorkerTurns turns;
  EXPECT_FALSE(turns.take_follow_up()); // nothing asked yet
  EXPECT_TRUE(turns.ask());
  EXPECT_FALSE(turns.ask());
  EXPECT_FALSE(turns.ask());
  EXPECT_FALSE(turns.take_follow_up()); // the first still runs
  turns.finished();
  EXPECT_TRUE(turns.take_follow_up());
  EXPECT_FALSE(turns.take_follow_up()); // one follow-up, not one per ask
  EXPECT_FALSE(turns.ask());            // the follow-up runs
  turns.finished();
  EXPECT_TRUE(turns.take_follow_up());
  turns.finished();
  EXPECT_FALSE(turns.take_follow_up());
  // A worker that ended before anything more was asked leaves the next ask free to start one.
  EXPECT_TRUE(turns.ask());
  turns.finished();
  EXPECT_FALSE(turns.take_follow_up());
  EXPECT_TRUE(turns.ask());
}

} // namespace
