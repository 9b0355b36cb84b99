// The reporting loop through the real application, against the loopback status backend: what the backend
// receives, what the two rows show, and that no backend, however it answers, stops the loop or the exit.
#include "app/status_agent_app.h"

#include "fakes/fake_system.h"
#include "fakes/process_counts.h"
#include "fakes/test_agent.h"
#include "fakes/status_backend.h"
#include "fakes/temp_folder.h"
#include "fakes/tk_events.h"
#include "reporting/status_report.h"
#include "theme/palette.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <regex>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Exchange = fakes::StatusBackend::Exchange;
using fakes::StatusBackend;

namespace {

const char* kManifest =
    R"({"products": {"quorvel": {"latest_version": "1.6.0"}, "velisto": {"latest_version": "4.2"}}})";

// The application, its interpreter and the backends are left to the end of the process, as in the agent:
// the reporting thread and the command threads may still hold them.
class AppReportingTest : public fakes::AgentTest {
protected:
  fakes::FakeSystem* system = new fakes::FakeSystem;
  StatusBackend* backend = new StatusBackend;

  // The agent trusts the CA bundle beside its program, here the one the build installs.
  void SetUp() override { system->exe_path = fs::path(QUORVEL_BUILD_DIR) / "quorvel"; }

  /// Starts the application reporting to `endpoint` (the backend's by default) every `interval`.
  void start(std::string endpoint = "", const std::string& interval = "1", const std::string& more = "") {
    if (endpoint.empty()) endpoint = backend->endpoint();
    backend->server().answer("GET", "/update-manifest.json", fakes::ScriptedAnswer::json(kManifest));
    std::ofstream(ini) << "[settings]\nserver_mode = custom\nserver_url = " << endpoint << "\napi_key =  s3cret-key \n"
                       << "report_interval_seconds = " << interval << "\n"
                       << "update_manifest_url = " << backend->server().url("/update-manifest.json") << "\n"
                       << more;
    build_agent(*system);
    // Short time-outs, set before the first exchange can have taken them (the thread reads them per cycle).
    agent->timings.status_report_timeout = 1500ms;
    agent->timings.command_poll_timeout = 1500ms;
  }
  std::string value(std::string_view key) {
    return interp->call({agent->main_window->find_label(key)->value_label, "cget", "-text"});
  }
  std::string status_color() {
    return interp->call({agent->main_window->find_label("label_status")->value_label, "cget", "-foreground"});
  }
  /// Runs the event loop until the last-report row shows `text` (a prefix is enough).
  bool last_report_becomes(const std::string& text, std::chrono::milliseconds timeout = 8s) {
    return interp->run_until([&] { return value("label_last_report").rfind(text, 0) == 0; }, timeout);
  }
  /// Keeps the event loop running for `time`.
  void pump(std::chrono::milliseconds time) {
    interp->run_until([] { return false; }, time);
  }
};

TEST_F(AppReportingTest, ReportsEveryMemberInOrderAndPollsAfterEachReport) {
  start();
  EXPECT_EQ(value("label_status"), agent->get_string("status_running")) << "set by construction";
  ASSERT_TRUE(backend->wait_for_polls(2, 10s));
  ASSERT_TRUE(last_report_becomes("\xE2\x9C\x85"));
  EXPECT_EQ(value("label_status"), agent->get_string("status_running"));
  EXPECT_EQ(status_color(), agent->COLORS.success);
  EXPECT_TRUE(std::regex_match(value("label_last_report"),
                               std::regex(".*Successfully sent at [0-2][0-9]:[0-5][0-9]:[0-5][0-9]")));

  std::vector<StatusBackend::Received> reports = backend->reports();
  ASSERT_GE(reports.size(), 2u);
  const nlohmann::ordered_json& report = reports[0].body;
  std::vector<std::string> keys;
  for (const auto& [key, member] : report.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "computer_name", "network_status", "uptime", "total_print_jobs", "print_jobs_since_start",
                      "sessions_total", "sessions_since_start", "email_enabled", "print_enabled", "cloud_enabled",
                      "last_session_at", "last_capture_at", "photobooth_running", "velisto_version", "quorvel_version",
                      "velisto_latest_version", "quorvel_latest_version", "api_key"}));
  EXPECT_EQ(report["computer_name"], "BOOTH-01");
  EXPECT_EQ(report["network_status"], agent->get_string("network_offline"));
  EXPECT_TRUE(std::regex_match(report["uptime"].get<std::string>(), std::regex("0:00:0[0-9]")));
  EXPECT_EQ(report["total_print_jobs"], 0);
  EXPECT_EQ(report["sessions_total"], 0);
  EXPECT_EQ(report["photobooth_running"], false);
  EXPECT_EQ(report["quorvel_version"], "1.5.1");
  EXPECT_EQ(report["velisto_latest_version"], "4.2");
  EXPECT_EQ(report["quorvel_latest_version"], "1.6.0");
  EXPECT_EQ(report["api_key"], "s3cret-key") << "trimmed";
  // The body is written in the backend's form, as JSON with its content type.
  EXPECT_EQ(reports[0].request.body, reporting::json_request_body(report));
  EXPECT_EQ(reports[0].request.header("Content-Type"), "application/json");

  std::vector<fakes::RecordedRequest> polls = backend->polls();
  EXPECT_EQ(polls[0].target, std::string(StatusBackend::kPath) + "?action=get_commands&computer_name=BOOTH-01");
  EXPECT_TRUE(polls[0].body.empty());
  EXPECT_TRUE(agent->stop_reporting_thread(5s));
}

