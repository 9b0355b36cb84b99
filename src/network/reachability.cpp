// The reachability test: a plain TCP connect with a real time-out, on Winsock or POSIX sockets. The
// socket is non-blocking so that the time-out covers the connection attempt itself, which a blocking
// connect would not honour (it waits for the system's own SYN retries, tens of seconds).
#include "network/network_status.h"

#include <algorithm>
#include <climits>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace network {

const std::vector<ConnectionTarget>& connection_targets() {
  // Cloudflare, Google and Quad9: three operators, so one operator's outage or block is not "offline".
  static const std::vector<ConnectionTarget> targets{{"1.1.1.1", 53}, {"8.8.8.8", 53}, {"9.9.9.9", 53}};
  return targets;
}

namespace {

/// The address of a target, false when the address is not a dotted IPv4 address or the port is out of range.
bool make_address(const ConnectionTarget& target, sockaddr_in& address) {
  if (target.second < 1 || target.second > 65535) return false;
  address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<unsigned short>(target.second));
  return inet_pton(AF_INET, target.first.c_str(), &address.sin_addr) == 1;
}

#ifdef _WIN32

bool winsock_started() {
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

bool try_connect(const ConnectionTarget& target, std::chrono::milliseconds timeout) {
  sockaddr_in address;
  if (!winsock_started() || !make_address(target, address)) return false;
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return false;
  bool connected = false;
  u_long non_blocking = 1;
  if (ioctlsocket(s, FIONBIO, &non_blocking) == 0) {
    if (connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
      connected = true;
    } else if (WSAGetLastError() == WSAEWOULDBLOCK) {
      // Winsock reports a finished connect as writable and a failed one as an exception.
      fd_set writable;
      fd_set failed;
      FD_ZERO(&writable);
      FD_ZERO(&failed);
      FD_SET(s, &writable);
      FD_SET(s, &failed);
      const long long ms = std::max<long long>(0, timeout.count());
      timeval wait{static_cast<long>(ms / 1000), static_cast<long>((ms % 1000) * 1000)};
      if (select(0, nullptr, &writable, &failed, &wait) > 0 && FD_ISSET(s, &writable)) {
        int error = 0;
        int length = sizeof error;
        connected = getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) == 0 && error == 0;
      }
    }
  }
  closesocket(s);
  return connected;
}

#else

/// Closes the socket when the attempt ends, whichever way it ends.
struct SocketCloser {
  int fd;
  ~SocketCloser() { ::close(fd); }
};

bool try_connect(const ConnectionTarget& target, std::chrono::milliseconds timeout) {
  sockaddr_in address;
  if (!make_address(target, address)) return false;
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

#endif

} // namespace

bool _has_internet_connection(const std::vector<ConnectionTarget>& targets, std::chrono::milliseconds timeout) {
  // One after another, never in parallel: the first answer decides, and nothing else is opened.
  for (const auto& target : targets) {
    if (try_connect(target, timeout)) return true;
  }
  return false;
}

} // namespace network
