// Remote commands end to end: the loopback status backend queues each command for the real reporting loop,
// and the tests see what the command did to the photobooth, the files, the screen and the system, and the
// confirmation the backend received. One fixture runs on a scripted system that claims Windows; the other
// starts the scripted photobooth program for real.
#include "app/status_agent_app.h"

#include "fakes/fake_system.h"
#include "fakes/loopback_server.h"
#include "fakes/process_counts.h"
#include "fakes/scripted_booth.h"
#include "fakes/status_backend.h"
#include "fakes/temp_folder.h"
#include "fakes/test_agent.h"
#include "fakes/tk_events.h"
#include "photobooth/json_file.h"
#include "reporting/command_workers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <mutex>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using Confirmation = std::pair<std::string, std::string>;
using Confirmations = std::vector<Confirmation>;

/// The application reporting every second to a loopback backend; the application, its interpreter and
/// the backend are left to the end of the process, as in the agent.
class RemoteCommandTestBase : public fakes::AgentTest {
protected:
  fakes::StatusBackend* backend = new fakes::StatusBackend;
  // Replaced by the system's own name in start_agent; confirmations_become compares each
  // confirmation with it.
  std::string host = "BOOTH-01";

  // `settings` is appended to the [settings] section as it stands, so it must consist of whole
  // "key = value" lines, each with its line end.
  void start_agent(platform::System& system, const std::string& settings) {
    host = system.host_name();
    // Built without a status endpoint, so that the shortened waits are in place before the reporting
    // thread starts; the endpoint is set and the thread started as the construction would.
    std::ofstream(ini) << "[settings]\nlanguage = de\nserver_mode = custom\nserver_url = \napi_key = \n"
                       << "report_interval_seconds = 1\nupdate_manifest_url = http://127.0.0.1:"
                       << fakes::refused_port() << "/m.json\n"
                       << settings;
    build_agent(system);
    interp->call({"wm", "geometry", ".", "1280x800+0+0"});
    agent->timings.remote_command_restart_pause = 50ms;
    agent->timings.remote_command_power_pause = 300ms;
    agent->timings.photobooth_stop_timings = {1500ms, 50ms, 200ms, 2000ms};
    agent->timings.photobooth_message_watch.poll_interval = 20ms;
    // The ini file left both values empty. They are set together before the thread starts, so the
    // first report already has its address and its key.
    agent->config.set("server_url", backend->endpoint());
    agent->config.set("api_key", "booth-key");
    // The incomplete-configuration warning of the construction is not the commands' business.
    settle_start();
    agent->start_reporting_thread();
  }
  /// Queues `record` and runs the event loop until the backend holds `count` confirmations in all.
  Confirmations run_command(const std::string& record, std::size_t count) {
    // The count is cumulative, since the backend keeps earlier confirmations: the first command of
    // a test waits for 1, the next for 2. A command that confirms twice after one earlier command
    // needs 3.
    backend->queue_command(record);
    return confirmations_become(count);
  }
  // A time-out is not reported here: the function returns what has arrived, and the caller's
  // comparison shows what is missing. The common members are checked again for the earlier
  // confirmations too, and what remains is the pair of status and message.
  Confirmations confirmations_become(std::size_t count, std::chrono::milliseconds timeout = 15s) {
    interp->run_until([&] { return backend->confirmations().size() >= count; }, timeout);
    Confirmations out;
    for (const auto& received : backend->confirmations()) {
      EXPECT_EQ(received.body["action"], "command_executed");
      EXPECT_EQ(received.body["computer_name"], host);
      EXPECT_EQ(received.body["api_key"], "booth-key");
      out.emplace_back(received.body["status"], received.body["message"]);
    }
    return out;
  }
  // Returns a copy taken under the lock, so a test can index it while further boxes are being
  // recorded.
  std::vector<tk::MessageBoxRequest> shown_boxes() {
    std::lock_guard lock(boxes_mutex);
    return boxes;
  }
  // These dialogs are real windows of the interpreter, found by their path prefix; they do not
  // appear among the recorded message boxes.
  std::vector<std::string> message_dialogs() { return open_windows(".photobooth_message"); }
};

