/*
 * Exercises the requests that ask a running booth to shut down over its local HTTP interface, and
 * the settings that supply its address and PIN. Sockets on the loopback address play the booth,
 * mostly as scripted servers that record what they receive. The sign-in with the PIN comes first,
 * then the shutdown request with the cookie from that sign-in; a failed sign-in ends the exchange.
 * Outcomes are judged by the returned flag, the line printed to standard output and the recorded
 * requests.
 */
#include "photobooth/local_interface.h"

#include "fakes/loopback_server.h"

#include <gtest/gtest.h>

#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using fakes::ScriptedAnswer;

base::SettingsSection settings(base::SettingsSection::Entries entries) {
  return base::SettingsSection(std::move(entries));
}

TEST(LocalInterface, BaseAddressAndAdminPin) {
  struct Case {
    std::optional<std::string> url;
    std::string expected;
  };
  // A missing, empty or blank entry gives the default address. "///" is not blank, so it is cut
  // down to "" and the default does not step in. In the booth.local case the outer blanks must go
  // before the slashes, because a blank follows the last slash.
  for (const Case& c : std::vector<Case>{{std::nullopt, "http://127.0.0.1:8000"},
                                         {"", "http://127.0.0.1:8000"},
                                         {"   ", "http://127.0.0.1:8000"},
                                         {" http://booth.local:9000/// ", "http://booth.local:9000"},
                                         {"///", ""}}) {
    base::SettingsSection::Entries entries;
    if (c.url) entries.push_back({"photobooth_backend_url", *c.url});
    EXPECT_EQ(photobooth::_get_photobooth_backend_url(settings(entries)), c.expected) << c.url.value_or("(missing)");
  }
  // The booth's own PIN wins over service_pin; one that is blank after trimming counts as missing
  // and lets service_pin through, trimmed as well.
  EXPECT_EQ(photobooth::_get_photobooth_admin_pin(settings({{"photobooth_admin_pin", " 9876 "}, {"service_pin", "1"}})),
            "9876");
  EXPECT_EQ(
      photobooth::_get_photobooth_admin_pin(settings({{"photobooth_admin_pin", "  "}, {"service_pin", " 1234 "}})),
      "1234");
  EXPECT_EQ(photobooth::_get_photobooth_admin_pin(settings({})), "");
}

class GracefulShutdownTest : public ::testing::Test {
protected:
  fakes::LoopbackServer booth;
  base::SettingsSection config{base::SettingsSection::Entries{{"photobooth_admin_pin", "4711"}}};

  // The added slash makes each test that keeps this address also check that joining it with
  // "/api/..." gives no double slash.
  void SetUp() override { config.set("photobooth_backend_url", booth.base_url() + "/"); }
  /// Runs the request and returns its result and what it printed.
  std::pair<bool, std::string> request() {
    // GoogleTest allows one capture of standard output at a time, so it is opened and closed
    // within a single call.
    testing::internal::CaptureStdout();
    bool accepted = photobooth::_request_photobooth_graceful_shutdown(config, {});
    return {accepted, testing::internal::GetCapturedStdout()};
  }
};

TEST_F(GracefulShutdownTest, SignInThenShutdownOnTheSameCookie) {
  booth.answer("POST", "/api/admin/login", [](const fakes::RecordedRequest&) {
    ScriptedAnswer answer = ScriptedAnswer::json("{}");
    answer.headers.push_back({"Set-Cookie", "pbsid=abc; Path=/"});
    return answer;
  });
  booth.answer("POST", "/api/admin/shutdown", ScriptedAnswer::json("{}"));
  EXPECT_EQ(request(), (std::pair<bool, std::string>{true, ""}));
  auto requests = booth.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].body, "{\"pin\":\"4711\"}");
  EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
  // The first request carries no cookie, so the pbsid seen in the second can only come from the
  // answer to the sign-in.
  EXPECT_TRUE(requests[0].cookies.empty());
  EXPECT_EQ(requests[1].body, "{}");
  EXPECT_EQ(requests[1].cookies.at("pbsid"), "abc");
}

