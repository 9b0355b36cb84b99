/*
 * Builds the whole agent on a live Tk interpreter and checks what its main window shows and does:
 * rows, titles, colours, dialogs, timers and worker threads. A test writes the settings it needs
 * and scripts the fake system, then start() constructs the agent; that order matters, because
 * construction already reads the configuration and starts a status refresh. From there the tests
 * call agent methods directly and read the result back through Tk commands. Timers and work handed
 * over from other threads only run while the event loop is pumped, so the tests wait with
 * run_until instead of sleeping.
 */
#include "app/status_agent_app.h"

#include "base/ini.h"
#include "network/network_status.h"
#include "fakes/fake_system.h"
#include "fakes/process_counts.h"
#include "fakes/test_agent.h"
#include "fakes/tk_dialogs.h"
#include "fakes/tk_events.h"
#include "theme/palette.h"
#include "widgets/modal_dialog.h"

#include <gtest/gtest.h>

#include <map>
#include <future>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Builds the real application on a real root window.
class MainWindowTest : public fakes::AgentTest {
protected:
  // Created together with the fixture, so that a test can script it before start() passes it to
  // the agent.
  fakes::FakeSystem* system = new fakes::FakeSystem;

  void SetUp() override { system->host = "BOOTH-01"; }

  // Configuration and system scripts have to be in place before this call. The fixed size gives
  // layout and centring a known root window, and settling lets Tk work through its pending events
  // before a test measures anything.
  void start() {
    build_agent(*system);
    interp->call({"wm", "geometry", ".", "1280x800+0+0"});
    fakes::settle(*interp);
  }

  // Asks the widget itself, not the agent's state, so a test sees what is on display. The result
  // of find_label is dereferenced unchecked: the key must name an existing row.
  std::string value(std::string_view key) {
    return interp->call({agent->main_window->find_label(key)->value_label, "cget", "-text"});
  }
  // The caption beside the value; it follows the language, which makes it a handy probe for a
  // language switch.
  std::string name(std::string_view key) {
    return interp->call({agent->main_window->find_label(key)->name_label, "cget", "-text"});
  }
  std::string status_color() {
    return interp->call({agent->main_window->find_label("label_status")->value_label, "cget", "-foreground"});
  }

  // Serves both as the key for scripting the fake shell and as the text netsh_runs() looks for;
  // the two must match exactly or the count stays at zero.
  const std::string netsh_command{network::WLAN_INTERFACES_COMMAND};
  /// How often the status text's netsh ran.
  std::size_t netsh_runs() {
    std::size_t count = 0;
    // Only shell runs whose last argument is exactly this command count, so other commands the
    // agent starts do not disturb the number.
    for (const auto& run : system->runs()) count += run.shell && run.argv.back() == netsh_command ? 1 : 0;
    return count;
  }
  /// Starts the agent on Windows without reporting (its reports would ask netsh too), with the status
  /// text's netsh showing `ssid` and held until `release` is set: the construction's refresh worker waits there.
  void start_with_netsh_held(const std::string& ssid, std::promise<void>& release) {
    system->claim_windows();
    for (const auto& [host, port] : network::connection_targets()) system->set_reachable(host, port);
    fakes::ScriptedRun hanging = fakes::ScriptedRun::output("    State : connected\r\n    SSID  : " + ssid + "\r\n");
    // A std::future can only be moved; share() yields one that is copied along with the lambda.
    // get_future() works once per promise, so each call of this helper needs a fresh one.
    hanging.while_running = [released = release.get_future().share()] { released.wait(); };
    system->script_shell(netsh_command, hanging);
    write_config("[settings]\nserver_mode = custom\nserver_url = \napi_key = \n");
    start();
    // Returns only after the worker has entered netsh, so the tests start from a known state: one
    // run begun, none finished.
    ASSERT_TRUE(interp->run_until([&] { return netsh_runs() == 1; }, 5s));
  }
};