// --- On a scripted Windows system ---------------------------------------------------------------------------

class RemoteCommandSystemTest : public RemoteCommandTestBase {
protected:
  fakes::FakeSystem* system = new fakes::FakeSystem;
  const fs::path config_dir = dir / "Velisto" / "config";
  fs::path program;

  // The claim, the environment and the files are in place before start_agent builds the
  // application, so its construction already sees a complete installation. `settings` comes after
  // the fixture's own lines.
  void start(const std::string& settings = "") {
    system->claim_windows();
    system->set_env("LOCALAPPDATA", dir.string());
    program = dir / "Velisto" / "PhotoboothApp.exe";
    fs::create_directories(config_dir);
    // An empty file is enough: the program has to exist, but the scripted system just records its
    // start.
    std::ofstream(program) << "";
    // Both counters differ from 0 so that a reset is visible, and "other" stands for a member that
    // a reset must keep.
    std::ofstream(config_dir / "counters.json") << R"({"prints": 57, "sessions": 9, "other": 1})";
    std::ofstream(config_dir / "app_config.json") << R"({"gallery_qr": {"base_url": "https://g.example/"}})";
    std::ofstream(config_dir / "admin.json") << R"({"iterations": 1000})";
    // The photobooth's local interface points to a port that refuses connections. Messages are
    // therefore shown by the agent itself, and a stop has to terminate the process.
    start_agent(*system, "photobooth_path = " + program.string() + "\nphotobooth_backend_url = http://127.0.0.1:" +
                             std::to_string(fakes::refused_port()) + "/\n" + settings);
    fakes::settle(*interp);
  }
  // The agent is unset when a test ends before start_agent has built it.
  void TearDown() override {
    if (agent) agent->stop_reporting_thread(5s);
  }
  // Compares the program exactly as it was given, so runs of other tools do not disturb the
  // counts, and a bare "shutdown" would not pass for the full path.
  std::vector<fakes::RecordedRun> runs_of(const std::string& program_path) {
    std::vector<fakes::RecordedRun> out;
    for (const auto& run : system->runs()) {
      if (!run.argv.empty() && run.argv[0] == program_path) out.push_back(run);
    }
    return out;
  }
};

// Three commands go to one agent, so starts and processes add up: index 0 belongs to the online
// restart, index 1 to the offline one, and the stop must add no third start.
TEST_F(RemoteCommandSystemTest, RestartsInTheirModeAndStop) {
  start();
  EXPECT_EQ(run_command(R"({"command": "restart_photobooth_online"})", 1),
            (Confirmations{{"success", "Photobooth Software auf BOOTH-01 im Online-Modus neu gestartet."}}));
  std::vector<fakes::RecordedStart> starts = system->starts();
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].argv, (std::vector<std::string>{program.string(), "--online-mode"}));
  // The command hands its mode to the start through the shared photobooth state. It has to be gone
  // afterwards, or it would still be pending when the next start comes.
  EXPECT_FALSE(agent->photobooth_state.pending_photobooth_mode()) << "the start consumed the mode";

  EXPECT_EQ(run_command(R"({"command": "restart_photobooth_offline"})", 2).back(),
            (Confirmation{"success", "Photobooth Software auf BOOTH-01 im Offline-Modus neu gestartet."}));
  starts = system->starts();
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(starts[1].argv, (std::vector<std::string>{program.string(), "--offline-mode"}));
  EXPECT_TRUE(system->started_processes()[0]->terminated()) << "the restart stopped the first one";

  EXPECT_EQ(run_command(R"({"command": "stop_photobooth"})", 3).back(),
            (Confirmation{"success", "Photobooth Software auf BOOTH-01 beendet."}));
  EXPECT_TRUE(system->started_processes()[1]->terminated());
  EXPECT_FALSE(agent->photobooth_state.photobooth_process());
  EXPECT_EQ(system->starts().size(), 2u);
  EXPECT_TRUE(shown_boxes().empty());
}

