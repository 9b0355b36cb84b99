/*
 * Checks with real threads and the steady clock that a wait lasts its full time unless the event
 * is set.
 */
#include "base/stop_event.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(StopEvent, WaitEndsEarlyWhenSetAndOtherwiseLasts) {
  base::StopEvent stop;
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(stop.wait_for(0.05));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);

  std::thread setter([&] {
    std::this_thread::sleep_for(20ms);
    stop.set();
  });
  start = std::chrono::steady_clock::now();
  EXPECT_TRUE(stop.wait_for(30.0));
  // The wide gap between 5 and 30 seconds tolerates slow machines yet proves the early wake-up.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  setter.join();
  EXPECT_TRUE(stop.is_set());
  stop.clear();
  EXPECT_FALSE(stop.is_set());
}

} // namespace
