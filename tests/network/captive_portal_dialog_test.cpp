// The sign-in dialog through the real application: opened from the main window and after a Wi-Fi
// connection, against loopback probe servers, with the default browser of a fake system.
#include "app/status_agent_app.h"
#include "network/gui/captive_portal_dialog.h"

#include "fakes/fake_system.h"
#include "fakes/loopback_server.h"
#include "fakes/test_agent.h"
#include "fakes/tk_events.h"

#include <gtest/gtest.h>


namespace fs = std::filesystem;
using namespace std::chrono_literals;
using fakes::ScriptedAnswer;
using network::CaptivePortalResult;

namespace {

// The .invalid domain is reserved and never resolves, so this fallback page cannot be reached by
// accident and stands out from the loopback addresses.
const std::string kDefaultPage = "http://probe.invalid/redirect";

// Runs the application against three local servers: two that answer the connectivity probes and
// one that plays the sign-in page. A test calls start(), sets the network's condition with
// network_online() or network_captive(), and may change it later to alter what the next detection
// finds.
class CaptivePortalDialogTest : public fakes::AgentTest {
protected:
  fakes::FakeSystem* system = new fakes::FakeSystem;
  fakes::LoopbackServer connect_test;
  fakes::LoopbackServer generate_204;
  fakes::LoopbackServer portal;

  void start(const std::string& extra_settings = "") {
    // The extra settings are appended to the last section, so they end up under [settings] without
    // a header of their own.
    write_config("[settings]\nlanguage = en\nserver_mode = custom\nserver_url = \n" + extra_settings);
    build_agent(*system);
    interp->call({"wm", "geometry", ".", "1280x800+0+0"});
    // The probes are replaced after the application is built and before a test starts a detection.
    // Each has an address, the expected status and the expected body; the page after them is used
    // when a result names no address.
    agent->captive_portal_probes = {{{connect_test.url("/connecttest.txt"), 200, "Microsoft Connect Test"},
                                     {generate_204.url("/generate_204"), 204, ""}},
                                    kDefaultPage};
    // The delays used by the tests, 300 and 800 ms, stay below this limit, so a slow answer is not
    // taken for a failed one.
    agent->timings.captive_portal_check_timeout = 2s;
    portal.answer("GET", "/portal", ScriptedAnswer::text("<html>Sign in</html>"));
    generate_204.answer("GET", "/generate_204", ScriptedAnswer::text("", 204));
    // Pending work has to finish first, or the start-up warning could arrive after the list is
    // cleared and be counted by a test.
    fakes::settle(*interp);
    boxes.clear(); // the warning about the reporting settings left empty here
  }

  // Tk keeps grabs per display, not per interpreter: a dialog left open would hold the grab in the next
  // test of this process.
  void TearDown() override {
    // The agent is checked as well, because a test may end before start() has built it.
    if (agent && agent->captive_portal_dialogs.current()) agent->captive_portal_dialogs.current()->_close();
  }

  // Lets the first probe get exactly the body it expects. Calling this or network_captive() again
  // replaces the earlier answer.
  void network_online(std::chrono::milliseconds delay = 0ms) {
    auto answer = ScriptedAnswer::text("Microsoft Connect Test");
    answer.delay = delay;
    connect_test.answer("GET", "/connecttest.txt", answer);
  }
  // Answers the first probe with a redirect to the sign-in page where status 200 is expected, as a
  // captive network does.
  void network_captive(std::chrono::milliseconds delay = 0ms) {
    auto answer = ScriptedAnswer::redirect(302, portal.url("/portal"));
    answer.delay = delay;
    connect_test.answer("GET", "/connecttest.txt", answer);
  }

