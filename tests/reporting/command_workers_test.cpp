#include "reporting/command_workers.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>

namespace {

TEST(CommandWorkers, GiveOutTheirPlacesUpToTheLimitAndTakeEachBackOnce) {
  reporting::CommandWorkers workers(2);
  std::optional<reporting::CommandWorkers::Place> first = workers.take();
  std::optional<reporting::CommandWorkers::Place> second = workers.take();
  ASSERT_TRUE(first && second);
  EXPECT_FALSE(workers.take()) << "every place is taken";
  EXPECT_EQ(workers.running(), 2u);
  {
    // A place that moves on (into a worker's thread) is given back once, when its last holder lets go.
    reporting::CommandWorkers::Place moved = std::move(*first);
    first.reset();
    EXPECT_EQ(workers.running(), 2u);
  }
  EXPECT_EQ(workers.running(), 1u);
  EXPECT_TRUE(workers.take()) << "a place given back is taken again";
  EXPECT_EQ(workers.running(), 1u) << "and given back when the caller drops it";
  EXPECT_EQ(reporting::CommandWorkers().limit(), reporting::MAX_COMMAND_WORKERS);
}

} // namespace
