// The wall clock as the agent reads it: seconds since the Unix epoch, with fractions.
#pragma once

#include <chrono>

namespace base {

inline double unix_time_seconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

} // namespace base
