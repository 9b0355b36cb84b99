// tcp_connect of the Windows port against Winsock sockets of the test itself on the loopback address.
#include "windows_test.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace windows_test {
namespace {

using Clock = std::chrono::steady_clock;

long long elapsed_ms(Clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

timeval to_timeval(std::chrono::milliseconds wait) {
  return {static_cast<long>(wait.count() / 1000), static_cast<long>((wait.count() % 1000) * 1000)};
}

sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<unsigned short>(port));
  return address;
}

/// A TCP socket of the test on 127.0.0.1 with a port of the system's choice; closed with the object.
class LocalSocket {
public:
  /// `backlog` none: bound but not listening, so every connection to its port is refused.
  explicit LocalSocket(std::optional<int> backlog) {
    socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = loopback(0);
    int length = sizeof address;
    if (socket_ == INVALID_SOCKET || bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        (backlog && listen(socket_, *backlog) != 0)) {
      ADD_FAILURE() << "cannot set up a local socket: " << WSAGetLastError();
    }
    port_ = ntohs(address.sin_port);
  }
  ~LocalSocket() {
    if (socket_ != INVALID_SOCKET) closesocket(socket_);
  }
  LocalSocket(const LocalSocket&) = delete;
  LocalSocket& operator=(const LocalSocket&) = delete;

  SOCKET get() const { return socket_; }
  int port() const { return port_; }

private:
  SOCKET socket_ = INVALID_SOCKET;
  int port_ = 0;
};

/// Whether `s` becomes readable (or reports an error) within `wait`.
bool readable_within(SOCKET s, std::chrono::milliseconds wait) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(s, &readable);
  timeval limit = to_timeval(wait);
  return select(0, &readable, nullptr, nullptr, &limit) > 0;
}

enum class Attempt { Connected, Failed, Pending };

/// Starts a connection to `port` and waits up to `wait` for its outcome; keeps the socket open.
Attempt connect_and_keep(int port, std::chrono::milliseconds wait, std::vector<SOCKET>& keep) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  keep.push_back(s);
  u_long non_blocking = 1;
  ioctlsocket(s, FIONBIO, &non_blocking);
  sockaddr_in address = loopback(port);
  if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return Attempt::Connected;
  if (WSAGetLastError() != WSAEWOULDBLOCK) return Attempt::Failed;
  fd_set writable;
  fd_set failed;
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  FD_SET(s, &writable);
  FD_SET(s, &failed);
  timeval limit = to_timeval(wait);
  if (select(0, nullptr, &writable, &failed, &limit) == 0) return Attempt::Pending;
  return FD_ISSET(s, &writable) ? Attempt::Connected : Attempt::Failed;
}

class SocketTest : public WindowsSystemTest {
protected:
  // The test's own sockets need Winsock before the system under test has started it.
  void SetUp() override {
    WindowsSystemTest::SetUp();
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
  }
  void TearDown() override {
    WSACleanup();
    WindowsSystemTest::TearDown();
  }
};

TEST_F(SocketTest, AListenerIsReachedAndTheConnectionClosedAtOnce) {
  LocalSocket listener(8);
  EXPECT_TRUE(system_.tcp_connect("127.0.0.1", listener.port(), 5s));

  // The connection reached the listener and was closed without a byte sent.
  SOCKET accepted = accept(listener.get(), nullptr, nullptr);
  ASSERT_NE(accepted, INVALID_SOCKET) << WSAGetLastError();
  ASSERT_TRUE(readable_within(accepted, 2000ms));
  char byte;
  EXPECT_EQ(recv(accepted, &byte, 1, 0), 0);
  closesocket(accepted);
}

TEST_F(SocketTest, RefusedAndMalformedTargetsFail) {
  LocalSocket refusing(std::nullopt);
  const auto start = Clock::now();
  EXPECT_FALSE(system_.tcp_connect("127.0.0.1", refusing.port(), 10s));
  // Refused, not timed out (Windows itself retries a refused connection for a second or two).
  EXPECT_LT(elapsed_ms(start), 5000);

  for (auto [host, port] : std::vector<std::pair<std::string, int>>{
           {"999.1.1.1", 53}, {"not an address", 53}, {"127.0.0.1", 0}, {"127.0.0.1", 70000}}) {
    EXPECT_FALSE(system_.tcp_connect(host, port, 10s)) << host << ":" << port;
  }
}

TEST_F(SocketTest, TheTimeOutCoversTheConnectionAttempt) {
  // A listener whose accept queue is full: further connection requests get no answer, as with a
  // resolver behind a firewall that drops packets.
  LocalSocket silent(0);
  std::vector<SOCKET> fillers;
  Attempt last = Attempt::Connected;
  for (int i = 0; i < 16 && last == Attempt::Connected; ++i) last = connect_and_keep(silent.port(), 200ms, fillers);
  if (last != Attempt::Pending) {
    for (SOCKET s : fillers) closesocket(s);
    GTEST_SKIP() << "this system refuses or answers every connection request; no silent target to test against";
  }

  auto start = Clock::now();
  EXPECT_FALSE(system_.tcp_connect("127.0.0.1", silent.port(), 300ms));
  EXPECT_GE(elapsed_ms(start), 250);
  EXPECT_LT(elapsed_ms(start), 2000);

  for (SOCKET s : fillers) closesocket(s);
}

} // namespace
} // namespace windows_test
