// The photobooth software's start and stop through the agent's real code paths: the real system layer
// starts the scripted photobooth (an executable, or a script under a stand-in interpreter), and the stop
// talks to its local interface over the loopback network.
#include "app/status_agent_app.h"

#include "fakes/scripted_booth.h"
#include "fakes/tk_events.h"
#include "fakes/temp_folder.h"
#include "fakes/test_agent.h"
#include "theme/palette.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

class PhotoboothProcessTest : public fakes::AgentTest {
protected:
  fakes::ScriptedBooth booth{dir};
  const fs::path& state = booth.state;
  platform::System* system = booth.system;

  void scenario(nlohmann::json json) { booth.scenario(std::move(json)); }
  /// The scripted photobooth as an executable installation.
  fs::path install_executable() { return booth.install_executable(QUORVEL_SCRIPTED_PHOTOBOOTH); }
  void start(const std::string& settings) {
    write_config("[settings]\n" + settings);
    build_agent(*system);
    agent->timings.photobooth_stop_timings = {1500ms, 50ms, 200ms, 2000ms};
    settle_start();
  }
  /// Waits for the scripted photobooth to listen and points the agent at it.
  void connect_to_booth() {
    ASSERT_TRUE(interp->run_until([this] { return fs::exists(state / "port"); }, 10s));
    agent->config.set("photobooth_backend_url", "http://127.0.0.1:" + fakes::file_bytes(state / "port") + "/");
  }
  std::string stop() {
    testing::internal::CaptureStdout();
    agent->_stop_photobooth_software();
    return testing::internal::GetCapturedStdout();
  }
};

