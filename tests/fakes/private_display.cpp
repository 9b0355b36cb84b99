// Gives this test process an X display of its own. The widget tests check what lies under the pointer
// ("winfo containing") and generate crossing events; on a display shared with other test processes running
// in parallel, their windows could cover ours or send our buttons real Enter and Leave events. When Xvfb is
// not installed, or QUORVEL_TEST_SHARED_DISPLAY is set, the tests use the display they were given.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// The screen of the private display; a test target may ask for another size.
#ifndef QUORVEL_TEST_SCREEN
#define QUORVEL_TEST_SCREEN "1600x1200x24"
#endif

namespace {

class PrivateDisplay : public ::testing::Environment {
public:
  void SetUp() override {
    if (std::getenv("QUORVEL_TEST_SHARED_DISPLAY")) return;
    int fds[2];
    if (pipe(fds) != 0) return;
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      // The server goes with this process, also when a test crashes.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(1);
      close(fds[0]);
      const int devnull = open("/dev/null", O_WRONLY);
      if (devnull >= 0) {
        dup2(devnull, STDOUT_FILENO);
        dup2(devnull, STDERR_FILENO);
      }
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", QUORVEL_TEST_SCREEN, "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    if (pid_ < 0) {
      close(fds[0]);
      return;
    }
    std::string number;
    pollfd wait_for{fds[0], POLLIN, 0};
    char c = 0;
    while (poll(&wait_for, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
      std::fprintf(stderr, "no private X display (Xvfb missing?): using DISPLAY as given\n");
      stop();
      return;
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
  }

  void TearDown() override { stop(); }

private:
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  pid_t pid_ = -1;
};

[[maybe_unused]] ::testing::Environment* const private_display =
    ::testing::AddGlobalTestEnvironment(new PrivateDisplay);

} // namespace
