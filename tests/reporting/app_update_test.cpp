// The update manifest's cache and the software update check through the real application, against a
// loopback manifest server.
#include "app/status_agent_app.h"

#include "fakes/fake_system.h"
#include "fakes/test_agent.h"
#include "fakes/loopback_server.h"
#include "fakes/temp_folder.h"
#include "fakes/tk_events.h"
#include "service/gui/service_menu_dialog.h"
#include "theme/palette.h"

#include <gtest/gtest.h>

#include <fstream>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Runs the application's update check against scripted manifest answers: a test triggers a fetch
// or a check on the agent, then compares the boxes shown, the URLs opened and the server's request
// count. start() comes first, because it writes the settings file and builds the agent from it;
// serve() may then change the answer between checks. A check that waits for the server ends on the
// event loop, so the loop has to run, usually through finish_check(), before the outcome is read.
// Request counts add up over a whole test.
const char* kNewer = R"({"products": {"quorvel": {"latest_version": "1.5.2", "download_url": "/dl/quorvel.exe"},
                                      "velisto": {"latest_version": "4.2"}}})";
// The flat form without a products member: the cache test reads it as a single entry for quorvel.
// Its version equals the installed 1.5.1, so a check finds nothing newer.
const char* kCurrent = R"({"latest_version": "1.5.1", "download_url": "/dl/quorvel.exe"})";
const char* kOnlyPhotobooth = R"({"products": {"velisto": {"latest_version": "4.2"}}})";

// The application and its interpreter are left to the end of the process, as in the agent: the update
// worker may still hold them.
class AppUpdateTest : public fakes::AgentTest {
protected:
  fakes::FakeSystem* system = new fakes::FakeSystem;
  fakes::LoopbackServer* server = new fakes::LoopbackServer;
  std::string answer = "no"; // to the update question

  // A yesno box takes the test's answer and other types are closed with ok, so an answer of yes
  // changes nothing for info and warning boxes.
  std::string answer_box(const tk::MessageBoxRequest& request) override {
    return request.type == "yesno" ? answer : std::string("ok");
  }

  // The temporary stream closes at the end of its statement, so the file is complete on disk
  // before build_agent() runs. The extra settings land in the same [settings] section.
  void start(const std::string& settings = "") {
    std::ofstream(ini) << "[settings]\nupdate_manifest_url = " << server->url("/update-manifest.json")
                       << "\n"
                       // No reporting: the status reports would fetch the manifest too.
                       << "server_mode = custom\n"
                       << settings;
    build_agent(*system);
    settle_start();
  }
  // A delay holds the answer back, which keeps a check in progress while the test acts. The local
  // answer hides the fixture's member of the same name, the reply to the update question.
  void serve(const std::string& document, std::chrono::milliseconds delay = 0ms) {
    fakes::ScriptedAnswer answer = fakes::ScriptedAnswer::json(document);
    answer.delay = delay;
    server->answer("GET", "/update-manifest.json", answer);
  }
  /// Runs the event loop until the running check has shown its outcome.
  void finish_check() {
    // A check that is switched off by its setting does not close the gate, so for it this wait is
    // over at once.
    ASSERT_TRUE(interp->run_until([this] { return !agent->update_check_gate.in_progress(); }, 10s));
    fakes::settle(*interp);
  }
  /// A stand-in for the service menu's window.
  std::string open_service_menu() {
    // Both steps matter: the agent finds the menu through the stored path, and a box can have it
    // as parent just as long as a window of that path exists.
    interp->call({"toplevel", ".service_menu"});
    agent->service_menu_state->service_menu_dialog = ".service_menu";
    return ".service_menu";
  }
};

TEST_F(AppUpdateTest, CacheServesFreshProductsForNineHundredSecondsAndKeepsItsRecordOnFailure) {
  start();
  double now = 10000;
  agent->_update_manifest_products_cache.clock = [&now] { return now; };
  serve(kNewer);
  EXPECT_EQ(agent->_fetch_update_manifest_products().at("velisto").latest_version, "4.2");
  ASSERT_EQ(server->requests().size(), 1u);

  // Fresh: no request, whatever the address says now.
  agent->config.set("update_manifest_url", server->url("/missing.json"));
  now += 899;
  EXPECT_EQ(agent->_fetch_update_manifest_products().at("quorvel").latest_version, "1.5.2");
  EXPECT_EQ(server->requests().size(), 1u);

  // Expired: the fetch fails, the old record stays, and the next call tries again.
  now += 1;
  // At 10900 the age is exactly 900 seconds, which already counts as expired; the record itself is
  // still there, as the check of record() below shows.
  EXPECT_FALSE(agent->_get_cached_manifest_products());
  EXPECT_THROW(agent->_fetch_update_manifest_products(), base::HttpStatusError);
  EXPECT_THROW(agent->_fetch_update_manifest_products(), base::HttpStatusError);
  EXPECT_EQ(server->requests().size(), 3u);
  ASSERT_TRUE(agent->_update_manifest_products_cache.record());
  EXPECT_EQ(agent->_update_manifest_products_cache.record()->fetched_at, 10000);

  // A forced fetch always asks, and replaces the record when it succeeds.
  agent->config.set("update_manifest_url", " " + server->url("/update-manifest.json") + " ");
  // The address now has a blank on either side, and the forced fetches still succeed, so the
  // blanks do not reach the request.
  serve(kCurrent);
  EXPECT_EQ(agent->_fetch_update_manifest_products(true).at("quorvel").latest_version, "1.5.1");
  // The extra second tells the two forced fetches apart: fetched_at becomes 10901 only if the
  // second one replaced a record that was still fresh.
  now += 1;
  EXPECT_EQ(agent->_fetch_update_manifest_products(true).size(), 1u);
  EXPECT_EQ(server->requests().size(), 5u);
  EXPECT_EQ(agent->_update_manifest_products_cache.record()->fetched_at, now);
  // A new record replaces the old one whole: velisto from the first manifest is not carried over.
  EXPECT_EQ(agent->_get_cached_manifest_products()->count("velisto"), 0u);
}

