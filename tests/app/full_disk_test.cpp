// A full disk through the real application: each failed write names its cause, "No space left on
// device", whatever an earlier call of the same thread left behind (a refused connection of the event
// link's first route, a look for a file that is not there yet), and every file stays as it was.
#include "app/status_agent_app.h"

#include "fakes/fake_system.h"
#include "fakes/full_disk.h"
#include "fakes/status_backend.h"
#include "fakes/temp_folder.h"
#include "fakes/test_agent.h"
#include "fakes/tk_events.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using testing::AllOf;
using testing::HasSubstr;
using testing::Not;

constexpr const char* kFullDisk = "No space left on device";

/// Not one of the causes an earlier call could leave behind.
auto names_the_full_disk() {
  return AllOf(HasSubstr(kFullDisk), Not(HasSubstr("Input/output error")), Not(HasSubstr("Connection refused")),
               Not(HasSubstr("No such file or directory")));
}

class FullDiskTest : public fakes::AgentTest {
protected:
  fakes::FakeSystem* system = new fakes::FakeSystem;
  fakes::StatusBackend* backend = new fakes::StatusBackend;
  const fs::path config_dir = dir / "Velisto" / "config";

  void SetUp() override {
    system->claim_windows();
    system->set_env("LOCALAPPDATA", dir.string());
  }
  void TearDown() override {
    if (agent) agent->stop_reporting_thread(5s);
  }
};

TEST_F(FullDiskTest, TheFirstStartsBoxAndTheLogoCopyNameTheFullDisk) {
  std::optional<fakes::FullDisk> full(dir);
  testing::internal::CaptureStdout();
  build_agent(*system);
  fakes::settle(*interp);
  const std::string printed = testing::internal::GetCapturedStdout();
  full.reset();

  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.front().title, "Error");
  EXPECT_THAT(boxes.front().message, HasSubstr("Fehler beim Speichern der Konfiguration: "));
  EXPECT_THAT(boxes.front().message, names_the_full_disk());
  EXPECT_THAT(printed, HasSubstr("Warnung: Konnte Standardlogo nicht kopieren: "));
  EXPECT_THAT(printed, names_the_full_disk());
  EXPECT_FALSE(fs::exists(ini));
  EXPECT_FALSE(fs::exists(dir / "Logo.png"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 0) << "nothing left behind";
}

TEST_F(FullDiskTest, RemoteCounterResetAndEventLinkAreConfirmedWithTheFullDisk) {
  fs::create_directories(config_dir);
  const std::string counters = R"({"prints": 57, "sessions": 9})";
  const std::string app_config = R"({"gallery_qr": {"base_url": "https://g.example/"}})";
  std::ofstream(config_dir / "counters.json") << counters;
  std::ofstream(config_dir / "app_config.json") << app_config;
  std::ofstream(config_dir / "admin.json") << R"({"iterations": 1000})";
  // The event link's interface refuses the connection: the file route follows on the same thread.
  write_config(
      "[settings]\nlanguage = de\nserver_mode = custom\nserver_url = \napi_key = \n"
      "report_interval_seconds = 1\nphotobooth_admin_pin = 4711\nphotobooth_backend_url = http://127.0.0.1:" +
      std::to_string(fakes::refused_port()) +
      "\nupdate_manifest_url = http://127.0.0.1:" + std::to_string(fakes::refused_port()) + "/m.json\n");
  build_agent(*system);
  agent->config.set("server_url", backend->endpoint());
  agent->config.set("api_key", "booth-key");
  settle_start();
  const std::string ini_before = fakes::file_bytes(ini);

  const fakes::FullDisk full(dir);
  agent->start_reporting_thread();
  backend->queue_command(R"({"command": "reset_counters", "param": {"material_threshold": 5}})");
  backend->queue_command(
      R"({"command": "apply_event_link_settings", "param": {"event_code": "EVT-9", "apply_event_code": true}})");
  interp->run_until([&] { return backend->confirmations().size() >= 2; }, 20s);
  const std::vector<fakes::StatusBackend::Received> confirmations = backend->confirmations();
  ASSERT_EQ(confirmations.size(), 2u);
  for (const auto& confirmation : confirmations) {
    EXPECT_EQ(confirmation.body["status"], "error");
    EXPECT_THAT(confirmation.body["message"].get<std::string>(), names_the_full_disk());
  }
  EXPECT_EQ(fakes::file_bytes(config_dir / "counters.json"), counters);
  EXPECT_EQ(fakes::file_bytes(config_dir / "app_config.json"), app_config);
  EXPECT_EQ(fakes::file_bytes(ini), ini_before);
}

} // namespace