// The program is removed after the agent was built, so the configured path is still set and the
// failure comes from the missing file at the time of the command.
TEST_F(RemoteCommandSystemTest, ARestartThatFindsNoProgramIsConfirmedAsAnError) {
  start();
  fs::remove(program);
  Confirmations got = run_command(R"({"command": "restart_photobooth"})", 1);
  EXPECT_EQ(got, (Confirmations{{"error",
                                 "Photobooth Software auf BOOTH-01 konnte nicht neu gestartet werden: "
                                 "Programm nicht gefunden: " +
                                     program.string()}}));
  // The box may open after the confirmation has arrived, so it needs a wait of its own.
  ASSERT_TRUE(interp->run_until([&] { return !shown_boxes().empty(); }, 2s));
  EXPECT_EQ(shown_boxes()[0].icon, "error");
}

// The threshold arrives as text. "-5" converts and is raised to 0, while "abc" does not convert
// and leaves the warning as it was; the counters are reset in both cases.
TEST_F(RemoteCommandSystemTest, CounterResetTakesTheThresholdRule) {
  start();
  EXPECT_EQ(run_command(R"({"command": "reset_counters", "param": {"material_threshold": "-5"}})", 1),
            (Confirmations{{"success",
                            "Druck- und Session-Zähler auf BOOTH-01 zurückgesetzt. Materialzähler "
                            "erfolgreich auf 0 gesetzt."}}));
  photobooth::JsonValue counters = photobooth::JsonValue::parse(fakes::file_bytes(config_dir / "counters.json"));
  EXPECT_EQ(counters["prints"], 0);
  EXPECT_EQ(counters["sessions"], 0);
  EXPECT_EQ(counters["other"], 1);
  EXPECT_EQ(agent->config.get("material_warning_threshold", ""), "0");
  // The new threshold must reach the ini file as well as the configuration in memory, or it would
  // be lost with the process.
  EXPECT_NE(fakes::file_bytes(dir / "agent_config.ini").find("material_warning_threshold = 0"), std::string::npos);

  // A threshold that does not convert resets the counters without touching the warning.
  agent->config.set("material_warning_threshold", "25");
  // The first reset left zeros behind, so new counts are written to make the second reset visible.
  std::ofstream(config_dir / "counters.json") << R"({"prints": 3, "sessions": 2})";
  EXPECT_EQ(
      run_command(R"({"command": "reset_counters", "param": {"material_threshold": "abc"}})", 2).back(),
      (Confirmation{"success",
                    "Druck- und Session-Zähler auf BOOTH-01 zurückgesetzt. Materialzähler wurde nicht geändert."}));
  counters = photobooth::JsonValue::parse(fakes::file_bytes(config_dir / "counters.json"));
  EXPECT_EQ(counters["prints"], 0);
  EXPECT_EQ(counters["sessions"], 0);
  EXPECT_EQ(agent->config.get("material_warning_threshold", ""), "25");
}

// A double ends near 1.8e308, so 1e400 fits no number. The record must still be read as a whole:
// the threshold counts as one that does not convert, and the counters are reset all the same.
TEST_F(RemoteCommandSystemTest, NumbersBeyondTheDoubleRangeReachTheParameterRulesAsTheirText) {
  start();
  const std::string threshold = agent->config.get("material_warning_threshold", "none");
  const std::string not_changed =
      "Druck- und Session-Zähler auf BOOTH-01 zurückgesetzt. Materialzähler wurde nicht geändert.";
  EXPECT_EQ(run_command(R"({"command": "reset_counters", "param": {"material_threshold": 1e400}})", 1),
            (Confirmations{{"success", not_changed}}));
  // Four hundred sevens are about 7.8e399, the same case written as a plain integer without an
  // exponent.
  EXPECT_EQ(
      run_command(R"({"command": "reset_counters", "param": {"material_threshold": )" + std::string(400, '7') + "}}", 2)
          .back(),
      (Confirmation{"success", not_changed}));
  EXPECT_EQ(agent->config.get("material_warning_threshold", "none"), threshold);
  EXPECT_EQ(run_command(R"({"command": -1E+400})", 3).back(), (Confirmation{"error", "Unbekannter Befehl: -1E+400"}));
}