TEST_F(GracefulShutdownTest, OnlyStatus200Counts) {
  struct Case {
    int login;
    int shutdown;
    std::string printed;
    std::size_t requests;
  };
  // Other success codes such as 202 and 204 are failures too. Where the sign-in fails, the count
  // stays at 1 although the shutdown route would have answered 200.
  for (const Case& c : std::vector<Case>{
           {401, 200, "Failed to authenticate against photobooth backend (HTTP 401).\n", 1},
           {200, 202, "Photobooth backend shutdown endpoint returned HTTP 202.\n", 2},
           {200, 204, "Photobooth backend shutdown endpoint returned HTTP 204.\n", 2},
           {500, 200, "Failed to authenticate against photobooth backend (HTTP 500).\n", 1},
           {200, 500, "Photobooth backend shutdown endpoint returned HTTP 500.\n", 2},
       }) {
    // A new server for each case starts with an empty request log, which the exact count below
    // relies on.
    fakes::LoopbackServer server;
    config.set("photobooth_backend_url", server.base_url());
    server.answer("POST", "/api/admin/login", ScriptedAnswer::json("{}", c.login));
    server.answer("POST", "/api/admin/shutdown", ScriptedAnswer::json("{}", c.shutdown));
    EXPECT_EQ(request(), (std::pair<bool, std::string>{false, c.printed}));
    EXPECT_EQ(server.requests().size(), c.requests);
  }
}

TEST_F(GracefulShutdownTest, NothingIsSentWithoutAnAddressOrAPin) {
  config.set("photobooth_backend_url", "///");
  EXPECT_EQ(request(), (std::pair<bool, std::string>{false, ""}));
  config.set("photobooth_backend_url", booth.base_url());
  // Now the address is good and both PIN entries are blank, so the missing PIN alone stops the
  // request, again without a printed line.
  config.set("photobooth_admin_pin", " ");
  config.set("service_pin", "");
  EXPECT_EQ(request(), (std::pair<bool, std::string>{false, ""}));
  EXPECT_TRUE(booth.requests().empty());
}

TEST_F(GracefulShutdownTest, AnAnswerThatIsNoHttpIsATransportFailure) {
  // A port that answers with bytes that are no HTTP at all, then hangs up.
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  // The zeroed port lets bind choose a free one; getsockname then writes it into this structure,
  // where ntohs reads it for the address.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  socklen_t length = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  std::thread garbage([listener] {
    int client = ::accept(listener, nullptr, nullptr);
    // The blank after \x02 ends the hex escape, and sizeof reply - 1 keeps the terminating NUL out
    // of what is sent.
    const char reply[] = "\x01\x02 kein HTTP\r\n\r\n";
    (void)!::write(client, reply, sizeof reply - 1);
    ::close(client);
  });
  config.set("photobooth_backend_url", "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)));
  auto [accepted, printed] = request();
  // The thread still uses the listener, so it has to finish before the socket is closed.
  garbage.join();
  ::close(listener);
  EXPECT_FALSE(accepted);
  // rfind with position 0 can match only at the very start, so this tests the prefix and leaves
  // the transport's own wording open.
  EXPECT_EQ(printed.rfind("Could not reach photobooth backend for graceful shutdown: ", 0), 0u) << printed;
}

TEST_F(GracefulShutdownTest, UnreachableAndRedirectedSignInsFail) {
  config.set("photobooth_backend_url", "http://127.0.0.1:" + std::to_string(fakes::refused_port()));
  auto [refused, line] = request();
  EXPECT_FALSE(refused);
  EXPECT_EQ(line.rfind("Could not reach photobooth backend for graceful shutdown: ", 0), 0u) << line;

  // A sign-in that answers with a redirect is not followed: the PIN goes nowhere else.
  fakes::LoopbackServer elsewhere;
  elsewhere.answer("POST", "/api/admin/login", ScriptedAnswer::json("{}"));
  config.set("photobooth_backend_url", booth.base_url());
  // Status 307 asks a client to repeat the same method and body, so following it would hand the
  // PIN to the second server. That server would accept the sign-in, which makes its empty log the
  // proof.
  booth.answer("POST", "/api/admin/login", ScriptedAnswer::redirect(307, elsewhere.url("/api/admin/login")));
  auto [redirected, printed] = request();
  EXPECT_FALSE(redirected);
  EXPECT_EQ(printed, "Failed to authenticate against photobooth backend (HTTP 307).\n");
  EXPECT_TRUE(elsewhere.requests().empty());
  EXPECT_EQ(printed.find("4711"), std::string::npos);
}

} // namespace
