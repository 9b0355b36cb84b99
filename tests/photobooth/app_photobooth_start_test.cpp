// The operator's road from the main window to a running photobooth: the start dialog, the online check and
// its warning, against the loopback network and the scripted photobooth.
#include "app/status_agent_app.h"

#include "fakes/fake_system.h"
#include "fakes/loopback_server.h"
#include "fakes/scripted_booth.h"
#include "fakes/temp_folder.h"
#include "fakes/test_agent.h"
#include "fakes/tk_dialogs.h"
#include "fakes/tk_events.h"
#include "network/network_status.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The real system of this machine, but with a reachability answer of the test's choosing: the start
// really starts the scripted photobooth, and no public address is ever tried.
class RealSystemWithScriptedNetwork : public platform::System {
public:
  std::unique_ptr<platform::System> real = platform::make_system();
  std::atomic<bool> reachable{false};

  bool tcp_connect(const std::string&, int, std::chrono::milliseconds) override { return reachable; }

  bool is_windows() const override { return real->is_windows(); }
  std::optional<std::string> getenv(std::string_view name) const override { return real->getenv(name); }
  platform::RunResult run(const std::vector<std::string>& argv, const platform::RunOptions& options) override {
    return real->run(argv, options);
  }
  platform::RunResult run_shell(const std::string& line, const platform::RunOptions& options) override {
    return real->run_shell(line, options);
  }
  std::unique_ptr<platform::Process> start(const std::vector<std::string>& argv,
                                           const platform::StartOptions& options) override {
    return real->start(argv, options);
  }
  std::optional<platform::RegistryValue> read_registry(platform::RegistryHive hive, const std::string& key,
                                                       const std::string& value_name) override {
    return real->read_registry(hive, key, value_name);
  }
  std::string host_name() const override { return real->host_name(); }
  std::string machine_architecture() const override { return real->machine_architecture(); }
  std::string processor_text() const override { return real->processor_text(); }
  std::string platform_text() const override { return real->platform_text(); }
  std::uint64_t mac_address() const override { return real->mac_address(); }
  bool lower_window_to_bottom(std::uintptr_t window) override { return real->lower_window_to_bottom(window); }
  std::optional<bool> is_key_down(int key) const override { return real->is_key_down(key); }
  std::optional<std::string> file_version(const fs::path& file) const override { return real->file_version(file); }
  bool set_app_user_model_id(const std::string& id) override { return real->set_app_user_model_id(id); }
  std::optional<std::uintptr_t> disable_fs_redirection() override { return real->disable_fs_redirection(); }
  void revert_fs_redirection(std::uintptr_t state) override { real->revert_fs_redirection(state); }
  std::optional<platform::UiLanguageResult> ui_language() const override { return real->ui_language(); }
  std::optional<std::string> process_locale() const override { return real->process_locale(); }
  bool open_url(const std::string& url) override { return real->open_url(url); }
  fs::path executable_path() const override { return real->executable_path(); }
  fs::path home_dir() const override { return real->home_dir(); }
  fs::path temp_dir() const override { return real->temp_dir(); }
  fs::path system_folder() const override { return real->system_folder(); }
};

// The real application on a real root window; the application, its interpreter and its system stay to
// the end of the process, as in the agent.
class OperatorRoadTest : public fakes::AgentTest {};

class OnlineCheckTest : public OperatorRoadTest {
protected:
  fakes::FakeSystem* system = new fakes::FakeSystem;
};

TEST_F(OnlineCheckTest, ReachabilityAndTheLastSpeedTestDecide) {
  struct Case {
    const char* what;
    bool reachable;
    std::optional<bool> last_success;
    std::string answer; // the button pressed on the warning; "" when none is expected
    std::string message_key;
    bool expected;
  };
  // The cases without a test come first: a finished test stays the last one for the rest of the run.
  const std::vector<Case> cases = {
      {"no test yet, start anyway", true, std::nullopt, "confirm", "online_start_no_speed_test_msg", true},
      {"no test yet, cancelled", true, std::nullopt, "cancel", "online_start_no_speed_test_msg", false},
      {"no internet", false, true, "cancel", "online_start_no_internet_msg", false},
      {"a slow but successful test", true, true, "", "", true},
      {"the last test failed", true, false, "confirm", "online_start_failed_speed_test_msg", true},
  };
  start_without_backend(*system, "");
  for (const Case& c : cases) {
    for (const auto& [host, port] : network::connection_targets()) system->set_reachable(host, port, c.reachable);
    if (c.last_success) {
      agent->speed_test.finish(network::SpeedTestResult{*c.last_success, 1.5, 1, ""});
    } else {
      ASSERT_FALSE(agent->speed_test.last_internet_speed_test_result()) << c.what;
    }
    std::string shown;
    bool has_confirm = false;
    if (!c.answer.empty()) {
      fakes::when_dialog_opens(*interp, ".online_start_warning", [&](const std::string& d) {
        shown = interp->call({d + ".outer.card.message", "cget", "-text"});
        has_confirm = interp->window_exists(d + ".outer.card.buttons.confirm");
        fakes::tap(*interp, d + ".outer.card.buttons." + c.answer);
      });
    }
    EXPECT_EQ(agent->confirm_photobooth_online_start(), c.expected) << c.what;
    EXPECT_EQ(shown, c.message_key.empty() ? "" : agent->get_string(c.message_key)) << c.what;
    EXPECT_EQ(has_confirm, c.answer == "confirm" || (c.answer == "cancel" && c.reachable)) << c.what;
    if (!c.answer.empty()) {
      EXPECT_EQ(interp->call({"grab", "current"}), ".") << "the main window gets the grab";
    }
    interp->call({"grab", "release", "."});
  }
}