// The text "off" counts as false here, so the PIN "12" is left out and the confirmation speaks of
// the event code alone.
TEST_F(RemoteCommandSystemTest, EventLinkIsWrittenAndItsFailuresAreErrors) {
  start();
  EXPECT_EQ(run_command(R"({"command": "apply_event_link_settings",
                            "param": {"event_code": "EVT-9", "quick_settings_pin": "12", "apply_quick_settings_pin": "off"}})",
                        1),
            (Confirmations{{"success",
                            "Event-Verknüpfungsdaten auf BOOTH-01 übernommen. Event-Code in die "
                            "Fotobox-Konfiguration geschrieben."}}));
  photobooth::JsonValue app_config = photobooth::JsonValue::parse(fakes::file_bytes(config_dir / "app_config.json"));
  EXPECT_EQ(app_config["gallery_qr"]["url"], "https://g.example/EVT-9");

  // Nothing to apply: an error, with the translated reason.
  EXPECT_EQ(run_command(R"({"command": "apply_event_link_settings", "param": {"apply_event_code": 0}})", 2).back(),
            (Confirmation{"error", "Keine Event-Verknüpfungsdaten auf BOOTH-01 übernommen. " +
                                       agent->get_string("event_link_nothing_to_apply")}));

  // A PIN the files refuse: printed, shown and confirmed as the command's error.
  Confirmations got = run_command(
      R"({"command": "apply_event_link_settings", "param": {"apply_event_code": false, "quick_settings_pin": "12a4",
          "apply_quick_settings_pin": true}})",
      3);
  // The letter in "12a4" makes the PIN unusable. The reason is wrapped in a sentence that names
  // the command, and the confirmation and the box must carry the same text.
  const std::string error =
      "Fehler bei der Ausführung des Befehls 'apply_event_link_settings': PIN darf nur Ziffern enthalten.";
  EXPECT_EQ(got.back(), (Confirmation{"error", error}));
  ASSERT_TRUE(interp->run_until([&] { return !shown_boxes().empty(); }, 2s));
  EXPECT_EQ(shown_boxes().back().icon, "error");
  EXPECT_EQ(shown_boxes().back().title, "Fehler");
  EXPECT_EQ(shown_boxes().back().message, error);
}

// The refused port makes the agent show the message itself. The confirmation names the first line
// of the trimmed text, so "  \n Hello\nWorld" gives 'Hello', and the unusable duration "abc" does
// not keep the dialog from opening.
TEST_F(RemoteCommandSystemTest, AMessageTheBoothCannotTakeIsShownHereAndItsReceiptConfirmed) {
  start();
  EXPECT_EQ(run_command(R"({"command": "display_message",
                            "param": {"text": "  \n Hello\nWorld", "duration": "abc", "include_contact_info": "false"}})",
                        1),
            (Confirmations{{"success", "Nachricht 'Hello' lokal im Quorvel angezeigt."}}));
  ASSERT_TRUE(interp->run_until([&] { return !message_dialogs().empty(); }, 5s));
  const std::string dialog = message_dialogs()[0];
  // A Tk text widget holds one line end of its own after the content; "end-1c" leaves it out. The
  // message itself must arrive untrimmed.
  EXPECT_EQ(interp->call({dialog + ".content.message.text", "get", "1.0", "end-1c"}), "  \n Hello\nWorld");
  EXPECT_TRUE(interp->window_exists(dialog + ".content.contacts")) << "the text false counts as true";

  // The operator's receipt names the text's own first line, blanks and all.
  fakes::tap(*interp, dialog + ".content.buttons.ok");
  // A message shown here is confirmed twice, once when it is displayed and once when the operator
  // closes it, hence the count of 2.
  EXPECT_EQ(confirmations_become(2).back(), (Confirmation{"success", "Nachricht '  ' angezeigt und quittiert."}));
  EXPECT_TRUE(message_dialogs().empty());
}

