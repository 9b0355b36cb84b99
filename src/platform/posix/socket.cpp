// TCP on POSIX systems: a non-blocking connect, waited for with poll().
#include "platform/posix/internal.h"

#include <algorithm>
#include <cerrno>
#include <climits>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

/// Closes the socket when the attempt ends, whichever way it ends.
struct SocketCloser {
  int fd;
  ~SocketCloser() { ::close(fd); }
};

} // namespace

// The socket is non-blocking so that the time-out covers the connection attempt itself, which a blocking
// connect would not honour (it waits for the system's own SYN retries, tens of seconds).
bool PosixSystem::tcp_connect(const std::string& host, int port, std::chrono::milliseconds timeout) {
  if (port < 1 || port > 65535) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<unsigned short>(port));
  if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) return false;

  // Close-on-exec: child processes started on other threads meanwhile must not inherit the socket.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  SocketCloser closer{fd};

  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return true;
  if (errno != EINPROGRESS) return false;

  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    const int wait_ms = static_cast<int>(std::clamp<long long>(left.count(), 0, INT_MAX));
    pollfd entry{fd, POLLOUT, 0};
    const int ready = ::poll(&entry, 1, wait_ms);
    if (ready > 0) break;
    if (ready == 0) return false; // timed out
    if (errno != EINTR) return false;
  }
  int error = 0;
  socklen_t length = sizeof error;
  return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

} // namespace platform
