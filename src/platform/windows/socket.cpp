// TCP on Windows: Winsock, started once for the process and left running (the process ends with it).
#include "platform/windows/internal.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>

namespace platform {

namespace {

bool winsock_started() {
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

/// Closes the socket when the attempt ends, whichever way it ends.
struct SocketCloser {
  SOCKET s;
  ~SocketCloser() { closesocket(s); }
};

} // namespace

// The socket is non-blocking so that the time-out covers the connection attempt itself, which a blocking
// connect would not honour (it waits for the system's own SYN retries, tens of seconds).
bool WindowsSystem::tcp_connect(const std::string& host, int port, std::chrono::milliseconds timeout) {
  if (port < 1 || port > 65535 || !winsock_started()) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<unsigned short>(port));
  if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) return false;

  // Not inheritable: a child started on another thread meanwhile must not keep the connection open.
  SOCKET s = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) return false;
  SocketCloser closer{s};
  u_long non_blocking = 1;
  if (ioctlsocket(s, FIONBIO, &non_blocking) != 0) return false;

  if (connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return true;
  if (WSAGetLastError() != WSAEWOULDBLOCK) return false;
  // Winsock reports a finished connect as writable and a failed one as an exception.
  fd_set writable;
  fd_set failed;
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  FD_SET(s, &writable);
  FD_SET(s, &failed);
  const long long ms = std::max<long long>(0, timeout.count());
  timeval wait{static_cast<long>(ms / 1000), static_cast<long>((ms % 1000) * 1000)};
  if (select(0, nullptr, &writable, &failed, &wait) <= 0 || !FD_ISSET(s, &writable)) return false;
  int error = 0;
  int length = sizeof error;
  return getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) == 0 && error == 0;
}

} // namespace platform
