// The photobooth facts of a status report and the photobooth's JSON files through the application object:
// the settings, the locations, the version cache and the update-manifest seam meet here.
#include "app/status_agent_app.h"

#include "fakes/fake_system.h"
#include "fakes/test_agent.h"
#include "fakes/temp_folder.h"
#include "fakes/tk_events.h"
#include "theme/palette.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

using testing::StartsWith;

class PhotoboothFilesTest : public fakes::AgentTest {
protected:
  fakes::FakeSystem* system = new fakes::FakeSystem;

  /// Starts the agent without a status backend: no reporting thread runs beside the test, which takes the
  /// snapshot on its own thread.
  void start(const std::string& settings) {
    system->claim_windows();
    system->set_env("LOCALAPPDATA", dir.string());
    testing::internal::CaptureStdout();
    start_without_backend(*system, settings);
    testing::internal::GetCapturedStdout();
  }
};

TEST_F(PhotoboothFilesTest, SnapshotOfAnExecutableInstallationWithoutAManifest) {
  const fs::path program = temp.write("Programs/Velisto/PhotoboothApp.exe", "MZ");
  system->file_versions[program.string()] = "2.4.0.0";
  temp.write("Velisto/config/app_config.json", R"({"email": {"enabled": true}, "print": {"enabled": "off"}})");
  temp.write("Velisto/config/cloud.json", R"({"enabled": 1})");
  temp.write("Velisto/storage/sessions/17/session.json", R"({"created_at": "2024-05-01T12:00:00+02:00"})");
  // A manifest address where nothing answers, so that no fetch ever leaves this machine.
  start("photobooth_path = " + program.string() + "\nupdate_manifest_url = http://127.0.0.1:1/update-manifest.json\n");

  testing::internal::CaptureStdout();
  const photobooth::PhotoboothStatusSnapshot snapshot = agent->get_photobooth_status_snapshot();
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_THAT(printed, StartsWith("Update-Manifest konnte fuer Statusdaten nicht geladen werden: "));
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;

  const photobooth::JsonValue json = snapshot.to_json();
  std::vector<std::string> keys;
  for (const auto& [key, value] : json.items()) keys.push_back(key);
  EXPECT_THAT(keys, testing::ElementsAre("email_enabled", "print_enabled", "cloud_enabled", "last_session_at",
                                         "last_capture_at", "photobooth_running", "velisto_version", "quorvel_version",
                                         "velisto_latest_version", "quorvel_latest_version"));
  EXPECT_EQ(json["email_enabled"], true);
  EXPECT_EQ(json["print_enabled"], false);
  EXPECT_EQ(json["cloud_enabled"], true);
  EXPECT_EQ(json["last_session_at"], "2024-05-01T10:00:00Z");
  EXPECT_EQ(json["last_capture_at"], "2024-05-01T10:00:00Z");
  EXPECT_EQ(json["photobooth_running"], false);
  EXPECT_EQ(json["velisto_version"], "2.4");
  EXPECT_EQ(json["quorvel_version"], "1.5.1");
  EXPECT_EQ(json["velisto_latest_version"], nullptr);
  EXPECT_EQ(json["quorvel_latest_version"], nullptr);

  // The second snapshot takes the version from the cache, without a second read of the program.
  system->file_versions[program.string()] = "9.9.0.0";
  testing::internal::CaptureStdout();
  EXPECT_EQ(agent->get_photobooth_status_snapshot().to_json()["velisto_version"], "2.4");
  testing::internal::GetCapturedStdout();
}

TEST_F(PhotoboothFilesTest, FilesAreWrittenWithTheLineEndOfTheSystem) {
  start("");
  const fs::path file = dir / "Velisto" / "config" / "counters.json";
  agent->_write_json_file(file, photobooth::JsonValue{{"prints", 0}, {"sessions", 4}});
  EXPECT_EQ(fakes::file_bytes(file), "{\r\n  \"prints\": 0,\r\n  \"sessions\": 4\r\n}") << "the system claims Windows";
  EXPECT_EQ(agent->_read_json_file(file), (photobooth::JsonValue{{"prints", 0}, {"sessions", 4}}));
  EXPECT_EQ(agent->_read_json_file(std::nullopt), std::nullopt);
}

} // namespace