// Every way a backend can fail a cycle: the rows it leaves, and whether the poll of that cycle ran.
struct Failure {
  const char* name;
  std::function<std::string(StatusBackend&)> arrange; ///< returns the endpoint to report to
  const char* last_report;
  bool polled;
  const char* printed = ""; ///< a line the cycle prints
};

/// A poll answered with "[" streamed without end under the Content-Length `announced` (0: none).
std::function<std::string(StatusBackend&)> endless_poll(std::uint64_t announced) {
  return [announced](StatusBackend& b) {
    fakes::ScriptedAnswer endless = fakes::ScriptedAnswer::json(std::string(64 * 1024, '['));
    endless.endless_length = announced;
    b.answer(Exchange::Poll, endless);
    return b.endpoint();
  };
}
constexpr const char* kTooLong =
    "Request Error (Status or Commands): The answer's body is longer than 1048576 bytes; the transfer was ended\n";

class AppReportingFailureTest : public AppReportingTest, public ::testing::WithParamInterface<Failure> {};

TEST_P(AppReportingFailureTest, ShowsTheOutcomeAndGoesOnWithTheNextCycle) {
  const Failure& failure = GetParam();
  std::string endpoint = failure.arrange(*backend);
  testing::internal::CaptureStdout();
  start(endpoint);
  bool shown = last_report_becomes(failure.last_report);
  // The loop goes on: a second cycle begins with the sending row.
  bool second_cycle =
      interp->run_until([&] { return value("label_status") == agent->get_string("status_sending"); }, 8s);
  bool stopped = agent->stop_reporting_thread(5s);
  std::string printed = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(shown) << value("label_last_report") << "\n" << printed;
  EXPECT_TRUE(second_cycle);
  EXPECT_TRUE(stopped);
  EXPECT_EQ(backend->polls().empty(), !failure.polled) << printed;
  EXPECT_NE(printed.find(failure.printed), std::string::npos) << printed;
  EXPECT_EQ(printed.find("s3cret-key"), std::string::npos) << "the API key is never printed:\n" << printed;
}

INSTANTIATE_TEST_SUITE_P(
    Backends, AppReportingFailureTest,
    ::testing::Values(
        Failure{"Report500",
                [](StatusBackend& b) {
                  // An answer that echoes the request must not print the key either.
                  b.answer(Exchange::Report, fakes::ScriptedAnswer::text("rejected key s3cret-key", 500));
                  return b.endpoint();
                },
                "HTTP 500", true},
        Failure{"Report201",
                [](StatusBackend& b) {
                  b.answer(Exchange::Report, fakes::ScriptedAnswer::text("created", 201));
                  return b.endpoint();
                },
                "HTTP 201", true},
        Failure{"PollNoJson",
                [](StatusBackend& b) {
                  b.answer(Exchange::Poll, StatusBackend::no_json());
                  return b.endpoint();
                },
                "Network Error", true},
        // Each of these once ended the agent or grew it without bound.
        Failure{"PollNestedDeepInParam",
                [](StatusBackend& b) {
                  b.answer(Exchange::Poll,
                           fakes::ScriptedAnswer::json(R"({"command": "x", "param": )" + std::string(25000, '[') +
                                                       std::string(25000, ']') + "}"));
                  return b.endpoint();
                },
                "Network Error", true,
                "Request Error (Status or Commands): arrays and objects nested deeper than 1000 levels\n"},
        Failure{"PollNestedDeepAlone",
                [](StatusBackend& b) {
                  b.answer(Exchange::Poll,
                           fakes::ScriptedAnswer::json(std::string(100000, '[') + std::string(100000, ']')));
                  return b.endpoint();
                },
                "Network Error", true,
                "Request Error (Status or Commands): arrays and objects nested deeper than 1000 levels\n"},
        Failure{"PollEndlessUnderAHugeLength", endless_poll(4ULL << 30), "Network Error", true, kTooLong},
        Failure{"PollEndlessOfNoLength", endless_poll(0), "Network Error", true, kTooLong},
        Failure{"Refused",
                [](StatusBackend&) { return "http://127.0.0.1:" + std::to_string(fakes::refused_port()) + "/x"; },
                "Network Error", false},
        Failure{"NoUrl", [](StatusBackend&) { return std::string("status.example/receiver"); }, "Network Error", false},
        Failure{"SelfSignedTls",
                [](StatusBackend&) {
                  // The installed CA bundle knows public authorities only.
                  auto* tls = new StatusBackend(fakes::TlsIdentity::self_signed());
                  return tls->endpoint();
                },
                "Network Error", false},
        Failure{"PlainRedirectIsFollowed",
                [](StatusBackend& b) {
                  b.answer(Exchange::Report, StatusBackend::redirect(b.server().url("/elsewhere")));
                  return b.endpoint();
                },
                "HTTP 404", true}),
    [](const ::testing::TestParamInfo<Failure>& info) { return std::string(info.param.name); });