// The full list is compared, so a step that is added, dropped or moved has to be changed here too.
// Reporting comes last, when the widgets and their first contents exist.
TEST_F(MainWindowTest, ConstructionRunsItsStepsInOrder) {
  start();
  EXPECT_EQ(agent->construction_steps(),
            (std::vector<std::string>{"root", "ttk_theme", "fonts", "language", "config", "logo_paths", "window_title",
                                      "menu", "fullscreen", "background", "close_handler", "stop_event", "baselines",
                                      "material_warning_flag", "widgets", "static_info", "dynamic_info", "hot_corner",
                                      "reporting"}));
}

// Writes no settings of its own, so this is the window as the defaults produce it, with English
// texts.
TEST_F(MainWindowTest, BuildsTheRowsButtonsAndHeadersInOrder) {
  start();
  std::vector<std::string> row_keys;
  // Walks the container in its own order, so the comparison below covers the sequence as well as
  // the presence of the rows.
  for (const auto& [key, row] : agent->main_window->labels) row_keys.push_back(key);
  EXPECT_EQ(row_keys, (std::vector<std::string>{"label_status", "label_hostname", "label_network", "label_uptime",
                                                "label_print_jobs", "label_persistent_prints",
                                                "label_sessions_since_start", "label_sessions_total",
                                                "label_material_info", "label_last_report", "app_version"}));
  std::vector<std::string> button_keys;
  for (const auto& [key, button] : agent->main_window->buttons) button_keys.push_back(key);
  EXPECT_EQ(button_keys, (std::vector<std::string>{"btn_photobooth_start", "btn_wifi_connect", "btn_captive_portal",
                                                   "btn_internet_test", "btn_remote_support", "btn_switch_language",
                                                   "btn_help_contact", "btn_service_menu"}));
  // Asserted rather than expected, because the next lines index both entries.
  ASSERT_EQ(agent->main_window->headers.size(), 2u);
  EXPECT_EQ(agent->main_window->headers[0].first, "status_header");
  EXPECT_EQ(agent->main_window->headers[1].first, "quick_access_header");

  EXPECT_EQ(interp->call({"wm", "title", "."}), "Photobooth Quorvel");
  EXPECT_EQ(value("app_version"), "1.5.1");
  EXPECT_EQ(value("label_hostname"), "BOOTH-01");
  EXPECT_EQ(value("label_material_info"), "Deactivated");
  // Portal mode is a valid reporting configuration: the reporting loop runs and owns the two rows.
  EXPECT_TRUE(agent->reporter.has_thread());
  EXPECT_TRUE(boxes.empty()) << "a fresh portal-mode configuration is complete";
  // The header strips keep their 50 pixels.
  EXPECT_EQ(interp->call({"winfo", "height", interp->call({"winfo", "parent", agent->main_window->headers[0].second})}),
            "50");
  save_screenshot("main_window_en.png");
}

// A known key is shown translated and an unknown one as it stands. Colour names are mapped to the
// palette, orange to warning, green to success and red to danger, while a value such as #123456
// goes through unchanged.
TEST_F(MainWindowTest, ReportingStatusRowColours) {
  start();
  struct Case {
    std::string key;
    std::string color;
    std::string text;
    std::string shown;
  };
  for (const Case& c :
       std::vector<Case>{{"status_sending", "orange", agent->get_string("status_sending"), agent->COLORS.warning},
                         {"status_running", "green", agent->get_string("status_running"), agent->COLORS.success},
                         {"", "#123456", "", "#123456"},
                         {"no_such_key", "red", "no_such_key", agent->COLORS.danger}}) {
    // No events are pumped between this call and the checks: on the GUI thread the row has to
    // change at once.
    agent->update_gui_status(c.key, c.color);
    EXPECT_EQ(value("label_status"), c.text);
    EXPECT_EQ(status_color(), c.shown);
  }
}