// Both command lines are scripted before the first command is queued, the shutdown with exit
// status 0 and the reboot with 1, so one test covers both outcomes.
TEST_F(RemoteCommandSystemTest, RebootAndShutdownRunShutdownFromTheSystemFolder) {
  start();
  const std::string shutdown_exe = "C:\\Windows\\System32\\shutdown.exe";
  system->script({shutdown_exe, "/s", "/t", "0"}, fakes::ScriptedRun::output("", 0));
  // The output of the failed tool does not appear in the expected error, which is built from the
  // command line and the exit status.
  system->script({shutdown_exe, "/r", "/t", "0"}, fakes::ScriptedRun::output("Zugriff verweigert(5)", 1));

  EXPECT_EQ(run_command(R"({"command": "shutdown_os"})", 1),
            (Confirmations{{"success", "OS Herunterfahren eingeleitet."}}));
  // The confirmation is sent before the system command runs, so the run has to be awaited
  // separately. The assertion after it guards the index.
  interp->run_until([&] { return runs_of(shutdown_exe).size() == 1; }, 3s);
  ASSERT_EQ(runs_of(shutdown_exe).size(), 1u);
  EXPECT_TRUE(runs_of(shutdown_exe)[0].options.hide_window);

  // A reboot whose system command fails: the success first, then the error with the admin-rights hint.
  Confirmations got = run_command(R"({"command": "reboot_os"})", 3);
  // Three confirmations are expected in all: one from the shutdown before, then the reboot's
  // announcement and its failure. The announcement is not taken back.
  const std::string error = "Fehler bei der Ausführung von Systembefehl für 'reboot_os': Command '['" + shutdown_exe +
                            "', '/r', '/t', '0']' returned non-zero exit status 1. Stellen Sie sicher, dass das "
                            "Quorvel mit Administratorrechten läuft.";
  EXPECT_EQ(got, (Confirmations{{"success", "OS Herunterfahren eingeleitet."},
                                {"success", "OS Neustart eingeleitet."},
                                {"error", error}}));
  // The boxes add up in the same way: a warning for each of the two commands, then the error.
  ASSERT_TRUE(interp->run_until([&] { return shown_boxes().size() >= 3; }, 3s));
  std::vector<tk::MessageBoxRequest> shown = shown_boxes();
  EXPECT_EQ(shown[0].icon, "warning");
  EXPECT_EQ(shown[0].message, "Betriebssystem auf BOOTH-01 wird jetzt heruntergefahren!");
  EXPECT_EQ(shown[1].message, "Betriebssystem auf BOOTH-01 wird jetzt neu gestartet!");
  EXPECT_EQ(shown[2].icon, "error");
  EXPECT_EQ(shown[2].message, error);
  for (const auto& run : system->runs()) EXPECT_NE(run.argv[0], "shutdown") << "never found through the search order";
}

// The path is left blank on purpose. The backend gets this as an error, while the operator sees a
// warning with the bare reason.
TEST_F(RemoteCommandSystemTest, RemoteSupportFromTheCommandAndFromTheButton) {
  start("remote_support_path = \n");
  EXPECT_EQ(run_command(R"({"command": "start_remote_support"})", 1),
            (Confirmations{{"error",
                            "Fernwartung auf BOOTH-01 konnte nicht gestartet werden: Remote Support Program "
                            "path is not configured."}}));
  ASSERT_TRUE(interp->run_until([&] { return !shown_boxes().empty(); }, 2s));
  EXPECT_EQ(shown_boxes()[0].icon, "warning");
  EXPECT_EQ(shown_boxes()[0].message, "Remote Support Program path is not configured.");
  EXPECT_TRUE(system->starts().empty());

  // The blank in the file name matters: the path must reach the system as one argument and must
  // not be split there.
  const fs::path tool = dir / "Support" / "Support Tool.exe";
  fs::create_directories(tool.parent_path());
  std::ofstream(tool) << "";
  // Set on the running agent, so the command has to read the path when it is carried out, not when
  // the agent is built.
  agent->config.set("remote_support_path", tool.string());
  EXPECT_EQ(run_command(R"({"command": "start_remote_support"})", 2).back(),
            (Confirmation{"success", "Fernwartung auf BOOTH-01 gestartet."}));
  // The button takes the same way without the backend. Its start is recorded by the time the tap
  // returns, so no wait follows.
  fakes::tap(*interp, agent->main_window->find_button("btn_remote_support")->path());
  std::vector<fakes::RecordedStart> starts = system->starts();
  ASSERT_EQ(starts.size(), 2u) << "every start is a new one";
  for (const auto& start : starts) EXPECT_EQ(start.argv, (std::vector<std::string>{tool.string()}));
  // Still the one box from the blank path; neither successful start adds another.
  EXPECT_EQ(shown_boxes().size(), 1u);
}

