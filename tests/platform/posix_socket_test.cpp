// tcp_connect of the POSIX port against sockets of the test itself on the loopback address: outside
// addresses cannot be relied on (a sandbox or a proxy may answer for any address, or nothing may answer
// at all).
#include "platform/system.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

/// A TCP socket of the test on 127.0.0.1 with a port of the system's choice; closed with the object.
class LocalSocket {
public:
  /// `backlog` none: bound but not listening, so every connection to its port is refused at once.
  explicit LocalSocket(std::optional<int> backlog) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        (backlog && ::listen(fd_, *backlog) != 0)) {
      ADD_FAILURE() << "cannot set up a local socket";
    }
    port_ = ntohs(address.sin_port);
  }
  ~LocalSocket() {
    if (fd_ >= 0) ::close(fd_);
  }
  LocalSocket(const LocalSocket&) = delete;
  LocalSocket& operator=(const LocalSocket&) = delete;

  int fd() const { return fd_; }
  int port() const { return port_; }

private:
  int fd_ = -1;
  int port_ = 0;
};

/// Starts a connection to `port` and waits up to `wait` for it to be set up; keeps the socket open.
bool connect_and_keep(int port, std::chrono::milliseconds wait, std::vector<int>& keep) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  keep.push_back(fd);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<unsigned short>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return true;
  pollfd entry{fd, POLLOUT, 0};
  return ::poll(&entry, 1, static_cast<int>(wait.count())) > 0;
}

long long elapsed_ms(Clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

class PosixSocketTest : public ::testing::Test {
protected:
  std::unique_ptr<platform::System> system = platform::make_system();
};

TEST_F(PosixSocketTest, AListenerIsReachedAndTheConnectionClosedAtOnce) {
  LocalSocket listener(8);
  EXPECT_TRUE(system->tcp_connect("127.0.0.1", listener.port(), 2s));

  // The connection reached the listener and was closed without a byte sent.
  int accepted = ::accept(listener.fd(), nullptr, nullptr);
  ASSERT_GE(accepted, 0);
  pollfd entry{accepted, POLLIN, 0};
  ASSERT_EQ(::poll(&entry, 1, 2000), 1);
  char byte;
  EXPECT_EQ(::recv(accepted, &byte, 1, 0), 0);
  ::close(accepted);
}

TEST_F(PosixSocketTest, RefusedAndMalformedTargetsFailAtOnce) {
  LocalSocket refusing(std::nullopt);
  struct Case {
    std::string host;
    int port;
  };
  const std::vector<Case> table = {
      {"127.0.0.1", refusing.port()}, // refused
      {"999.1.1.1", 53},              // not an address
      {"not an address", 53},
      {"localhost", refusing.port()}, // names are not looked up
      {"127.0.0.1", 0},               // ports out of range
      {"127.0.0.1", 70000},
      {"127.0.0.1", -1},
  };
  const auto start = Clock::now();
  for (const auto& c : table) EXPECT_FALSE(system->tcp_connect(c.host, c.port, 2s)) << c.host << ":" << c.port;
  // A refusal answers at once: nothing above waited for a time-out.
  EXPECT_LT(elapsed_ms(start), 1000);
}

TEST_F(PosixSocketTest, TheTimeOutCoversTheConnectionAttempt) {
  // A listener whose accept queue is full: the system drops further connection requests, so an attempt
  // never gets an answer, as with a resolver behind a firewall that drops packets.
  LocalSocket silent(0);
  std::vector<int> fillers;
  bool full = false;
  for (int i = 0; i < 16 && !full; ++i) full = !connect_and_keep(silent.port(), 100ms, fillers);
  if (!full) {
    for (int fd : fillers) ::close(fd);
    GTEST_SKIP() << "this system answers every connection request; no silent target to test against";
  }

  auto start = Clock::now();
  EXPECT_FALSE(system->tcp_connect("127.0.0.1", silent.port(), 200ms));
  // The time-out given, and not the system's own connect time-out of many seconds.
  EXPECT_GE(elapsed_ms(start), 195);
  EXPECT_LT(elapsed_ms(start), 1000);

  for (int fd : fillers) ::close(fd);
}

} // namespace