  std::shared_ptr<network::CaptivePortalDialog> dialog() const { return agent->captive_portal_dialogs.current(); }
  // Asks for the dialog again on every pass, since it may open only while events are being
  // handled. Returns false after 5 seconds.
  bool wait_for_state(const std::string& state) {
    return interp->run_until([&] { return dialog() && dialog()->current_state() == state; }, 5s);
  }
  // Handles events for the whole time; a plain sleep would hold back timers and results, and
  // "nothing happened" would prove nothing.
  void wait(std::chrono::milliseconds time) {
    interp->run_until([] { return false; }, time);
  }
  std::vector<std::string> dialog_windows() { return open_windows(".captive_portal"); }
  std::string text(const std::string& key) { return agent->get_string(key); }
};

TEST_F(CaptivePortalDialogTest, OpenedFromTheMainWindowItChecksAndOpensThePageOnlyWhenAsked) {
  start();
  // The delay keeps the dialog in its checking state while the lines below look at it.
  network_captive(300ms);
  fakes::tap(*interp, agent->main_window->find_button("btn_captive_portal")->path());
  auto shown = dialog();
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->current_state(), "checking");
  EXPECT_EQ(shown->status_text(), "Checking internet access…");
  EXPECT_EQ(shown->details_text(), "");
  EXPECT_EQ(shown->open_button().state(), "disabled");
  // Neither a second check nor the browser can be started during a detection, but closing stays
  // possible.
  EXPECT_EQ(shown->retry_button().state(), "disabled");
  EXPECT_EQ(shown->close_button().state(), "normal");
  EXPECT_EQ(interp->call({"grab", "current"}), shown->path());
  EXPECT_EQ(interp->call({"wm", "title", shown->path()}), "Wi-Fi Sign-in");

  ASSERT_TRUE(wait_for_state("captive"));
  EXPECT_EQ(shown->status_text(), text("captive_portal_status_captive"));
  EXPECT_EQ(shown->details_text(), text("captive_portal_hint"));
  EXPECT_EQ(shown->login_url(), portal.url("/portal"));
  EXPECT_EQ(shown->open_button().state(), "normal");
  EXPECT_EQ(shown->retry_button().state(), "normal");
  // Longer than the 250 ms after which an automatic opening would happen, so an empty list means
  // that none was planned.
  wait(400ms);
  EXPECT_TRUE(system->opened_urls().empty()) << "opened by itself";
  fakes::save_screenshot(*interp, QUORVEL_SCREENSHOT_DIR, "captive_portal_sign_in.png");

  fakes::tap(*interp, shown->open_button().path());
  EXPECT_EQ(system->opened_urls(), (std::vector<std::string>{portal.url("/portal")}));
  EXPECT_EQ(shown->details_text(), text("captive_portal_browser_running"));
  EXPECT_EQ(shown->open_button().state(), "normal");

  // A second request only brings the same dialog forward: no new detection, nothing changed.
  const std::size_t probes_sent = connect_test.requests().size();
  agent->_open_captive_portal_dialog();
  wait(300ms);
  EXPECT_EQ(dialog(), shown);
  EXPECT_EQ(connect_test.requests().size(), probes_sent);
  EXPECT_EQ(shown->current_state(), "captive");
  EXPECT_EQ(dialog_windows().size(), 1u);

  fakes::tap(*interp, shown->close_button().path());
  EXPECT_FALSE(dialog());
  EXPECT_TRUE(dialog_windows().empty());
  // Closing has to release the grab too, or the main window would stay blocked.
  EXPECT_EQ(interp->call({"grab", "current"}), "");
}

TEST_F(CaptivePortalDialogTest, ABackgroundCaptiveResultOpensTheDialogAndThePageOnce) {
  start();
  network_captive();
  // The argument true stands for a connection just made. The probe runs without a window, and its
  // captive result then opens the dialog together with a request for the automatic opening.
  agent->maybe_start_captive_portal_probe(true);
  ASSERT_TRUE(wait_for_state("captive"));
  auto shown = dialog();
  EXPECT_TRUE(shown->auto_launch_requested());
  EXPECT_EQ(connect_test.requests().size(), 1u) << "the dialog ran a detection of its own";
  EXPECT_TRUE(system->opened_urls().empty()) << "opened before 250 ms";
  ASSERT_TRUE(interp->run_until([&] { return !system->opened_urls().empty(); }, 2s));
  EXPECT_EQ(system->opened_urls(), (std::vector<std::string>{portal.url("/portal")}));

  // Check again ends captive once more, and another connection finds the portal again: no second opening.
  fakes::tap(*interp, shown->retry_button().path());
  EXPECT_EQ(shown->retry_button().state(), "disabled");
  // Waits until the first server has seen the retry's request, so the next probe is clearly a
  // separate one and the count can go from 2 to 3.
  ASSERT_TRUE(interp->run_until([&] { return connect_test.requests().size() == 2; }, 5s));
  agent->maybe_start_captive_portal_probe(true);
  ASSERT_TRUE(interp->run_until([&] { return connect_test.requests().size() == 3; }, 5s));
  // Time enough for a second automatic opening to show itself, had the repeated captive results
  // planned one.
  wait(600ms);
  EXPECT_EQ(dialog(), shown);
  EXPECT_EQ(shown->current_state(), "captive");
  EXPECT_EQ(system->opened_urls().size(), 1u);
  // The limit of one applies to the automatic opening; each tap on the button opens the page
  // again.
  fakes::tap(*interp, shown->open_button().path());
  EXPECT_EQ(system->opened_urls().size(), 2u);
}