// The whole road with real clicks: main window, start dialog, online card, the warnings, the start of the
// scripted photobooth with its switch.
class StartRoadTest : public OperatorRoadTest {
protected:
  RealSystemWithScriptedNetwork* system = new RealSystemWithScriptedNetwork;
  fakes::ScriptedBooth booth{dir};
  const fs::path& state = booth.state;

  fs::path install_booth() { return booth.install_executable(QUORVEL_SCRIPTED_PHOTOBOOTH); }
  void TearDown() override {
    if (agent) {
      if (auto process = agent->photobooth_state.photobooth_process()) process->kill();
    }
  }
};

TEST_F(StartRoadTest, OnlineStartThroughTheCheckAndTheWarning) {
  start_without_backend(*system, "photobooth_path = " + install_booth().string() + "\n");
  fakes::tap(*interp, button("btn_photobooth_start").path());
  const std::string dialog = open_window(".photobooth_start");
  ASSERT_FALSE(dialog.empty()) << "the start button opens the dialog";
  fakes::settle(*interp);
  save_screenshot("photobooth_start_dialog.png");
  const std::string online = dialog + ".outer.options.online.body.start";

  // No internet: one warning with only Close; the dialog stays open and modal, nothing starts.
  system->reachable = false;
  std::string title;
  fakes::when_dialog_opens(*interp, dialog + ".online_start_warning", [&](const std::string& warning) {
    title = interp->call({"wm", "title", warning});
    EXPECT_FALSE(interp->window_exists(warning + ".outer.card.buttons.confirm"));
    save_screenshot("online_start_warning_no_internet.png");
    fakes::tap(*interp, warning + ".outer.card.buttons.cancel");
  });
  fakes::tap(*interp, online);
  EXPECT_EQ(title, "Online mode unavailable");
  EXPECT_TRUE(interp->window_exists(dialog));
  EXPECT_EQ(interp->call({"grab", "current"}), dialog);
  EXPECT_FALSE(agent->photobooth_state.photobooth_process());

  // Online, but no speed test yet: the warning with the choice; start anyway.
  system->reachable = true;
  title.clear();
  fakes::when_dialog_opens(*interp, dialog + ".online_start_warning", [&](const std::string& warning) {
    title = interp->call({"wm", "title", warning});
    save_screenshot("online_start_warning_no_speed_test.png");
    fakes::tap(*interp, warning + ".outer.card.buttons.confirm");
  });
  fakes::tap(*interp, online);
  EXPECT_EQ(title, "Online mode without connection test?");
  EXPECT_FALSE(interp->window_exists(dialog));
  ASSERT_TRUE(agent->photobooth_state.photobooth_process());
  EXPECT_FALSE(agent->photobooth_state.pending_photobooth_mode()) << "the start took the pending mode";
  ASSERT_TRUE(interp->run_until([this] { return fs::exists(state / "args"); }, 10s));
  EXPECT_EQ(fakes::file_bytes(state / "args"), "--online-mode\n");
  EXPECT_TRUE(boxes.empty());
}

TEST_F(StartRoadTest, OfflineStartAsksNothing) {
  start_without_backend(*system, "photobooth_path = " + install_booth().string() + "\n");
  fakes::tap(*interp, button("btn_photobooth_start").path());
  const std::string dialog = open_window(".photobooth_start");
  ASSERT_FALSE(dialog.empty());
  system->reachable = false; // would refuse an online start
  fakes::tap(*interp, dialog + ".outer.options.offline.body.start");
  EXPECT_FALSE(interp->window_exists(dialog));
  ASSERT_TRUE(interp->run_until([this] { return fs::exists(state / "args"); }, 10s));
  EXPECT_EQ(fakes::file_bytes(state / "args"), "--offline-mode\n");
}

} // namespace