TEST_F(AppReportingTest, AnHttpsEndpointNeverFollowsARedirectToPlainHttp) {
  fakes::TlsIdentity identity = fakes::TlsIdentity::self_signed();
  auto* secure = new StatusBackend(identity);
  secure->answer(Exchange::Report, StatusBackend::redirect(backend->endpoint()));
  // A program folder whose bundle trusts exactly the TLS backend.
  identity.write_certificate(dir / "cacert.pem");
  system->exe_path = dir / "quorvel";
  testing::internal::CaptureStdout();
  start(secure->endpoint());
  bool shown = last_report_becomes("Network Error");
  EXPECT_TRUE(agent->stop_reporting_thread(5s));
  std::string printed = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(shown) << printed;
  EXPECT_EQ(secure->reports().size(), 1u);
  EXPECT_TRUE(secure->polls().empty()) << "a failed report skips the poll";
  EXPECT_TRUE(backend->reports().empty()) << "the body with its key never went out in clear";
  EXPECT_NE(printed.find("Request Error (Status or Commands): "), std::string::npos) << printed;

  // The same backend without the redirect is trusted: the refusal above is the redirect's.
  secure->answer(Exchange::Report, std::nullopt);
  agent->reporter.stop_event.clear();
  agent->start_reporting_thread();
  EXPECT_TRUE(last_report_becomes("\xE2\x9C\x85"));
  EXPECT_TRUE(agent->stop_reporting_thread(5s));
}

TEST_F(AppReportingTest, ASilentOrSlowBackendNeitherStopsTheLoopNorFreezesTheWindow) {
  start();
  // The short time-outs set after construction hold from the second cycle on.
  ASSERT_TRUE(backend->wait_for_polls(1, 10s));
  backend->answer(Exchange::Report, StatusBackend::silent());
  auto begin = std::chrono::steady_clock::now();
  // libcurl judges "no data" over its few-seconds average of the transfer speed, so the request just sent
  // keeps a silent answer alive for some seconds beyond the time-out.
  ASSERT_TRUE(last_report_becomes("Network Error", 20s));
  EXPECT_GE(std::chrono::steady_clock::now() - begin, 1s) << "the report waited for its time-out";
  std::size_t polls = backend->polls().size();
  // A slow poll within its time-out still counts; the loop goes on either way.
  backend->answer(Exchange::Report, std::nullopt);
  backend->answer(Exchange::Poll, StatusBackend::slow(700ms, "null"));
  ASSERT_TRUE(last_report_becomes("\xE2\x9C\x85", 20s));
  EXPECT_TRUE(backend->wait_for_polls(polls + 1, 5s));
  EXPECT_TRUE(agent->stop_reporting_thread(5s));
}

