// The upload speed test on the main window's quick-access button: the warning without an address, the
// running caption, and the result dialog's tones, against a loopback upload endpoint.
#include "app/status_agent_app.h"

#include "base/clock.h"
#include "fakes/fake_system.h"
#include "fakes/loopback_server.h"
#include "fakes/test_agent.h"
#include "fakes/tk_events.h"
#include "network/speed_test.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

class SpeedTestButtonTest : public fakes::AgentTest {
protected:
  fakes::FakeSystem* system = new fakes::FakeSystem;
  fakes::LoopbackServer server;

  // Reads the colour from the widget itself by its path below the dialog, so the tests see what is
  // shown and not what was computed.
  std::string band_colour(const std::string& dialog) {
    return interp->call({dialog + ".outer.card.band", "cget", "-background"});
  }
  // Closes the result dialog through its button. The assertion leaves only this helper: with no
  // dialog open the test is marked as failed but carries on.
  void close_result_dialog() {
    const std::string dialog = open_window(".speed_test_result");
    ASSERT_FALSE(dialog.empty());
    fakes::tap(*interp, dialog + ".outer.card.buttons.close");
  }
};

TEST_F(SpeedTestButtonTest, WithoutAnAddressOnlyTheWarningIsShown) {
  start_without_backend(*system, "upload_test_url = \n");
  const std::string caption = button("btn_internet_test").text();
  agent->start_internet_speed_test();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].icon, "warning");
  EXPECT_EQ(boxes[0].title, "Error");
  EXPECT_EQ(boxes[0].message, "Error: Internet test URL is not configured.");
  EXPECT_FALSE(agent->speed_test.running());
  EXPECT_EQ(button("btn_internet_test").text(), caption);
  EXPECT_EQ(button("btn_internet_test").state(), "normal");
  EXPECT_FALSE(agent->speed_test.last_internet_speed_test_result());
}

TEST_F(SpeedTestButtonTest, TheButtonSpinsWhileTheUploadRunsAndComesBackWithTheResult) {
  server.answer("POST", "/upload", fakes::ScriptedAnswer{200, "ok", "text/plain", {}, 900ms});
  start_without_backend(*system, "upload_test_url = " + server.url("/upload") + "\n");
  const std::string english_caption = button("btn_internet_test").text();

  fakes::tap(*interp, button("btn_internet_test").path());
  EXPECT_TRUE(agent->speed_test.running());
  EXPECT_EQ(button("btn_internet_test").state(), "disabled");
  EXPECT_EQ(button("btn_internet_test").text(), "? Test Internet Connection...");
  agent->start_internet_speed_test(); // ignored while one runs

  // A language switch re-labels the button; the next tick shows the running caption in the new language.
  agent->switch_language("de");
  EXPECT_EQ(button("btn_internet_test").text(), agent->get_string("btn_internet_test"));
  interp->run_until([] { return false; }, 200ms);
  EXPECT_EQ(button("btn_internet_test").text(), "? " + agent->get_string("internet_test_title") + "...");
  EXPECT_EQ(button("btn_internet_test").state(), "disabled");

  ASSERT_TRUE(interp->run_until([this] { return !agent->speed_test.running(); }, 10s));
  // The caption saved at the start comes back.
  EXPECT_EQ(button("btn_internet_test").text(), english_caption);
  EXPECT_EQ(button("btn_internet_test").state(), "normal");
  ASSERT_TRUE(agent->speed_test.last_internet_speed_test_result());
  const network::SpeedTestResult& result = *agent->speed_test.last_internet_speed_test_result();
  EXPECT_TRUE(result.success);
  EXPECT_EQ(result.error, "");
  EXPECT_LE(result.speed_mbps, network::upload_speed_mbps(0.9));
  EXPECT_NEAR(result.timestamp, base::unix_time_seconds(), 5.0);
  EXPECT_EQ(server.requests().size(), 1u);

  const std::string dialog = open_window(".speed_test_result");
  ASSERT_FALSE(dialog.empty());
  EXPECT_EQ(band_colour(dialog), agent->COLORS.success) << "loopback is fast";
  EXPECT_EQ(interp->call({"grab", "current"}), dialog);
  save_screenshot("speed_test_result_fast_de.png");

  // The retest closes the dialog and runs the next test.
  fakes::tap(*interp, dialog + ".outer.card.buttons.retest");
  EXPECT_FALSE(interp->window_exists(dialog));
  EXPECT_TRUE(agent->speed_test.running());
  EXPECT_EQ(button("btn_internet_test").text(), "? " + agent->get_string("internet_test_title") + "...");
  ASSERT_TRUE(interp->run_until([this] { return !agent->speed_test.running(); }, 10s));
  EXPECT_EQ(server.requests().size(), 2u);
  close_result_dialog();
}

TEST_F(SpeedTestButtonTest, FailedAndSlowTestsShowTheirTones) {
  server.answer("POST", "/upload", fakes::ScriptedAnswer::text("down", 503));
  start_without_backend(*system, "upload_test_url = " + server.url("/upload") + "\n");
  agent->speed_test.finish(network::SpeedTestResult{true, 9.0, 1.0, ""});
  agent->start_internet_speed_test();
  ASSERT_TRUE(interp->run_until([this] { return !agent->speed_test.running(); }, 10s));
  ASSERT_TRUE(agent->speed_test.last_internet_speed_test_result());
  EXPECT_FALSE(agent->speed_test.last_internet_speed_test_result()->success);
  EXPECT_EQ(agent->speed_test.last_internet_speed_test_result()->speed_mbps, 0.0);
  EXPECT_NE(agent->speed_test.last_internet_speed_test_result()->error.find("503"), std::string::npos);
  std::string dialog = open_window(".speed_test_result");
  ASSERT_FALSE(dialog.empty());
  EXPECT_EQ(band_colour(dialog), agent->COLORS.danger);
  EXPECT_NE(interp->call({dialog + ".outer.card.band.detail", "cget", "-text"}).find("503"), std::string::npos);
  save_screenshot("speed_test_result_error.png");
  close_result_dialog();

  // A slow line: what the completion does with a measured 1.5 Mbit/s.
  agent->_on_speed_test_complete(true, 1.5, std::nullopt);
  dialog = open_window(".speed_test_result");
  ASSERT_FALSE(dialog.empty());
  EXPECT_EQ(band_colour(dialog), agent->COLORS.danger);
  EXPECT_EQ(interp->call({dialog + ".outer.card.band.headline", "cget", "-text"}), "Recommendation: Offline mode");
  save_screenshot("speed_test_result_slow.png");
  close_result_dialog();
  agent->_on_speed_test_complete(true, 48.25, std::nullopt);
  save_screenshot("speed_test_result_fast.png");
  close_result_dialog();
}

} // namespace