// Command names are compared with their case: "Reset_counters" is not "reset_counters". The usable
// threshold of 5 would show if the command were carried out after all.
TEST_F(RemoteCommandSystemTest, AnUnknownCommandIsAnErrorAndChangesNothing) {
  start();
  const std::string before = fakes::file_bytes(config_dir / "counters.json");
  EXPECT_EQ(run_command(R"({"command": "Reset_counters", "param": {"material_threshold": 5}})", 1),
            (Confirmations{{"error", "Unbekannter Befehl: Reset_counters"}}));
  // Lets late effects of the command happen before the test looks for their absence.
  fakes::settle(*interp);
  EXPECT_EQ(fakes::file_bytes(config_dir / "counters.json"), before);
  EXPECT_TRUE(system->starts().empty());
  EXPECT_TRUE(shown_boxes().empty());
}

// A byte every 0.4 s: never slow enough to count as stalled, so only the deadline of the exchange ends it.
fakes::ScriptedAnswer trickle() {
  fakes::ScriptedAnswer answer = fakes::ScriptedAnswer::text("OK");
  answer.trickle = 400ms;
  return answer;
}

TEST_F(RemoteCommandSystemTest, ConfirmationsThatTrickleEndAtTheirDeadline) {
  start();
  agent->timings.command_confirmation_timeout = 1s;
  fakes::settle(*interp);
  const std::size_t threads = fakes::thread_count();
  backend->answer(fakes::StatusBackend::Exchange::Confirmation, trickle());
  for (const char* name : {"noop_1", "noop_2", "noop_3"}) {
    backend->queue_command(R"({"command": ")" + std::string(name) + R"("})");
  }
  std::size_t most_threads = 0;
  const auto watch_threads = [&] {
    most_threads = std::max(most_threads, fakes::thread_count());
    return false;
  };
  EXPECT_TRUE(interp->run_until([&] { return watch_threads() || backend->confirmations().size() >= 3; }, 20s));
  // Every worker's confirmation ends at its deadline of two seconds, and its worker with it.
  EXPECT_TRUE(interp->run_until([&] { return watch_threads() || agent->command_workers.running() == 0; }, 10s));
  backend->answer(fakes::StatusBackend::Exchange::Confirmation, std::nullopt);
  EXPECT_LE(most_threads, threads + reporting::MAX_COMMAND_WORKERS + 2);
}

TEST_F(RemoteCommandSystemTest, ACommandThatFindsEveryWorkerBusyIsConfirmedAsNotCarriedOut) {
  start();
  fakes::settle(*interp);
  // Every place is held, as by commands that still run.
  std::vector<reporting::CommandWorkers::Place> busy;
  while (std::optional<reporting::CommandWorkers::Place> place = agent->command_workers.take()) {
    busy.push_back(std::move(*place));
  }
  ASSERT_EQ(busy.size(), reporting::MAX_COMMAND_WORKERS);
  const std::string before = fakes::file_bytes(config_dir / "counters.json");
  EXPECT_EQ(run_command(R"({"command": "reset_counters", "param": {"material_threshold": 5}})", 1),
            (Confirmations{{"error",
                            "Fehler bei der Ausführung des Befehls 'reset_counters': Es laufen schon 4 "
                            "Befehle; dieser wurde nicht ausgeführt."}}));
  fakes::settle(*interp);
  EXPECT_EQ(fakes::file_bytes(config_dir / "counters.json"), before);
  EXPECT_TRUE(shown_boxes().empty());
  // A place given back takes the next command again.
  busy.pop_back();
  EXPECT_EQ(run_command(R"({"command": "Reset_counters"})", 2).back(),
            (Confirmation{"error", "Unbekannter Befehl: Reset_counters"}));
}

