// The agent program itself, started with a configuration folder of its own that points it at the loopback
// status backend: what the backend receives, that hostile answers do not stop the loop, that a backend
// with a certificate the agent does not trust gets nothing, and that the operator's exit ends the program
// with status 0 while a report is in flight.
#include "fakes/status_backend.h"
#include "fakes/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Exchange = fakes::StatusBackend::Exchange;
using fakes::StatusBackend;

namespace {

const char* kManifest =
    R"({"products": {"quorvel": {"latest_version": "1.6.0"}, "velisto": {"latest_version": "4.2"}}})";

// One run of the agent program with LOCALAPPDATA in a temporary folder; its output goes to a file.
class AgentProcess {
public:
  AgentProcess(const fs::path& local_app_data, const std::string& settings) : log_(local_app_data / "agent.log") {
    fs::create_directories(local_app_data / "Velisto_Quorvel");
    std::ofstream(local_app_data / "Velisto_Quorvel" / "agent_config.ini") << "[settings]\n" << settings;
    pid_ = fork();
    if (pid_ == 0) {
      std::FILE* out = std::freopen(log_.c_str(), "w", stdout);
      if (!out || dup2(STDOUT_FILENO, STDERR_FILENO) < 0) _exit(126);
      setenv("LOCALAPPDATA", local_app_data.c_str(), 1);
      execl(QUORVEL_AGENT_BINARY, QUORVEL_AGENT_BINARY, static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~AgentProcess() {
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  /// The exit status once the program has ended within `timeout`; none while it runs.
  std::optional<int> wait_for_exit(std::chrono::milliseconds timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (!status_ && std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      std::this_thread::sleep_for(50ms);
    }
    return status_;
  }
  /// Everything the program printed so far.
  std::string output() const {
    std::ifstream in(log_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

private:
  fs::path log_;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

/// Closes the agent on this display through its close request and the service PIN.
int close_agent_as_the_operator() {
  std::string command =
      std::string("wish8.6 ") + QUORVEL_FIXTURES_DIR + "/app/close_agent.tcl " + QUORVEL_DEFAULT_SERVICE_PIN;
  return std::system(command.c_str());
}

std::string host_name() {
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  return name;
}

std::string settings_for(const std::string& endpoint, StatusBackend& manifest_server) {
  return "server_mode = custom\nserver_url = " + endpoint + "\napi_key = e2e-s3cret\nreport_interval_seconds = 1\n" +
         "update_manifest_url = " + manifest_server.server().url("/manifest.json") + "\n";
}

TEST(AgentBinary, ReportsToItsBackendSurvivesHostileAnswersAndEndsWithStatusZeroWhileAReportIsInFlight) {
  fakes::TempFolder temp{"quorvel-agent"};
  StatusBackend backend;
  backend.server().answer("GET", "/manifest.json", fakes::ScriptedAnswer::json(kManifest));
  AgentProcess agent(temp.path(), settings_for(backend.endpoint(), backend));

  ASSERT_TRUE(backend.wait_for_polls(2, 20s)) << agent.output();
  std::vector<StatusBackend::Received> reports = backend.reports();
  const nlohmann::ordered_json& report = reports[0].body;
  std::vector<std::string> keys;
  for (const auto& [key, member] : report.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "computer_name", "network_status", "uptime", "total_print_jobs", "print_jobs_since_start",
                      "sessions_total", "sessions_since_start", "email_enabled", "print_enabled", "cloud_enabled",
                      "last_session_at", "last_capture_at", "photobooth_running", "velisto_version", "quorvel_version",
                      "velisto_latest_version", "quorvel_latest_version", "api_key"}));
  EXPECT_EQ(report["computer_name"], host_name());
  EXPECT_TRUE(report["network_status"].is_string());
  EXPECT_TRUE(std::regex_match(report["uptime"].get<std::string>(), std::regex("0:00:[0-5][0-9]")));
  EXPECT_EQ(report["total_print_jobs"], 0);
  EXPECT_EQ(report["print_jobs_since_start"], 0);
  EXPECT_EQ(report["sessions_total"], 0);
  EXPECT_EQ(report["sessions_since_start"], 0);
  EXPECT_EQ(report["email_enabled"], nullptr) << "no photobooth configuration on this machine";
  EXPECT_EQ(report["photobooth_running"], false);
  EXPECT_EQ(report["quorvel_version"], "1.5.1");
  EXPECT_EQ(report["velisto_latest_version"], "4.2");
  EXPECT_EQ(report["quorvel_latest_version"], "1.6.0");
  EXPECT_EQ(report["api_key"], "e2e-s3cret");
  EXPECT_EQ(backend.polls()[0].target,
            std::string(StatusBackend::kPath) + "?action=get_commands&computer_name=" + host_name());

  // Hostile answers, one after the other; after each the loop still reports.
  for (std::pair<Exchange, fakes::ScriptedAnswer> hostile :
       {std::pair{Exchange::Report, StatusBackend::failing()}, std::pair{Exchange::Poll, StatusBackend::no_json()},
        std::pair{Exchange::Report,
                  StatusBackend::redirect("http://127.0.0.1:" + std::to_string(fakes::refused_port()) + "/gone")}}) {
    backend.answer(hostile.first, hostile.second);
    std::size_t seen = backend.reports().size();
    ASSERT_TRUE(backend.wait_for_reports(seen + 2, 20s)) << agent.output();
    backend.answer(hostile.first, std::nullopt);
  }

  // The operator closes the program while the backend holds a report unanswered.
  backend.answer(Exchange::Report, StatusBackend::silent());
  std::size_t seen = backend.reports().size();
  ASSERT_TRUE(backend.wait_for_reports(seen + 1, 20s));
  auto begin = std::chrono::steady_clock::now();
  ASSERT_EQ(close_agent_as_the_operator(), 0) << agent.output();
  std::optional<int> status = agent.wait_for_exit(15s);
  std::string printed = agent.output();
  ASSERT_TRUE(status.has_value()) << printed;
  EXPECT_EQ(*status, 0) << printed;
  // The exit gave the report in flight its 5 seconds, and no more.
  EXPECT_GE(std::chrono::steady_clock::now() - begin, 4s);
  EXPECT_NE(printed.find("Status update error: HTTP 500, Response: Internal Server Error"), std::string::npos)
      << printed;
  EXPECT_NE(printed.find("Request Error (Status or Commands): "), std::string::npos) << printed;
  EXPECT_EQ(printed.find("e2e-s3cret"), std::string::npos) << "the API key is never printed:\n" << printed;
}

TEST(AgentBinary, ABackendWithACertificateItDoesNotTrustGetsNothing) {
  fakes::TempFolder temp{"quorvel-agent-tls"};
  StatusBackend secure(fakes::TlsIdentity::self_signed());
  StatusBackend manifest;
  manifest.server().answer("GET", "/manifest.json", fakes::ScriptedAnswer::json(kManifest));
  AgentProcess agent(temp.path(), settings_for(secure.endpoint(), manifest));
  // The first cycle asks for the manifest before its report; two more cycles follow meanwhile.
  ASSERT_TRUE(manifest.server().wait_for_requests(1, 20s)) << agent.output();
  std::this_thread::sleep_for(2500ms);
  EXPECT_TRUE(secure.reports().empty());
  EXPECT_TRUE(secure.polls().empty());
  ASSERT_EQ(close_agent_as_the_operator(), 0) << agent.output();
  std::optional<int> status = agent.wait_for_exit(15s);
  std::string printed = agent.output();
  ASSERT_TRUE(status.has_value()) << printed;
  EXPECT_EQ(*status, 0);
  EXPECT_NE(printed.find("Request Error (Status or Commands): "), std::string::npos) << printed;
}

} // namespace