TEST_F(MainWindowTest, GermanStartAndTheSwitchToEnglish) {
  write_config("[settings]\nlanguage = de\nserver_mode = custom\nserver_url = https://status.example/\napi_key = \n");
  start();
  EXPECT_EQ(interp->call({"wm", "title", "."}), "Fotobox Quorvel");
  ASSERT_EQ(boxes.size(), 1u) << "the incomplete-configuration warning";
  EXPECT_EQ(boxes[0].title, agent->get_string("config_title"));
  EXPECT_EQ(boxes[0].message, agent->get_string("config_incomplete"));
  EXPECT_EQ(value("label_material_info"), "Deaktiviert");
  // Kept to prove below that the switch really replaced the text, beyond matching the English
  // entry.
  std::string german_no_config = value("label_status");
  save_screenshot("main_window_de.png");

  // The status row still shows the missing-configuration text at this point, which is why it is
  // translated along with the rest.
  agent->switch_language("en");
  EXPECT_EQ(interp->call({"wm", "title", "."}), "Photobooth Quorvel");
  EXPECT_NE(value("label_status"), german_no_config);
  EXPECT_EQ(value("label_status"), agent->get_string("status_no_config"));
  EXPECT_EQ(status_color(), agent->COLORS.danger) << "the colour is left as it was";
  EXPECT_EQ(name("app_version"), "Version:");
  EXPECT_EQ(value("label_material_info"), "Deactivated");
  EXPECT_EQ(agent->main_window->find_button("btn_service_menu")->cget("text"), agent->get_string("btn_service_menu"));
  // Read back from disk: the switch has to reach the file as well as the configuration in memory,
  // or the next start would come up in the old language.
  auto settings = *base::read_ini_file(dir / "agent_config.ini").find("settings");
  EXPECT_EQ(settings.get("language"), "en");
  EXPECT_EQ(agent->config.get("language"), "en");

  // A row that shows another text keeps it until the reporting loop sets it again.
  agent->update_gui_status("status_sending", "orange");
  // The row keeps the English sending text although the window is now German, so it is compared
  // with the English entry.
  agent->switch_language("de");
  EXPECT_EQ(value("label_status"), i18n::lookup_text("en", "status_sending").text);
  testing::internal::CaptureStdout();
  // An unsupported code only prints a warning; the language stays at de.
  agent->switch_language("es");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Warnung: Sprachcode 'es' wird nicht unterstützt.\n");
  EXPECT_EQ(agent->current_language(), "de");
}

TEST_F(MainWindowTest, LanguageDialogSwitchesAndCloses) {
  start();
  std::map<std::string, std::string> seen;
  // The dialog is modal, so opening it returns only once it is closed. The checks therefore run in
  // a callback registered beforehand, which stores its findings in `seen` for comparison
  // afterwards.
  fakes::when_dialog_opens(*interp, ".lang_dialog", [&](const std::string& dialog) {
    seen["title"] = interp->call({"wm", "title", dialog});
    seen["transient"] = interp->call({"wm", "transient", dialog});
    seen["grab"] = interp->call({"grab", "current"});
    auto number = [&](const char* what, const std::string& window) {
      return interp->call_int({"winfo", what, window});
    };
    seen["size"] = std::to_string(number("width", dialog)) + "x" + std::to_string(number("height", dialog));
    // Centred on the root window, each half floored.
    const widgets::Position at =
        widgets::dialog_position(widgets::Placement::ParentCentreFloored,
                                 {number("x", "."), number("y", "."), number("width", "."), number("height", ".")},
                                 {number("width", dialog), number("height", dialog)}, {});
    // Computed from the sizes Tk reports, so the expectation holds wherever the root window was
    // placed.
    seen["expected_position"] = std::to_string(at.x) + "," + std::to_string(at.y);
    seen["position"] = std::to_string(number("x", dialog)) + "," + std::to_string(number("y", dialog));
    // Choosing a language also closes the dialog; this is what lets the blocking call below
    // return.
    fakes::tap(*interp, dialog + ".lang_it");
  });
  agent->_open_language_selection_dialog();
  EXPECT_FALSE(interp->window_exists(".lang_dialog"));
  EXPECT_EQ(agent->current_language(), "it");
  EXPECT_EQ(name("app_version"), "Versione:");
  EXPECT_EQ(seen["title"], "Language");
  EXPECT_EQ(seen["transient"], ".");
  EXPECT_EQ(seen["grab"], ".lang_dialog");
  EXPECT_EQ(seen["size"], "300x520");
  EXPECT_EQ(seen["position"], seen["expected_position"]);
  EXPECT_EQ(interp->call({"grab", "current"}), "");
}