TEST_F(CaptivePortalDialogTest, ABackgroundResultAddsTheRequestToTheOperatorsDialog) {
  start();
  network_online();
  // Opened by hand, the dialog carries no request for an automatic opening, whatever its detection
  // finds.
  agent->_open_captive_portal_dialog();
  ASSERT_TRUE(wait_for_state("online"));
  auto shown = dialog();
  EXPECT_FALSE(shown->auto_launch_requested());
  EXPECT_EQ(shown->status_text(), text("captive_portal_status_online"));
  EXPECT_EQ(shown->open_button().state(), "disabled");

  network_captive();
  // The background result goes to the dialog already on screen and adds the request to it, so the
  // page opens once and no second window appears.
  agent->maybe_start_captive_portal_probe(true);
  ASSERT_TRUE(wait_for_state("captive"));
  EXPECT_EQ(dialog(), shown);
  EXPECT_TRUE(shown->auto_launch_requested());
  ASSERT_TRUE(interp->run_until([&] { return !system->opened_urls().empty(); }, 2s));
  EXPECT_EQ(system->opened_urls().size(), 1u);
}

TEST_F(CaptivePortalDialogTest, WithTheCheckSwitchedOffTheDialogOpensAtOnceAndWaitsForACaptiveResult) {
  start("auto_captive_portal_check = false\n");
  network_online();
  // With the setting off, a check that follows no connection does nothing at all: no probe and no
  // dialog.
  agent->maybe_start_captive_portal_probe(false);
  wait(300ms);
  EXPECT_TRUE(connect_test.requests().empty());
  EXPECT_FALSE(dialog());

  agent->maybe_start_captive_portal_probe(true);
  // No events are handled between the call and this line, so the dialog must open before any
  // result is known and run the detection itself.
  ASSERT_TRUE(dialog());
  ASSERT_TRUE(wait_for_state("online"));
  wait(400ms);
  // The network is online, so there is nothing to open, but the request stays pending for the
  // captive result that follows.
  EXPECT_TRUE(system->opened_urls().empty());

  network_captive();
  fakes::tap(*interp, dialog()->retry_button().path());
  ASSERT_TRUE(wait_for_state("captive"));
  ASSERT_TRUE(interp->run_until([&] { return !system->opened_urls().empty(); }, 2s));
  fakes::tap(*interp, dialog()->retry_button().path());
  // The opening check, the retry that found the portal and this last retry make three requests.
  // The third result must not open the page again, as the request was used up by the second.
  ASSERT_TRUE(interp->run_until([&] { return connect_test.requests().size() == 3; }, 5s));
  wait(600ms);
  EXPECT_EQ(system->opened_urls().size(), 1u);
}

TEST_F(CaptivePortalDialogTest, ASecondResultWhileTheDialogIsBeingShownReachesThatDialog) {
  start();
  // Both results are captive but name different addresses, so they count as two separate reports.
  const CaptivePortalResult first{"captive", portal.url("/portal"), "Redirected to " + portal.url("/portal")};
  const CaptivePortalResult second{"captive", portal.url("/portal?again"), "Redirected to " + portal.url("/portal")};
  // Placing the window lets idle work run: a second probe's result arrives in that moment.
  std::shared_ptr<network::CaptivePortalDialog> during_show;
  // Queued before the dialog exists, this runs inside the call below while the window is being
  // placed. The dialog therefore has to be registered before it is shown, or the inner call would
  // create a second one.
  interp->after_idle([&] { during_show = agent->_ensure_captive_portal_dialog(second, true); });
  const auto shown = agent->_ensure_captive_portal_dialog(first, true);
  ASSERT_TRUE(during_show);
  EXPECT_EQ(during_show, shown);
  EXPECT_EQ(dialog(), shown);
  EXPECT_EQ(dialog_windows().size(), 1u);
  ASSERT_TRUE(interp->run_until([&] { return !system->opened_urls().empty(); }, 2s));
  // Both calls asked for the automatic opening; the wait shows that the two requests lead to a
  // single one.
  wait(400ms);
  EXPECT_EQ(system->opened_urls().size(), 1u);
}

