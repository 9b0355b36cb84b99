#include "tk/background.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

using namespace std::chrono_literals;

namespace {

class BackgroundTest : public ::testing::Test {
protected:
  tk::Interp interp;
  std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);
  tk::Background background{interp.poster(), alive};
};

TEST_F(BackgroundTest, ResultOfTheWorkerReachesTheGuiThread) {
  const auto gui_thread = std::this_thread::get_id();
  std::thread::id worker_thread;
  std::optional<std::unique_ptr<std::string>> delivered;
  bool on_gui = false;
  background.run(
      "failed: ",
      [&] {
        worker_thread = std::this_thread::get_id();
        return std::make_unique<std::string>("done"); // a result that can only move
      },
      [&](std::unique_ptr<std::string> result) {
        on_gui = std::this_thread::get_id() == gui_thread;
        delivered = std::move(result);
      });
  ASSERT_TRUE(interp.run_until([&] { return delivered.has_value(); }, 5s));
  EXPECT_EQ(**delivered, "done");
  EXPECT_TRUE(on_gui);
  EXPECT_NE(worker_thread, gui_thread);
}

TEST_F(BackgroundTest, AThrowPrintsOneLineAndDeliversNothing) {
  std::atomic<bool> thrown{false};
  bool delivered = false;
  testing::internal::CaptureStdout();
  background.run(
      "Fehler beim Test: ",
      [&]() -> int {
        thrown = true;
        throw std::runtime_error("kaputt");
      },
      [&](int) { delivered = true; });
  // The line is printed right after the throw; give the worker a moment to get there.
  ASSERT_TRUE(interp.run_until([&] { return thrown.load(); }, 5s));
  interp.run_until([] { return false; }, 200ms);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Fehler beim Test: kaputt\n");
  EXPECT_FALSE(delivered);
}

TEST_F(BackgroundTest, ResultIsDroppedOnceTheMainWindowIsGone) {
  std::atomic<bool> release{false};
  std::atomic<bool> worked{false};
  bool delivered = false;
  background.run(
      "failed: ",
      [&] {
        while (!release) std::this_thread::sleep_for(1ms);
        worked = true;
      },
      [&] { delivered = true; });
  // The window goes while the worker is still busy.
  *alive = false;
  release = true;
  ASSERT_TRUE(interp.run_until([&] { return worked.load(); }, 5s));
  interp.run_until([] { return false; }, 200ms);
  EXPECT_FALSE(delivered);
}

} // namespace
