#include "tk/background.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include <tcl.h>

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

// Tcl's allocator keeps one cache per thread that allocated through it, listed by Tcl_GetMemoryInfo.
int tcl_allocator_caches(tk::Interp& interp) {
  Tcl_DString info;
  Tcl_DStringInit(&info);
  Tcl_GetMemoryInfo(&info);
  int count = static_cast<int>(interp.split_list(tk::Obj(std::string(Tcl_DStringValue(&info)))).size());
  Tcl_DStringFree(&info);
  return count;
}

TEST_F(BackgroundTest, WorkersThatDeliveredLeaveNoAllocatorCacheBehind) {
  // The status refresh starts a worker every few seconds for the life of the process: a cache of some
  // 16 KB left by each would grow the process without end.
  const int before = tcl_allocator_caches(interp);
  constexpr int kWorkers = 20;
  int delivered = 0;
  for (int i = 0; i < kWorkers; ++i)
    background.run(
        "failed: ", [] { return 1; }, [&](int) { ++delivered; });
  ASSERT_TRUE(interp.run_until([&] { return delivered == kWorkers; }, 5s));
  // A worker ends just after its delivery; its cache goes as its thread ends.
  EXPECT_TRUE(interp.run_until([&] { return tcl_allocator_caches(interp) <= before; }, 5s))
      << tcl_allocator_caches(interp) - before << " of " << kWorkers << " workers left their cache";
}

} // namespace
