#include "tk/background.h"

#include <gtest/gtest.h>

#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <tcl.h>

using namespace std::chrono_literals;

namespace {

class BackgroundTest : public ::testing::Test {
protected:
  tk::Interp interp;
  std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);
  // Declared last because it takes the poster of interp and shares `alive`, which stands for the
  // main window; a test clears the flag to play the end of that window.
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
        // Written before the result is handed over and read only after it has arrived, so a plain
        // variable is enough.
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
  // A condition that is never true turns run_until into a wait of 200 ms that keeps servicing
  // events, so a wrong delivery would get its chance to show.
  interp.run_until([] { return false; }, 200ms);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Fehler beim Test: kaputt\n");
  EXPECT_FALSE(delivered);
}

TEST_F(BackgroundTest, AFailureReachesTheGuiThreadAsWhatTheWorkThrew) {
  const auto gui_thread = std::this_thread::get_id();
  std::optional<std::string> failure;
  bool on_gui = false;
  bool delivered = false;
  testing::internal::CaptureStdout();
  background.run([]() -> int { throw std::runtime_error("kaputt"); }, [&](int) { delivered = true; },
                 [&](const std::exception_ptr& error) {
                   on_gui = std::this_thread::get_id() == gui_thread;
                   // Rethrowing shows that the type survived the change of thread: failure is
                   // filled only if a runtime_error comes out.
                   try {
                     std::rethrow_exception(error);
                   } catch (const std::runtime_error& e) {
                     failure = e.what();
                   }
                 });
  ASSERT_TRUE(interp.run_until([&] { return failure.has_value(); }, 5s));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "a failure handed over is not printed as well";
  EXPECT_EQ(*failure, "kaputt");
  EXPECT_TRUE(on_gui);
  EXPECT_FALSE(delivered);
}

TEST_F(BackgroundTest, ResultAndFailureAreDroppedOnceTheMainWindowIsGone) {
  std::atomic<bool> release{false};
  std::atomic<int> worked{0};
  bool delivered = false;
  bool failed = false;
  background.run(
      "failed: ",
      [&] {
        while (!release) std::this_thread::sleep_for(1ms);
        ++worked;
      },
      [&] { delivered = true; });
  background.run(
      [&] {
        while (!release) std::this_thread::sleep_for(1ms);
        ++worked;
        throw std::runtime_error("kaputt");
      },
      [&] { delivered = true; }, [&](const std::exception_ptr&) { failed = true; });
  // The window goes while the workers are still busy.
  *alive = false;
  // Released only after the flag is cleared, so both workers finish with the window already gone.
  // The other order could let a delivery through.
  release = true;
  ASSERT_TRUE(interp.run_until([&] { return worked.load() == 2; }, 5s));
  interp.run_until([] { return false; }, 200ms);
  EXPECT_FALSE(delivered);
  EXPECT_FALSE(failed);
}

TEST_F(BackgroundTest, DeliverSaysWhetherItHandedTheWorkOver) {
  int ran = 0;
  EXPECT_TRUE(background.deliver([&] { ++ran; }));
  ASSERT_TRUE(interp.run_until([&] { return ran == 1; }, 5s));
  // Handed over, then the main window goes before its turn: it never runs.
  EXPECT_TRUE(background.deliver([&] { ran += 100; }));
  *alive = false;
  interp.run_until([] { return false; }, 100ms);
  EXPECT_EQ(ran, 1);
  EXPECT_FALSE(background.deliver([&] { ++ran; })) << "the main window is gone";

  // The GUI thread takes no more work: not handed over either.
  tk::Background closed{interp.poster(), std::make_shared<std::atomic<bool>>(true)};
  interp.poster()->close();
  EXPECT_FALSE(closed.deliver([&] { ++ran; }));
  interp.run_until([] { return false; }, 100ms);
  EXPECT_EQ(ran, 1);
}

TEST_F(BackgroundTest, OnGuiRunsAtOnceOnTheGuiThreadAndIsHandedOverFromAnother) {
  const auto gui_thread = std::this_thread::get_id();
  bool at_once = false;
  background.on_gui([&] { at_once = true; });
  EXPECT_TRUE(at_once);

  std::vector<std::thread::id> ran_on;
  // The thread is joined before any event is serviced, so the call has returned while its function
  // still waits in the queue.
  std::thread([&] { background.on_gui([&] { ran_on.push_back(std::this_thread::get_id()); }); }).join();
  EXPECT_TRUE(ran_on.empty()) << "the caller does not wait for it";
  ASSERT_TRUE(interp.run_until([&] { return !ran_on.empty(); }, 5s));
  EXPECT_EQ(ran_on, (std::vector<std::thread::id>{gui_thread}));

  // Once the window is gone, what another thread hands over is dropped.
  *alive = false;
  std::thread([&] { background.on_gui([&] { ran_on.push_back(std::this_thread::get_id()); }); }).join();
  interp.run_until([] { return false; }, 200ms);
  EXPECT_EQ(ran_on.size(), 1u);
}

// Tcl's allocator keeps one cache per thread that allocated through it, listed by Tcl_GetMemoryInfo.
int tcl_allocator_caches(tk::Interp& interp) {
  Tcl_DString info;
  Tcl_DStringInit(&info);
  Tcl_GetMemoryInfo(&info);
  // The text is a Tcl list with one element per cache, so its length is the count. It is copied
  // into an Obj before the DString that owns it is freed.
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
