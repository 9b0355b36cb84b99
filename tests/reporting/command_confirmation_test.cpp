// The command confirmation against a loopback backend: its body, what counts as delivered, and the one
// printed line of each failure.
#include "reporting/command_confirmation.h"

#include "fakes/loopback_server.h"
#include "reporting/status_report.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace std::chrono_literals;

// Posts one confirmation at a time and judges it by two traces: the request the loopback server
// recorded and the text on standard output. confirm() captures the output around a single post, so
// an empty string stands for delivered and a printed line for a failure. A server serves one post
// here, so scripted answers and request counts do not mix.
std::string confirm(const std::string& url, const std::string& message = "Fernwartung auf BOOTH-01 gestartet.") {
  testing::internal::CaptureStdout();
  reporting::post_command_confirmation(url, reporting::command_execution_status("BOOTH-01", "success", message, "k3y"),
                                       "k3y", {}, 1500ms);
  return testing::internal::GetCapturedStdout();
}

TEST(CommandConfirmation, PostsTheFiveMembersInTheBackendsJsonForm) {
  fakes::LoopbackServer server;
  server.answer("POST", "/status_receiver.php", fakes::ScriptedAnswer::text("<html>not json</html>"));
  std::string printed = confirm(server.url("/status_receiver.php"), "Druck- und Session-Zähler zurückgesetzt.");
  EXPECT_EQ(printed, "") << "a 200 answer is success whatever its body";

  std::vector<fakes::RecordedRequest> requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/status_receiver.php") << "nothing added to the URL";
  EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
  EXPECT_EQ(requests[0].body,
            "{\"action\": \"command_executed\", \"computer_name\": \"BOOTH-01\", \"status\": "
            "\"success\", \"message\": \"Druck- und Session-Z\\u00e4hler zur\\u00fcckgesetzt.\", "
            "\"api_key\": \"k3y\"}");
}

TEST(CommandConfirmation, EveryOtherAnswerAndEveryTransportFailureIsPrintedOnceAndNotRetried) {
  for (int status : {201, 204, 500}) {
    fakes::LoopbackServer server;
    // A 204 carries no body, so its printed line has nothing after the Response label; the other
    // answers echo the key, which has to come out as ***.
    server.answer("POST", "/s", fakes::ScriptedAnswer::text(status == 204 ? "" : "fail k3y", status));
    std::string printed = confirm(server.url("/s"));
    std::string body = status == 204 ? "" : "fail ***";
    EXPECT_EQ(printed, "Error confirming command execution status: HTTP " + std::to_string(status) +
                           ", Response: " + body + "\n");
    EXPECT_EQ(server.requests().size(), 1u);
  }
  const std::string network = "Network error confirming command execution status: ";
  for (const std::string& url : {std::string(), "http://127.0.0.1:" + std::to_string(fakes::refused_port()) + "/s"}) {
    std::string printed = confirm(url);
    // Only the beginning is compared, as the rest of the line depends on the kind of failure.
    EXPECT_EQ(printed.rfind(network, 0), 0u) << printed;
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
  }
}

} // namespace