TEST_F(CaptivePortalDialogTest, ABackgroundCheckThatFindsNoPortalShowsNothing) {
  start();
  network_online();
  agent->maybe_start_captive_portal_probe(true);
  // The request at the second server shows that the detection got past the first probe; the wait
  // after it leaves time for the result to arrive.
  ASSERT_TRUE(generate_204.wait_for_requests(1, 5s));
  wait(400ms);
  EXPECT_FALSE(dialog());
  EXPECT_TRUE(dialog_windows().empty());
}

// The application's lookup as the dialog holds it: a text with two fields shows both.
TEST_F(CaptivePortalDialogTest, TheDialogsLookupFillsEveryField) {
  start();
  auto shown = agent->_ensure_captive_portal_dialog(CaptivePortalResult{"online", "", ""});
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->language_getter()("process_start_error", {"Browser", "not found"}),
            "Error starting 'Browser': not found");
}

TEST_F(CaptivePortalDialogTest, EachResultShowsItsStateAndDetails) {
  start();
  auto shown = agent->_ensure_captive_portal_dialog(CaptivePortalResult{"online", "", ""});
  ASSERT_TRUE(shown);
  EXPECT_EQ(connect_test.requests().size(), 0u) << "a dialog with a result runs no detection";
  struct Case {
    CaptivePortalResult result;
    std::string state;
    std::string status;
    std::string details;
    std::string open;
    std::string login_url;
  };
  const std::string failed = "Connectivity test failed: ";
  // The cases run in this order on one dialog, so each also shows that the one before leaves
  // nothing behind: after the portal's address the error case is back at the default page. An
  // empty state counts as an error, details are trimmed, and missing details become "?" in the
  // status while the details line stays empty. A captive result shows the hint in place of its
  // details and enables the button even without an address.
  const std::vector<Case> cases{
      {{"online", "", ""}, "online", text("captive_portal_status_online"), "", "disabled", kDefaultPage},
      {{"captive", "http://portal.example/", "Redirected to x"},
       "captive",
       text("captive_portal_status_captive"),
       text("captive_portal_hint"),
       "normal",
       "http://portal.example/"},
      {{"error", "", "  Could not resolve host  "},
       "error",
       failed + "Could not resolve host",
       "Could not resolve host",
       "disabled",
       kDefaultPage},
      {{"", "", "boom"}, "error", failed + "boom", "boom", "disabled", kDefaultPage},
      {{"", "", ""}, "error", failed + "?", "", "disabled", kDefaultPage},
      {{"offline", "", "cable"}, "offline", failed + "cable", "cable", "disabled", kDefaultPage},
      {{"captive", "", ""},
       "captive",
       text("captive_portal_status_captive"),
       text("captive_portal_hint"),
       "normal",
       kDefaultPage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result.state + "/" + c.result.details);
    agent->_ensure_captive_portal_dialog(c.result);
    EXPECT_EQ(dialog(), shown);
    EXPECT_EQ(shown->current_state(), c.state);
    EXPECT_EQ(shown->status_text(), c.status);
    EXPECT_EQ(shown->details_text(), c.details);
    EXPECT_EQ(shown->open_button().state(), c.open);
    // Whatever the result, another check can be started.
    EXPECT_EQ(shown->retry_button().state(), "normal");
    EXPECT_EQ(shown->login_url(), c.login_url);
  }
  // Two of the results were captive, yet nothing opens, because these calls leave out the argument
  // that asks for it.
  wait(400ms);
  EXPECT_TRUE(system->opened_urls().empty()) << "no request for the automatic opening was made";
}

TEST_F(CaptivePortalDialogTest, ClosingDuringADetectionDropsItsResult) {
  start();
  // The answer takes 800 ms, which leaves time to close the dialog while the detection is still
  // running.
  network_captive(800ms);
  agent->_open_captive_portal_dialog();
  const std::string first_path = dialog()->path();
  // Closing before the request has arrived would test a detection that had hardly begun.
  ASSERT_TRUE(connect_test.wait_for_requests(1, 5s));
  // What the window's close box runs.
  interp->call({interp->call({"wm", "protocol", first_path, "WM_DELETE_WINDOW"})});
  EXPECT_FALSE(dialog());
  // Waits past the 800 ms, so the late answer arrives with no dialog open and must not bring one
  // back.
  wait(1200ms);
  EXPECT_TRUE(dialog_windows().empty());

  network_online();
  agent->_open_captive_portal_dialog();
  ASSERT_TRUE(wait_for_state("online"));
  // One request for each opening: the dropped detection was neither repeated nor reused.
  EXPECT_EQ(connect_test.requests().size(), 2u);
  // Destroying the window any other way empties the registry as well.
  const std::string path = dialog()->path();
  interp->call({"destroy", path});
  EXPECT_FALSE(dialog());
}