TEST_F(AppUpdateTest, OwnEntryMissingFailsButTheCacheKeepsThePhotoboothVersion) {
  start();
  serve(kOnlyPhotobooth);
  try {
    agent->_fetch_software_update_manifest();
    FAIL() << "quorvel is not listed";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Ungültiges Update-Manifest: Produkt 'quorvel' fehlt.");
  }
  ASSERT_TRUE(agent->_get_cached_manifest_products());
  EXPECT_EQ(agent->_get_cached_manifest_products()->at("velisto").latest_version, "4.2");
}

TEST_F(AppUpdateTest, ManualCheckShowsEachOutcome) {
  start();
  struct Case {
    const char* what;
    std::string document;
    int status;
    std::string answer;
    std::string icon;
    std::string title;
    std::string message;
    // What the case adds to the opened URLs. It is empty for the file link too, where the question
    // is asked and answered yes but nothing is opened.
    std::vector<std::string> opened;
  };
  // The manifest gives just the path /dl/quorvel.exe; the opened link is that path resolved
  // against the manifest's own address.
  const std::string download = server->url("/dl/quorvel.exe");
  const Case cases[] = {
      {"newer, yes",
       kNewer,
       200,
       "yes",
       "question",
       "Update available",
       "A newer version is available.\n\nInstalled: 1.5.1\nAvailable: 1.5.2\n\nOpen the download page now?",
       {download}},
      {"newer, no",
       kNewer,
       200,
       "no",
       "question",
       "Update available",
       "A newer version is available.\n\nInstalled: 1.5.1\nAvailable: 1.5.2\n\nOpen the download page now?",
       {}},
      {"newer, but a link the browser must not get",
       R"({"latest_version": "1.6", "url": "file:///etc/passwd"})",
       200,
       "yes",
       "question",
       "Update available",
       "A newer version is available.\n\nInstalled: 1.5.1\nAvailable: 1.6\n\nOpen the download page now?",
       {}},
      {"current",
       kCurrent,
       200,
       "yes",
       "info",
       "No update available",
       "The installed version (1.5.1) is up to date.",
       {}},
      {"older, or no digits",
       R"({"latest_version": "latest"})",
       200,
       "yes",
       "info",
       "No update available",
       "The installed version (1.5.1) is up to date.",
       {}},
      {"own product missing",
       kOnlyPhotobooth,
       200,
       "yes",
       "warning",
       "Error",
       "Update check failed: Ungültiges Update-Manifest: Produkt 'quorvel' fehlt.",
       {}},
      {"server error",
       kNewer,
       500,
       "yes",
       "warning",
       "Error",
       "Update check failed: HTTP 500 Server Error: Internal Server Error for url: " +
           server->url("/update-manifest.json"),
       {}},
  };
  // The cases share one agent and so one cache. Each outcome still follows its own document,
  // because the check fetches anew and does not take the fresh record that an earlier case has
  // left.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.clear();
    answer = c.answer;
    std::size_t urls_before = system->opened_urls().size();
    server->answer("GET", "/update-manifest.json", fakes::ScriptedAnswer::json(c.document, c.status));
    agent->check_for_software_updates(true);
    finish_check();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, c.icon);
    EXPECT_EQ(boxes[0].title, c.title);
    EXPECT_EQ(boxes[0].message, c.message);
    EXPECT_EQ(boxes[0].parent, ".");
    std::vector<std::string> urls = system->opened_urls();
    EXPECT_EQ(std::vector<std::string>(urls.begin() + urls_before, urls.end()), c.opened);
  }
}