TEST_F(AppReportingTest, AReportOrAPollThatTricklesEndsAtItsDeadlineAndTheLoopGoesOn) {
  start();
  ASSERT_TRUE(backend->wait_for_polls(1, 10s));
  // Deadlines of two seconds from the next cycle on; a byte every 0.4 s is never slow enough to count as stalled.
  agent->timings.status_report_timeout = 1s;
  agent->timings.command_poll_timeout = 1s;
  fakes::ScriptedAnswer trickle = fakes::ScriptedAnswer::text("OK");
  trickle.trickle = 400ms;
  pump(200ms);
  const std::size_t threads = fakes::thread_count();
  const char* const ok = "\xE2\x9C\x85";
  backend->answer(Exchange::Report, trickle);
  EXPECT_TRUE(last_report_becomes("Network Error", 15s)) << "the report ended";
  backend->answer(Exchange::Report, std::nullopt);
  backend->answer(Exchange::Poll, trickle);
  EXPECT_TRUE(last_report_becomes(ok, 15s));
  EXPECT_TRUE(last_report_becomes("Network Error", 15s)) << "the poll ended";
  backend->answer(Exchange::Poll, std::nullopt);
  EXPECT_TRUE(last_report_becomes(ok, 15s)) << "and the next cycle reported";
  EXPECT_LE(fakes::thread_count(), threads + 1);
  EXPECT_TRUE(agent->stop_reporting_thread(5s));
}

TEST_F(AppReportingTest, TheMaterialWarningOpensOnceWhileUnacknowledgedAndAThresholdOfZeroClearsIt) {
  // A script installation whose counters file holds 110 prints and 9 sessions.
  fs::path script = dir / "booth" / "backend" / "main.py";
  fs::create_directories(script.parent_path() / "config");
  std::ofstream(script) << "# the booth\n";
  std::ofstream(script.parent_path() / "config" / "counters.json") << R"({"prints": 110, "sessions": 9})";
  start("", "1",
        "photobooth_path = " + script.string() +
            "\nmaterial_warning_threshold = 10\nlast_material_warning_check_print_count = 100\n");
  auto dialogs = [this] { return open_windows(".photobooth_message").size(); };
  // The dialog waits inside its callback until it is closed; a timer looks and then closes it unconfirmed.
  std::optional<std::size_t> seen;
  std::size_t reports_meanwhile = 0;
  interp->after(3500, [&] {
    seen = dialogs();
    reports_meanwhile = backend->reports().size();
    for (const std::string& dialog : open_windows(".photobooth_message")) interp->call({"destroy", dialog});
  });
  ASSERT_TRUE(interp->run_until([&] { return seen.has_value(); }, 20s));
  EXPECT_EQ(*seen, 1u);
  EXPECT_GE(reports_meanwhile, 2u) << "the loop goes on while the dialog is open";
  EXPECT_TRUE(material_warning_shown()) << "not acknowledged";
  std::size_t reports = backend->reports().size();
  ASSERT_TRUE(backend->wait_for_reports(reports + 1, 10s));
  pump(300ms);
  EXPECT_EQ(dialogs(), 0u) << "no second dialog while the first is unacknowledged";
  const nlohmann::ordered_json report = backend->reports().back().body;
  EXPECT_EQ(report["total_print_jobs"], 110);
  EXPECT_EQ(report["print_jobs_since_start"], 0);
  EXPECT_EQ(report["sessions_total"], 9);

  agent->config.set("material_warning_threshold", "0");
  reports = backend->reports().size();
  ASSERT_TRUE(backend->wait_for_reports(reports + 2, 10s));
  EXPECT_FALSE(material_warning_shown());
  EXPECT_TRUE(agent->stop_reporting_thread(5s));
}