TEST_F(RemoteCommandSystemTest, AMessageForATricklingPhotoboothIsShownHereAndConfirmed) {
  start();
  fakes::LoopbackServer* booth = new fakes::LoopbackServer;
  booth->answer("POST", "/api/system/messages", trickle());
  // Answered once, so that the server's own threads all run before they are counted.
  base::HttpClient().get(booth->url("/"));
  agent->config.set("photobooth_backend_url", booth->base_url());
  agent->timings.photobooth_message_forward_timeout = 1s;
  fakes::settle(*interp);
  const std::size_t threads = fakes::thread_count();
  for (const char* text : {"one", "two", "three"}) {
    backend->queue_command(R"({"command": "display_message", "param": {"text": ")" + std::string(text) + R"("}})");
  }
  std::size_t most_threads = 0;
  interp->run_until(
      [&] {
        most_threads = std::max(most_threads, fakes::thread_count());
        return backend->confirmations().size() >= 3;
      },
      20s);
  EXPECT_EQ(confirmations_become(3), (Confirmations{{"success", "Nachricht 'one' lokal im Quorvel angezeigt."},
                                                    {"success", "Nachricht 'two' lokal im Quorvel angezeigt."},
                                                    {"success", "Nachricht 'three' lokal im Quorvel angezeigt."}}));
  EXPECT_EQ(booth->requests().size(), 4u) << "the three messages after the first request";
  EXPECT_LE(most_threads, threads + reporting::MAX_COMMAND_WORKERS + 2);
}

// --- With the scripted photobooth program ---------------------------------------------------------------------

class RemoteCommandBoothTest : public RemoteCommandTestBase {
protected:
  fakes::ScriptedBooth booth{dir};
  const fs::path& state = booth.state;
  platform::System* system = booth.system;

  void SetUp() override { booth.scenario({{"pin", "4711"}}); }
  void TearDown() override {
    if (agent) agent->stop_reporting_thread(5s);
  }
  std::string requests() { return booth.state_file("requests"); }
};

TEST_F(RemoteCommandBoothTest, RestartOnlineForwardAMessageThenStop) {
  const fs::path program = booth.install_executable(QUORVEL_SCRIPTED_PHOTOBOOTH);
  start_agent(*system, "photobooth_path = " + program.string() +
                           "\nphotobooth_admin_pin = 4711\nphotobooth_backend_url = "
                           "http://127.0.0.1:" +
                           std::to_string(fakes::refused_port()) + "/\n");

  EXPECT_EQ(run_command(R"({"command": "restart_photobooth_online"})", 1),
            (Confirmations{{"success", "Photobooth Software auf " + host + " im Online-Modus neu gestartet."}}));
  ASSERT_TRUE(interp->run_until([&] { return fs::exists(state / "port"); }, 10s));
  EXPECT_EQ(fakes::file_bytes(state / "args"), "--online-mode\n");
  agent->config.set("photobooth_backend_url", "http://127.0.0.1:" + fakes::file_bytes(state / "port") + "/");

  Confirmations got = run_command(
      R"({"command": "display_message", "param": {"text": "Bitte lächeln", "duration": 2.5, "id": 17}})", 2);
  EXPECT_EQ(got.back(),
            (Confirmation{"success", "Nachricht 'Bitte lächeln' zur Anzeige an die Fotobox-Software weitergeleitet."}));
  EXPECT_EQ(
      fakes::file_bytes(state / "messages"),
      "{\"message_id\":\"17\",\"text\":\"Bitte lächeln\",\"duration_seconds\":2,\"include_contact_info\":false}\n");
  // The watch asks until the booth says it was confirmed there; nothing is shown here.
  ASSERT_TRUE(
      interp->run_until([&] { return requests().find("GET /api/system/messages/17") != std::string::npos; }, 5s));
  fakes::settle(*interp);
  EXPECT_TRUE(message_dialogs().empty());

  std::shared_ptr<platform::Process> process = agent->photobooth_state.photobooth_process();
  ASSERT_TRUE(process);
  EXPECT_EQ(run_command(R"({"command": "stop_photobooth"})", 3).back(),
            (Confirmation{"success", "Photobooth Software auf " + host + " beendet."}));
  EXPECT_TRUE(process->poll()) << "ended through its local interface";
  EXPECT_NE(requests().find("POST /api/admin/shutdown cookie"), std::string::npos) << requests();
  EXPECT_TRUE(shown_boxes().empty());
}

} // namespace
