#include "fakes/full_disk.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {

std::mutex folder_mutex;
/// The full folder with a trailing "/"; empty while no FullDisk lives.
std::string full_folder;
std::atomic<bool> any_full{false};

/// Whether the open file `fd` lies below the full folder, by the name the system gives it.
bool below_full_folder(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char name[PATH_MAX];
  const ssize_t length = ::readlink(link, name, sizeof name);
  if (length <= 0) return false;
  const std::lock_guard lock(folder_mutex);
  return !full_folder.empty() && static_cast<std::size_t>(length) > full_folder.size() &&
         std::memcmp(name, full_folder.data(), full_folder.size()) == 0;
}

} // namespace

// Every write of the process, the C and C++ libraries' own included, comes through here.
extern "C" ssize_t write(int fd, const void* buffer, size_t count) {
  using Write = ssize_t (*)(int, const void*, size_t);
  static const Write system_write = reinterpret_cast<Write>(::dlsym(RTLD_NEXT, "write"));
  if (any_full.load()) {
    const int kept = errno;
    const bool full = below_full_folder(fd);
    errno = kept;
    if (full) {
      errno = ENOSPC;
      return -1;
    }
  }
  return system_write(fd, buffer, count);
}

namespace fakes {

FullDisk::FullDisk(const std::filesystem::path& folder) {
  const std::lock_guard lock(folder_mutex);
  full_folder = std::filesystem::canonical(folder).string() + "/";
  any_full = true;
}

FullDisk::~FullDisk() {
  const std::lock_guard lock(folder_mutex);
  any_full = false;
  full_folder.clear();
}

} // namespace fakes
