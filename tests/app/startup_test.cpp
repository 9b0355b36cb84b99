#include "app/startup.h"

#include "fakes/fake_system.h"
#include "tk/interp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace {

// A worker that never leaves its "request": it sleeps on and keeps touching a static object. Ending
// the process must not wait for it nor destroy that object under it.
void start_stuck_worker() {
  static std::string shared_state(1024, 's');
  std::thread([] {
    for (;;) {
      volatile size_t n = shared_state.size();
      (void)n;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }).detach();
}

TEST(StartupDeathTest, EndsWithStatusZeroWhileADetachedThreadIsInsideARequest) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        tk::Interp interp;
        start_stuck_worker();
        interp.after(50, [&] { interp.call({"destroy", "."}); });
        interp.main_loop();
        app::end_process(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(StartupDeathTest, AnErrorDuringStartupEndsWithStatusOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // No display: Tk cannot start, so start-up fails before any window exists.
        ::unsetenv("DISPLAY");
        ::setenv("LOCALAPPDATA", ::testing::TempDir().c_str(), 1);
        auto system = platform::make_system();
        app::end_process(app::run_agent(*system));
      },
      ::testing::ExitedWithCode(1), "Fehler beim Start: Tk konnte nicht starten");
}

} // namespace
