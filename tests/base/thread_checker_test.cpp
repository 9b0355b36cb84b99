#include "base/thread_checker.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(ThreadChecker, TheFirstThreadOwnsItAndAnyOtherAborts) {
#if QUORVEL_THREAD_CHECKS
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  base::ThreadChecker checker;
  // Bound by a thread that has ended: this one is another.
  std::thread([&] { checker.check(); }).join();
  // The line names the call that broke the rule.
  EXPECT_DEATH(checker.check(), "thread_checker_test.cpp:[0-9]+: .*called on a thread other than its owner's");

  // Its own thread may call as often as it likes.
  base::ThreadChecker mine;
  for (int i = 0; i < 3; ++i) mine.check();
#else
  GTEST_SKIP() << "built without QUORVEL_THREAD_CHECKS";
#endif
}

} // namespace