TEST_F(AppReportingTest, PollAnswersThatMeanNoCommandStartNoThreadAndCommandsAreHandedOver) {
  for (const char* none : {"false", "0", "\"\"", "[]", "{}"}) backend->queue_command(none);
  backend->queue_command(R"({"command": "restart_photobooth", "param": {}})");
  backend->queue_command(R"({"param": 1})");
  backend->queue_command(R"([1, "a", null])");
  testing::internal::CaptureStdout();
  start("", "1");
  agent->timings.remote_command_restart_pause = 0ms;
  // Nine answers and the "null" of an empty queue; each command thread runs at once.
  bool polled = backend->wait_for_polls(9, 20s);
  interp->run_until([&] { return backend->confirmations().size() >= 2; }, 5s);
  pump(300ms);
  EXPECT_TRUE(agent->stop_reporting_thread(5s));
  std::string printed = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(polled);
  EXPECT_NE(printed.find("Executing remote command: restart_photobooth with param: {}\n"), std::string::npos)
      << printed;
  EXPECT_NE(printed.find("Received empty command.\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("Fehler im Befehls-Thread: Befehlsdaten sind kein Objekt: [1,\"a\",null]\n"),
            std::string::npos)
      << printed;
  // The five answers that mean no command reached no thread: exactly two records were confirmed.
  std::vector<std::string> messages;
  for (const auto& received : backend->confirmations()) messages.push_back(received.body["message"]);
  std::sort(messages.begin(), messages.end());
  EXPECT_EQ(messages, (std::vector<std::string>{"Empty command received.",
                                                "Photobooth Software auf BOOTH-01 konnte nicht neu gestartet werden: "
                                                "Program not found: Photobooth path not configured."}))
      << printed;
}

TEST_F(AppReportingTest, AFifoAsTheCountersFileHoldsUpNeitherTheReportsNorTheRefreshes) {
  // No writer ever opens the FIFO: an open that waited for one would hold each reader for good.
  system->set_env("LOCALAPPDATA", dir.string());
  fs::create_directories(dir / "Velisto" / "config");
  ASSERT_EQ(::mkfifo((dir / "Velisto" / "config" / "counters.json").c_str(), 0600), 0);
  start();
  ASSERT_TRUE(backend->wait_for_reports(2, 10s));
  EXPECT_EQ(backend->reports()[0].body["total_print_jobs"], 0);
  const auto refresh = [&](int times) {
    for (int i = 0; i < times; ++i) {
      agent->update_dynamic_info();
      pump(20ms);
    }
  };
  // Threads that the first refreshes leave running live on; the workers of every later refresh end.
  refresh(5);
  pump(500ms);
  const auto threads = fakes::thread_count();
  refresh(20);
  EXPECT_TRUE(interp->run_until([&] { return fakes::thread_count() <= threads; }, 10s)) << "refresh workers stay";
  EXPECT_TRUE(backend->wait_for_reports(backend->reports().size() + 1, 10s));
  EXPECT_TRUE(agent->stop_reporting_thread(5s));
}

TEST_F(AppReportingTest, ACommandIsCarriedOutAndConfirmedWhenTheMainWindowIsGone) {
  start("", "1");
  interp->call({"destroy", "."});
  ASSERT_FALSE(agent->root_exists());
  backend->queue_command(R"({"param": 1})");
  testing::internal::CaptureStdout();
  const bool confirmed = backend->wait_for_confirmations(1, 10s);
  EXPECT_TRUE(agent->stop_reporting_thread(5s));
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(confirmed);
  EXPECT_EQ(backend->confirmations()[0].body["message"], "Empty command received.");
}

TEST_F(AppReportingTest, TheStopEndsAWaitAtOnce) {
  // A wait in progress ends at once.
  start("", "3600");
  ASSERT_TRUE(backend->wait_for_polls(1, 10s));
  pump(200ms);
  auto begin = std::chrono::steady_clock::now();
  EXPECT_TRUE(agent->stop_reporting_thread(5s));
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 1s);
}

TEST_F(AppReportingTest, TheServiceMenuExitWaitsTwoSecondsForAReportInFlight) {
  backend->answer(Exchange::Report, StatusBackend::silent());
  start();
  agent->timings.status_report_timeout = 60s;
  ASSERT_TRUE(backend->wait_for_reports(1, 10s));
  auto begin = std::chrono::steady_clock::now();
  agent->on_closing(true);
  auto took = std::chrono::steady_clock::now() - begin;
  EXPECT_GE(took, 1900ms);
  EXPECT_LT(took, 3s);
  EXPECT_FALSE(agent->reporter.has_thread()) << "left to the end of the process";
  EXPECT_FALSE(agent->root_exists());
}

TEST_F(AppReportingTest, AnIntervalBeyondAnyWaitIsWaitedInStepsWithoutBusyLooping) {
  start("", "999999999999999999999999");
  ASSERT_TRUE(backend->wait_for_polls(1, 10s));
  pump(1500ms);
  EXPECT_EQ(backend->reports().size(), 1u);
  auto begin = std::chrono::steady_clock::now();
  EXPECT_TRUE(agent->stop_reporting_thread(5s));
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 1s);
}

TEST_F(AppReportingTest, AnUnusableIntervalCountsThirtySecondsAndIsPrintedOnce) {
  testing::internal::CaptureStdout();
  start("", "1.5");
  ASSERT_TRUE(backend->wait_for_polls(1, 10s));
  pump(1500ms);
  EXPECT_EQ(backend->reports().size(), 1u) << "30 seconds, not 1";
  EXPECT_TRUE(agent->stop_reporting_thread(5s));
  EXPECT_EQ(testing::internal::GetCapturedStdout().find(
                "Ungültiges Berichtsintervall '1.5': es gelten 30 Sekunden.\n") == std::string::npos,
            false);
}

} // namespace
