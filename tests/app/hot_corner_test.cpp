#include "app/hot_corner.h"

#include <gtest/gtest.h>

namespace {

TEST(HotCorner, OnlyAnUnbrokenTenSecondHoldFiresAndTheNextHoldStartsAfresh) {
  app::HotCorner corner;
  EXPECT_FALSE(corner.poll(true, 100.0));
  EXPECT_FALSE(corner.poll(true, 109.9));
  // Letting go restarts the count.
  EXPECT_FALSE(corner.poll(false, 109.95));
  EXPECT_FALSE(corner.poll(true, 110.0));
  EXPECT_FALSE(corner.poll(true, 119.9));
  EXPECT_TRUE(corner.poll(true, 120.0));
  // Still held after firing: a new ten seconds from here.
  EXPECT_FALSE(corner.poll(true, 120.1));
  EXPECT_FALSE(corner.poll(true, 130.0));
  EXPECT_TRUE(corner.poll(true, 130.1));
}

TEST(HotCorner, ResetForgetsTheHoldAndTheOpenQuestion) {
  app::HotCorner corner;
  corner.poll(true, 0.0);
  corner.set_dialog_open(true);
  corner.reset();
  EXPECT_FALSE(corner.dialog_open());
  EXPECT_FALSE(corner.poll(true, 10.0));
}

} // namespace
