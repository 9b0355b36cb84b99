// Counts of this test process's threads and of its children that ended and were never reaped, read from
// /proc, for tests that bound the threads a flood may start or that look for zombies. Linux only.
#pragma once

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace fakes {

/// The threads of this process that run now.
inline std::size_t thread_count() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

/// The children of this process that have ended and wait to be reaped (state Z).
inline std::size_t zombie_children() {
  std::size_t count = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // "pid (name) state ppid ...": the name may hold blanks and parentheses, so read from the last ")".
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos || close + 4 >= line.size()) continue;
    const char state = line[close + 2];
    const long parent = std::stol(line.substr(close + 4));
    if (state == 'Z' && parent == static_cast<long>(::getpid())) ++count;
  }
  return count;
}

} // namespace fakes