TEST_F(AppUpdateTest, AutomaticCheckAsksOnlyAboutANewerVersionOverTheServiceMenu) {
  start();
  std::string menu = open_service_menu();

  serve(R"({"latest_version": "1.5.1-beta.2"})");
  agent->check_for_software_updates(false);
  finish_check();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].icon, "question");
  EXPECT_EQ(boxes[0].parent, menu);
  EXPECT_NE(boxes[0].message.find("Available: 1.5.1-beta.2\n"), std::string::npos);
  EXPECT_TRUE(system->opened_urls().empty()) << "answered no";

  boxes.clear();
  serve(kCurrent);
  agent->check_for_software_updates(false);
  finish_check();
  EXPECT_TRUE(boxes.empty());

  server->answer("GET", "/update-manifest.json", fakes::ScriptedAnswer::text("gone", 404));
  // The failure of an automatic check goes to standard output in place of a box, so the capture
  // has to start before the check does.
  testing::internal::CaptureStdout();
  agent->check_for_software_updates(false);
  finish_check();
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(printed, "Update check failed: HTTP 404 Client Error: Not Found for url: " +
                         server->url("/update-manifest.json") + "\n");
  EXPECT_EQ(server->requests().size(), 3u);
}

TEST_F(AppUpdateTest, AutomaticCheckFollowsItsSetting) {
  struct Case {
    const char* value;
    bool checks;
  };
  // Case does not matter, as ON shows, but blanks do: the leading one before true makes the value
  // count as off.
  const Case cases[] = {{"False", false}, {"", false}, {" true", false}, {"ON", true}, {"yes", true}, {"1", true}};
  start();
  serve(kNewer);
  std::size_t requests = 0;
  for (const Case& c : cases) {
    agent->config.set("auto_update_check", c.value);
    boxes.clear();
    agent->check_for_software_updates(false);
    finish_check();
    if (c.checks) ++requests;
    EXPECT_EQ(server->requests().size(), requests) << c.value;
    EXPECT_EQ(boxes.size(), c.checks ? 1u : 0u) << c.value;
  }
  // The setting does not govern the manual check.
  agent->config.set("auto_update_check", "False");
  boxes.clear();
  agent->check_for_software_updates(true);
  finish_check();
  EXPECT_EQ(server->requests().size(), requests + 1);
  EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(AppUpdateTest, OneCheckRunsAtATime) {
  start();
  serve(kNewer, 800ms);
  agent->check_for_software_updates(true);
  EXPECT_TRUE(agent->update_check_gate.in_progress());

  // A second manual check is told so at once; an automatic one says nothing.
  agent->check_for_software_updates(true);
  agent->check_for_software_updates(false);
  // Read before the event loop runs again: the notice comes out of the call itself, not out of the
  // worker's result.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].icon, "info");
  EXPECT_EQ(boxes[0].title, "Update available");
  EXPECT_EQ(boxes[0].message, "An update check is already running.");

  finish_check();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].icon, "question");
  EXPECT_EQ(server->requests().size(), 1u);

  // Over, the next check runs.
  agent->check_for_software_updates(true);
  finish_check();
  EXPECT_EQ(server->requests().size(), 2u);
}

TEST_F(AppUpdateTest, BoxesMoveToTheMainWindowWhenTheServiceMenuClosesMeanwhile) {
  start();
  std::string menu = open_service_menu();
  serve(kCurrent, 500ms);
  agent->check_for_software_updates(true);
  // Nothing here clears the stored path, so the agent has to find out that the window is gone, and
  // at the time the outcome is shown, not when the check begins.
  interp->call({"destroy", menu});
  finish_check();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "No update available");
  EXPECT_EQ(boxes[0].parent, ".");
}

TEST_F(AppUpdateTest, AWorkerThatCannotStartEndsTheCheckAsFailed) {
  start();
  agent->update_check_thread_starter = [](std::function<void()>) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                            "no thread for the update check");
  };
  agent->check_for_software_updates(true);
  // Read without finish_check(): the thrown error is handled inside the call, which has to open
  // the gate itself because no worker will.
  EXPECT_FALSE(agent->update_check_gate.in_progress());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].icon, "warning");
  // Compared by its beginning, since what() of a system_error adds the text of the error code,
  // which differs between platforms.
  EXPECT_EQ(boxes[0].message.rfind("Update check failed: no thread for the update check", 0), 0u) << boxes[0].message;
  EXPECT_TRUE(server->requests().empty());

  // The next check may start again.
  agent->update_check_thread_starter = nullptr;
  serve(kCurrent);
  agent->check_for_software_updates(true);
  finish_check();
  EXPECT_EQ(server->requests().size(), 1u);
}

TEST_F(AppUpdateTest, ACheckWhoseMainWindowIsGoneEndsSilently) {
  start();
  serve(kNewer, 500ms);
  agent->check_for_software_updates(true);
  interp->call({"destroy", "."});
  auto deadline = std::chrono::steady_clock::now() + 10s;
  // A loop of its own with a deadline: a gate that stays closed fails the check below after 10
  // seconds and does not hang the test.
  while (agent->update_check_gate.in_progress() && std::chrono::steady_clock::now() < deadline) {
    interp->update();
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_FALSE(agent->update_check_gate.in_progress());
  EXPECT_TRUE(boxes.empty());
}

} // namespace