TEST_F(MainWindowTest, CloseQuestionOfTheHotCornerStaysOpenOnItsOwnOverTheScreenCentre) {
  start();
  agent->_show_close_photobooth_dialog();
  fakes::settle(*interp);
  const std::string dialog = ".hot_corner_dialog";
  ASSERT_TRUE(interp->window_exists(dialog)) << "the question is not waited for";
  EXPECT_TRUE(agent->hot_corner.dialog_open());
  EXPECT_EQ(interp->call({"wm", "title", dialog}), agent->get_string("hot_corner_dialog_title"));
  EXPECT_EQ(interp->call({"wm", "attributes", dialog, "-topmost"}), "1");
  EXPECT_EQ(interp->call({"wm", "resizable", dialog}), "0 0");
  EXPECT_EQ(interp->call({"grab", "current"}), dialog);
  // 350 x 150, widened by the least that shows both buttons' captions (English needs it), centred on the
  // screen, each coordinate cut toward zero.
  const int width = interp->call_int({"winfo", "reqwidth", dialog});
  // The width depends on the font and the captions, so only the lower bound is fixed here and the
  // measured value is used for the position.
  EXPECT_GT(width, 350);
  EXPECT_LE(interp->call_int({"winfo", "reqheight", dialog}), 150);
  // For example, a 1280 x 800 screen and a width of 375 give 640 - 187.5 = 452.5, cut to 452, and
  // y = 400 - 75 = 325, where 75 is half the fixed height of 150.
  const int x = static_cast<int>(interp->call_int({"winfo", "screenwidth", "."}) / 2.0 - width / 2.0);
  const int y = static_cast<int>(interp->call_int({"winfo", "screenheight", "."}) / 2.0 - 75);
  EXPECT_EQ(interp->call({"wm", "geometry", dialog}),
            std::to_string(width) + "x150+" + std::to_string(x) + "+" + std::to_string(y));
  // The inner call fetches the script registered for the window's close button and the outer one
  // runs it, as a click on that button would.
  interp->call({interp->call({"wm", "protocol", dialog, "WM_DELETE_WINDOW"})});
  EXPECT_FALSE(interp->window_exists(dialog));
  EXPECT_FALSE(agent->hot_corner.dialog_open());
  EXPECT_EQ(interp->call({"grab", "current"}), "");

  // Over an open PIN pad, the question takes the grab and gives it back to the pad when it closes.
  std::string grab_after_question;
  // on_closing() below blocks on the PIN pad, so the question is opened and closed from this
  // callback while the pad is up.
  fakes::when_dialog_opens(*interp, ".pinpad", [&](const std::string& pad) {
    agent->_show_close_photobooth_dialog();
    EXPECT_EQ(interp->call({"grab", "current"}), dialog);
    interp->call({interp->call({"wm", "protocol", dialog, "WM_DELETE_WINDOW"})});
    EXPECT_FALSE(agent->hot_corner.dialog_open());
    grab_after_question = interp->call({"grab", "current"});
    // The pad has to be closed here, otherwise on_closing() would not return. No PIN was entered,
    // so the application stays open.
    interp->call({interp->call({"wm", "protocol", pad, "WM_DELETE_WINDOW"})});
  });
  agent->on_closing();
  // rfind with position 0 is a prefix test: the grab may lie on the pad or on a window below it.
  EXPECT_EQ(grab_after_question.rfind(".pinpad", 0), 0u) << grab_after_question;
  EXPECT_TRUE(interp->window_exists("."));
}

TEST_F(MainWindowTest, ExitNeedsTheServicePin) {
  write_config("[settings]\nservice_pin = 0815\n");
  start();
  // As numbers 815 and 0815 would be equal; the refusal shows that the leading zero is kept from
  // the settings file to the comparison.
  answer_next_pin_pad("815");
  agent->on_closing();
  ASSERT_EQ(boxes.size(), 1u) << "a leading zero matters: texts are compared";
  EXPECT_EQ(boxes[0].title, agent->get_string("pin_incorrect_title"));
  EXPECT_TRUE(interp->window_exists("."));

  answer_next_pin_pad("", false);
  agent->on_closing();
  EXPECT_EQ(boxes.size(), 1u) << "a closed PIN pad does nothing";
  EXPECT_TRUE(interp->window_exists("."));

  // The right PIN destroys the root window and sets the stop event, which tells the reporting loop
  // to end.
  answer_next_pin_pad("0815");
  agent->on_closing();
  EXPECT_FALSE(interp->window_exists("."));
  EXPECT_TRUE(agent->reporter.stop_event.is_set());
}

