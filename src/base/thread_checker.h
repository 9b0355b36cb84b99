// ThreadChecker: a thread rule of the owner beside it ("GUI thread only", "reporting thread only") checked
// where the builds the tests run can see it.
#pragma once

#include <source_location>

#if QUORVEL_THREAD_CHECKS
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#endif

namespace base {

/// Bound to the first thread that calls check(); a later call from any other thread prints where it was
/// made to standard error and aborts, so a test that breaks the rule fails at the call. Built in only
/// with QUORVEL_THREAD_CHECKS, which every build but Release and MinSizeRel defines (the suites run in
/// RelWithDebInfo builds, the agent that is shipped is a Release build): elsewhere the class is empty and
/// check() does nothing. check() may be called from any thread; that is its point.
class ThreadChecker {
public:
  void check(std::source_location where = std::source_location::current()) const {
#if QUORVEL_THREAD_CHECKS
    const std::thread::id caller = std::this_thread::get_id();
    std::thread::id bound{};
    if (thread_.compare_exchange_strong(bound, caller) || bound == caller) return;
    std::fprintf(stderr, "%s:%u: %s: called on a thread other than its owner's\n", where.file_name(),
                 static_cast<unsigned>(where.line()), where.function_name());
    std::fflush(stderr);
    std::abort();
#else
    (void)where;
#endif
  }

private:
#if QUORVEL_THREAD_CHECKS
  mutable std::atomic<std::thread::id> thread_{};
#endif
};

} // namespace base