TEST_F(CaptivePortalDialogTest, ABrowserThatCannotBeStartedIsReportedOverTheDialog) {
  start();
  system->set_open_url_succeeds(false);
  auto shown = agent->_ensure_captive_portal_dialog(CaptivePortalResult{"captive", portal.url("/portal"), ""});
  fakes::tap(*interp, shown->open_button().path());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].icon, "error");
  EXPECT_EQ(boxes[0].title, "Error");
  // The message belongs to the dialog, which holds the grab, and not to the main window behind it.
  EXPECT_EQ(boxes[0].parent, shown->path());
  EXPECT_EQ(boxes[0].message.rfind("Could not open the sign-in page: ", 0), 0u) << boxes[0].message;
  // The hint stays, since no browser is running, and the button is enabled again for another try.
  EXPECT_EQ(shown->details_text(), text("captive_portal_hint"));
  EXPECT_EQ(shown->open_button().state(), "normal");
  EXPECT_TRUE(dialog());
}

// The dialog by itself, with a browser launch that looks at the dialog while it runs.
TEST_F(CaptivePortalDialogTest, TheOpenButtonIsDisabledWhileTheBrowserStartsAndAHiddenParentCentresOnScreen) {
  start();
  interp->call({"toplevel", ".hidden"});
  // A withdrawn parent is not on screen, so the dialog must take its position from the screen
  // instead.
  interp->call({"wm", "withdraw", ".hidden"});
  std::shared_ptr<network::CaptivePortalDialog> standalone;
  std::vector<std::string> states_during_launch;
  bool destroyed = false;
  network::CaptivePortalDialogHooks hooks;
  hooks.text = agent->language_getter();
  // The hook runs while the page is being opened, so it can see the button's state in that moment.
  // It uses the variable assigned further down, which is set by the time the page is opened.
  hooks.launch_browser = [&](const std::string& url) {
    states_during_launch.push_back(standalone->open_button().state());
    return network::SignInLaunchResult{true, url};
  };
  hooks.on_destroyed = [&] { destroyed = true; };
  hooks.default_login_url = kDefaultPage;
  // Created with a result and without a request for the automatic opening, so it neither probes
  // nor launches by itself.
  standalone = network::CaptivePortalDialog::create(*interp, agent->style, ".hidden", agent->background,
                                                    std::move(hooks), CaptivePortalResult{"online", "", ""}, false);
  // The size is only final after the pending layout work, and the expected position is computed
  // from it.
  fakes::settle(*interp);
  const int width = interp->call_int({"winfo", "width", standalone->path()});
  const int height = interp->call_int({"winfo", "height", standalone->path()});
  // Both halves are rounded down separately, and the expectation has to do the same: a width of
  // 401 on a screen of 1280 gives 640 - 200 = 440, while halving the difference would give 439.
  EXPECT_EQ(interp->call({"wm", "geometry", standalone->path()}),
            std::to_string(width) + "x" + std::to_string(height) + "+" +
                std::to_string(interp->call_int({"winfo", "screenwidth", "."}) / 2 - width / 2) + "+" +
                std::to_string(interp->call_int({"winfo", "screenheight", "."}) / 2 - height / 2));

  // A captive result without an address enables the button and leaves the default page as the one
  // to open.
  standalone->deliver_detection_result({"captive", "", ""});
  standalone->_open_login_page();
  // One entry shows that the hook ran once, and "disabled" that a second tap during the launch
  // would have had no effect.
  EXPECT_EQ(states_during_launch, (std::vector<std::string>{"disabled"}));
  EXPECT_EQ(standalone->open_button().state(), "normal");

  // Tk destroys the windows below a parent along with it, so the dialog goes without its own close
  // method and must still report it. The object outlives its window through the pointer held here.
  interp->call({"destroy", ".hidden"});
  EXPECT_TRUE(destroyed);
  EXPECT_FALSE(standalone->exists());
}

} // namespace