TEST_F(PhotoboothProcessTest, StartWithTheModeSwitchThenAGracefulStop) {
  scenario({{"pin", "4711"}, {"shutdown", "honour"}});
  start("photobooth_path = " + install_executable().string() + "\nphotobooth_admin_pin = 4711\n");
  ASSERT_TRUE(agent->configure_photobooth_mode(" Online "));
  agent->start_photobooth_software();
  auto process = agent->photobooth_state.photobooth_process();
  ASSERT_TRUE(process);
  EXPECT_FALSE(agent->photobooth_state.pending_photobooth_mode());
  connect_to_booth();
  EXPECT_EQ(fakes::file_bytes(state / "args"), "--online-mode\n");
  EXPECT_TRUE(agent->_is_photobooth_running());

  std::string printed = stop();
  EXPECT_EQ(printed, "Photobooth backend shut down gracefully.\n");
  EXPECT_TRUE(process->poll());
  EXPECT_FALSE(agent->photobooth_state.photobooth_process());
  EXPECT_FALSE(agent->photobooth_state.photobooth_process_path());
  // The sign-in's cookie came along with the shutdown request; the PIN was never printed.
  EXPECT_EQ(fakes::file_bytes(state / "requests"),
            "POST /api/admin/login no-cookie\nPOST /api/admin/shutdown cookie\n");
  EXPECT_EQ(printed.find("4711"), std::string::npos);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(PhotoboothProcessTest, RefusedOrIgnoredShutdownEndsTheTrackedProcess) {
  struct Case {
    nlohmann::json scenario;
    std::string printed;
    std::string requests;
  };
  const std::vector<Case> cases = {
      {{{"pin", "0000"}},
       "Failed to authenticate against photobooth backend (HTTP 401).\nStopping Photobooth is not supported on this "
       "OS.\n",
       "POST /api/admin/login no-cookie\n"},
      {{{"pin", "4711"}, {"shutdown", "refuse"}},
       "Photobooth backend shutdown endpoint returned HTTP 403.\nStopping Photobooth is not supported on this OS.\n",
       "POST /api/admin/login no-cookie\nPOST /api/admin/shutdown cookie\n"},
      {{{"pin", "4711"}, {"shutdown", "ignore"}},
       "Graceful shutdown timed out; forcing termination.\nStopping Photobooth is not supported on this OS.\n",
       "POST /api/admin/login no-cookie\nPOST /api/admin/shutdown cookie\n"},
  };
  start("photobooth_path = " + install_executable().string() + "\nphotobooth_admin_pin = 4711\n");
  for (const auto& c : cases) {
    fs::remove(state / "port");
    fs::remove(state / "requests");
    scenario(c.scenario);
    agent->start_photobooth_software();
    auto process = agent->photobooth_state.photobooth_process();
    ASSERT_TRUE(process);
    connect_to_booth();
    EXPECT_EQ(stop(), c.printed) << c.scenario.dump();
    EXPECT_TRUE(process->wait(2s)) << "the tracked process was ended";
    EXPECT_FALSE(agent->photobooth_state.photobooth_process());
    EXPECT_EQ(fakes::file_bytes(state / "requests"), c.requests);
  }
}

TEST_F(PhotoboothProcessTest, UnreachableInterfaceFallsBackAtOnce) {
  scenario({{"exit_early", {{"after_ms", 0}, {"exit_code", 0}}}});
  start("photobooth_path = " + install_executable().string() +
        "\nphotobooth_admin_pin = 4711\nphotobooth_backend_url = http://127.0.0.1:9/\n");
  std::string printed = stop();
  EXPECT_EQ(printed.rfind("Could not reach photobooth backend for graceful shutdown: ", 0), 0u) << printed;
  EXPECT_NE(printed.find("\nStopping Photobooth is not supported on this OS.\n"), std::string::npos);
}

TEST_F(PhotoboothProcessTest, AScriptThatEndsAtOnceIsReportedWithTheEndOfItsLog) {
  scenario({{"exit_early", {{"after_ms", 300}, {"exit_code", 1}, {"lines", 30}}}});
  // A stand-in interpreter on the search path runs the scripted photobooth for the script.
  fs::path bin = dir / "bin";
  fs::create_directories(bin);
  std::ofstream(bin / "python") << "#!/bin/sh\nexec '" << QUORVEL_SCRIPTED_PHOTOBOOTH << "' \"$@\"\n";
  fs::permissions(bin / "python", fs::perms::owner_all);
  ::setenv("PATH", (bin.string() + ":" + std::getenv("PATH")).c_str(), 1);
  fs::path script = dir / "booth" / "backend" / "main.py";
  fs::create_directories(script.parent_path());
  std::ofstream(script) << "# the booth\n";

  start("photobooth_path = " + script.string() + "\n");
  agent->start_photobooth_software("offline");
  ASSERT_TRUE(agent->photobooth_state.photobooth_process());
  // The watch looks after three seconds, whatever the script did before.
  ASSERT_TRUE(interp->run_until([this] { return !boxes.empty(); }, 10s));
  ASSERT_EQ(boxes.size(), 1u);
  std::string expected = "Photobooth Software terminated unexpectedly (exit code 1).\n";
  for (int i = 11; i <= 30; ++i) expected += "\nbooth line " + std::to_string(i);
  EXPECT_EQ(boxes[0].icon, "error");
  EXPECT_EQ(boxes[0].title, "Error");
  EXPECT_EQ(boxes[0].message, expected);
  EXPECT_EQ(fakes::file_bytes(state / "args"), script.string() + "\n--offline-mode\n");
  // The start log stays in the temporary folder.
  bool found_log = false;
  for (const auto& entry : fs::directory_iterator(dir / "tmp")) {
    std::string name = entry.path().filename().string();
    found_log = found_log || (name.rfind("photobooth_main_", 0) == 0 && entry.path().extension() == ".log");
  }
  EXPECT_TRUE(found_log);
}

TEST_F(PhotoboothProcessTest, StartFailuresShowTheirBoxesAndKeepThePendingMode) {
  start("photobooth_path = \nremote_support_path = \n");
  agent->start_photobooth_software();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].icon, "warning");
  EXPECT_EQ(boxes[0].message, "Program not found: Photobooth path not configured.");

  ASSERT_TRUE(agent->configure_photobooth_mode("offline"));
  agent->config.set("photobooth_path", (dir / "missing.exe").string());
  agent->start_photobooth_software();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].message, "Program not found: " + (dir / "missing.exe").string());
  EXPECT_EQ(agent->photobooth_state.pending_photobooth_mode(), "offline");

  // A script with no interpreter anywhere.
  ::setenv("PATH", "/nonexistent", 1);
  fs::path script = dir / "main.pyw";
  std::ofstream(script) << "";
  agent->config.set("photobooth_path", script.string());
  agent->start_photobooth_software();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[2].message,
            "Error starting 'Photobooth Software': Kein Python-Interpreter fuer die Fotobox gefunden.");
  EXPECT_FALSE(agent->photobooth_state.photobooth_process());

  agent->start_remote_support();
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_EQ(boxes[3].icon, "warning");
  EXPECT_EQ(boxes[3].message, "Remote Support Program path is not configured.");
}

TEST_F(PhotoboothProcessTest, ABadModeFromACommandThreadShowsItsBoxOnTheGuiThread) {
  start("");
  ASSERT_TRUE(agent->configure_photobooth_mode("online"));
  std::atomic<bool> answered{false};
  bool accepted = true;
  std::thread command([&] {
    accepted = agent->configure_photobooth_mode("standby");
    answered = true;
  });
  command.join(); // returns without waiting for the box
  EXPECT_TRUE(answered);
  EXPECT_FALSE(accepted);
  ASSERT_TRUE(interp->run_until([this] { return !boxes.empty(); }, 2s));
  EXPECT_EQ(boxes[0].message, "Ungueltiger Startmodus: standby");
  EXPECT_EQ(agent->photobooth_state.pending_photobooth_mode(), "online");
}

} // namespace