TEST_F(MainWindowTest, PushBehindWaitsForTheLatestRequestAndNeedsTheSoftware) {
  write_config("[settings]\nphotobooth_path = C:\\Velisto\\PhotoboothApp.exe\n");
  system->claim_windows();
  start();
  // Tracking a fake process makes the photobooth software count as running, the condition for
  // lowering its window order behind to take effect.
  auto tracked = std::shared_ptr<platform::Process>(system->start({"booth"}, {}));
  agent->photobooth_state.track_started(tracked, "C:\\Velisto\\PhotoboothApp.exe");

  // Whether `fn`, called on another thread, returned while the GUI thread was busy (here: not running its
  // event loop); then the GUI thread carries out what was handed to it.
  auto returns_while_gui_busy = [this](const std::function<void()>& fn) {
    std::promise<void> returned;
    std::future<void> done = returned.get_future();
    std::thread caller([&] {
      fn();
      returned.set_value();
    });
    // This blocks the GUI thread without running events. A function that needed an answer from
    // that thread would time out here and yield false.
    const bool while_busy = done.wait_for(5s) == std::future_status::ready;
    // Pumping before join() avoids a deadlock: a caller still waiting for the GUI thread is served
    // first. settle() then runs work that was only queued.
    interp->run_until([&] { return done.wait_for(0s) == std::future_status::ready; }, 5s);
    caller.join();
    fakes::settle(*interp);
    return while_busy;
  };

  agent->schedule_photobooth_focus_restore(2000);
  // A condition that is never true turns run_until into a plain pump of the event loop for the
  // given time.
  interp->run_until([] { return false; }, 300ms);
  // A second request from another thread replaces the first.
  EXPECT_TRUE(returns_while_gui_busy([this] { agent->schedule_photobooth_focus_restore(300); }));
  // The id is non-zero while a request is armed and goes back to 0 when it fires or is cancelled.
  EXPECT_NE(agent->_auto_lower_after_id, 0u);
  interp->run_until([this] { return !system->lowered_windows().empty(); }, 2s);
  EXPECT_EQ(system->lowered_windows().size(), 1u);
  EXPECT_EQ(agent->_auto_lower_after_id, 0u);
  interp->run_until([] { return false; }, 200ms);
  EXPECT_EQ(system->lowered_windows().size(), 1u) << "the replaced request never fires";

  // Cancelled from another thread: the pending request goes.
  agent->schedule_photobooth_focus_restore(100);
  EXPECT_TRUE(returns_while_gui_busy([this] { agent->_cancel_auto_lower_request(); }));
  EXPECT_EQ(agent->_auto_lower_after_id, 0u);
  // Pumps well past the 100 ms delay, so a request that survived the cancelling would have fired
  // by now.
  interp->run_until([] { return false; }, 300ms);
  EXPECT_EQ(system->lowered_windows().size(), 1u);

  // The software stops: a pending request does nothing when it fires.
  agent->schedule_photobooth_focus_restore(100);
  // The process ends after the request was armed, so the check for running software has to happen
  // when the timer fires.
  system->started_processes().front()->finish(0);
  interp->run_until([] { return false; }, 300ms);
  EXPECT_EQ(system->lowered_windows().size(), 1u);

  // Switched off: no request is armed at all.
  agent->config.set("auto_lower_quorvel", "False");
  system->started_processes().front()->finish(0);
  // A fresh process is tracked so that the setting is the only reason left for not arming a
  // request.
  agent->photobooth_state.track_started(system->start({"booth"}, {}), "C:\\Velisto\\PhotoboothApp.exe");
  agent->schedule_photobooth_focus_restore(10);
  EXPECT_EQ(agent->_auto_lower_after_id, 0u);
}

TEST_F(MainWindowTest, ARefreshAskedForWhileNetshHangsStartsNoSecondWorkerAndIsFollowedUp) {
  std::promise<void> release;
  start_with_netsh_held("Before", release);
  // Taken while the held worker is alive, so it is already included and one more worker would
  // exceed the figure. Threads that end meanwhile do no harm, hence the comparison with at most.
  const std::size_t threads = fakes::thread_count();
  for (int i = 0; i < 5; ++i) {
    agent->update_dynamic_info();
    interp->run_until([] { return false; }, 50ms);
  }
  EXPECT_EQ(netsh_runs(), 1u);
  EXPECT_LE(fakes::thread_count(), threads);

  // The Wi-Fi changed meanwhile: once the held-up worker hands back, one more reads the new network.
  system->script_shell(netsh_command, fakes::ScriptedRun::output("    State : connected\r\n    SSID  : After\r\n"));
  // The first run can now finish. Five requests came in during the wait, yet they are merged into
  // one follow-up, which gives two runs in total.
  release.set_value();
  EXPECT_TRUE(interp->run_until([this] { return value("label_network").ends_with("After"); }, 5s))
      << value("label_network");
  // Leaves time for a surplus worker to show up before the final count.
  interp->run_until([] { return false; }, 200ms);
  EXPECT_EQ(netsh_runs(), 2u);
}

TEST_F(MainWindowTest, OneRefreshIsPendingHoweverOftenOneIsAskedForAndNoneOnceTheWindowIsGone) {
  std::promise<void> release;
  start_with_netsh_held("Booth", release);
  // Other timers may be pending as well, so later checks compare with this figure and not with a
  // fixed 1.
  const std::size_t pending = interp->pending_timers();
  ASSERT_GE(pending, 1u) << "the construction armed the next refresh";

  // Every ask re-arms the one timer in place of the pending one and starts no second worker.
  for (int i = 0; i < 3; ++i) {
    agent->update_dynamic_info();
    agent->request_status_refresh();
    EXPECT_EQ(interp->pending_timers(), pending);
  }
  fakes::settle(*interp);
  EXPECT_EQ(interp->pending_timers(), pending);
  EXPECT_EQ(netsh_runs(), 1u);

  // Once the main window is gone, the pending refresh comes due without re-arming, and the held-up
  // worker's hand-back starts no follow-up.
  interp->call({"destroy", "."});
  release.set_value();
  // The timers have to run out on their own; one that re-armed itself would keep the count above
  // zero until the limit.
  EXPECT_TRUE(interp->run_until([&] { return interp->pending_timers() == 0; }, 10s)) << interp->pending_timers();
  agent->update_dynamic_info();
  EXPECT_EQ(interp->pending_timers(), 0u);
  interp->run_until([] { return false; }, 200ms);
  EXPECT_EQ(netsh_runs(), 1u);
}

} // namespace

namespace {

// Each parameter pairs the text of the setting with whether the window is expected to be full
// screen.
class FullscreenTest : public MainWindowTest, public ::testing::WithParamInterface<std::pair<const char*, bool>> {};

TEST_P(FullscreenTest, OnlyTrueInAnyCaseGoesFullScreen) {
  write_config(std::string("[settings]\nstart_fullscreen = ") + GetParam().first + "\n");
  start();
  EXPECT_EQ(interp->call({"wm", "attributes", ".", "-fullscreen"}), GetParam().second ? "1" : "0");
  // Without full screen the window is still maximised.
  if (!GetParam().second) {
    EXPECT_EQ(interp->call({"wm", "attributes", ".", "-zoomed"}), "1");
  }
}

// "1" and "yes" are listed because other settings readers often take them for true; here only the
// word itself counts.
INSTANTIATE_TEST_SUITE_P(Settings, FullscreenTest,
                         ::testing::Values(std::pair<const char*, bool>{"TRUE", true},
                                           std::pair<const char*, bool>{"true", true},
                                           std::pair<const char*, bool>{"1", false},
                                           std::pair<const char*, bool>{"yes", false},
                                           std::pair<const char*, bool>{"", false}));

} // namespace
