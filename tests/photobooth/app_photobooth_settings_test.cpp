// The counter resets through the application object: the counters file, the bases, the consumables
// threshold, the configuration file and the status refresh meet here.
#include "app/status_agent_app.h"

#include "base/ini.h"
#include "fakes/fake_system.h"
#include "fakes/test_agent.h"
#include "fakes/loopback_server.h"
#include "fakes/temp_folder.h"
#include "fakes/tk_events.h"
#include "photobooth/counter_reset.h"
#include "theme/palette.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

using testing::HasSubstr;
using testing::Not;

class PhotoboothSettingsTest : public fakes::AgentTest {
protected:
  const fs::path counters = dir / "Velisto" / "config" / "counters.json";
  fakes::FakeSystem* system = new fakes::FakeSystem;

  /// Starts the agent on a system that claims Windows, with the photobooth's folders below `dir`; without
  /// `with_counters_path` on one that has no place for the counters file at all.
  void start(const std::string& settings, bool with_counters_path = true) {
    if (with_counters_path) {
      system->claim_windows();
      system->set_env("LOCALAPPDATA", dir.string());
    }
    // No reporting: the reporting loop would show its own material warning over these tests.
    write_config("[settings]\nlanguage = en\nserver_mode = custom\nserver_url = \napi_key = \n" + settings);
    testing::internal::CaptureStdout();
    build_agent(*system);
    fakes::settle(*interp);
    testing::internal::GetCapturedStdout();
  }

  /// Sets a key of the agent's INI file behind the live section's back, as a second writer would.
  void set_in_ini(const std::string& key, const std::string& value) {
    base::IniDocument document = base::read_ini_file(ini);
    document.ensure("settings").set(key, value);
    std::ofstream(ini, std::ios::binary) << document.serialize("\n");
  }
  std::string ini_text() const { return fakes::file_bytes(ini); }
  std::string row_text(const std::string& key) {
    return interp->call({agent->main_window->find_label(key)->value_label, "cget", "-text"});
  }
  /// Runs the event loop until `done` holds or two seconds have passed.
  template <class Done>
  bool settle_until(Done done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < end) {
      fakes::settle(*interp);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
};

TEST_F(PhotoboothSettingsTest, PrintResetWithAThresholdRebasesEverythingAndSavesIt) {
  temp.write("Velisto/config/counters.json", R"({"prints": 57, "sessions": 12, "booth_id": "B-7"})");
  start(
      "material_warning_threshold = 5\nlast_material_warning_check_print_count = 40\n"
      "last_reset_eventlog_print_count = 3\n");
  ASSERT_EQ(agent->print_baseline.snapshot().initial_print_count, 57);
  set_in_ini("photobooth_image_folder", "C:\\old");
  set_in_ini("contact_phone", "0123");
  raise_material_warning();

  EXPECT_EQ(agent->reset_print_counter_state(100), "Material counter successfully set to 100.");

  EXPECT_EQ(fakes::file_bytes(counters),
            "{\r\n  \"prints\": 0,\r\n  \"sessions\": 12,\r\n  \"booth_id\": \"B-7\"\r\n}");
  EXPECT_EQ(agent->print_baseline.snapshot().initial_print_count, 0);
  EXPECT_FALSE(material_warning_shown());
  EXPECT_EQ(agent->config.get("last_reset_eventlog_print_count"), "0");
  EXPECT_EQ(agent->config.get("material_warning_threshold"), "100");
  EXPECT_EQ(agent->config.get("last_material_warning_check_print_count"), "0");
  const std::string saved = ini_text();
  EXPECT_THAT(saved, HasSubstr("last_reset_eventlog_print_count = 0"));
  EXPECT_THAT(saved, HasSubstr("material_warning_threshold = 100"));
  EXPECT_THAT(saved, HasSubstr("last_material_warning_check_print_count = 0"));
  EXPECT_THAT(saved, Not(HasSubstr("photobooth_image_folder")));
  EXPECT_THAT(saved, HasSubstr("contact_phone = 0123")) << "other keys are written back as read";
  // The refresh ran on the spot (this is the GUI thread) and its worker lands in the rows.
  EXPECT_TRUE(settle_until([&] { return row_text("label_persistent_prints") == "0"; }))
      << row_text("label_persistent_prints");
}

TEST_F(PhotoboothSettingsTest, PrintResetWithoutThresholdLeavesTheConsumablesStateAlone) {
  temp.write("Velisto/config/counters.json", R"({"prints": 8})");
  start("material_warning_threshold = 5\nlast_material_warning_check_print_count = 4\n");
  set_in_ini("material_warning_threshold", "9"); // the file lags behind the live section
  raise_material_warning();

  EXPECT_EQ(agent->reset_print_counter_state(), "Material counter was not changed.");
  EXPECT_TRUE(material_warning_shown());
  EXPECT_EQ(agent->config.get("material_warning_threshold"), "5");
  EXPECT_EQ(agent->config.get("last_material_warning_check_print_count"), "4");
  EXPECT_THAT(ini_text(), HasSubstr("material_warning_threshold = 5"));
  EXPECT_THAT(ini_text(), HasSubstr("last_material_warning_check_print_count = 4"));

  // A negative threshold counts as 0, which switches the warning off.
  EXPECT_EQ(agent->reset_print_counter_state(-5), "Material counter successfully set to 0.");
  EXPECT_FALSE(material_warning_shown());
  EXPECT_EQ(agent->config.get("material_warning_threshold"), "0");
  EXPECT_THAT(ini_text(), HasSubstr("material_warning_threshold = 0"));
}

TEST_F(PhotoboothSettingsTest, SessionResetTouchesOnlyTheSessions) {
  temp.write("Velisto/config/counters.json", R"({"prints": 8, "sessions": 12})");
  start("");
  ASSERT_EQ(agent->initial_session_count, 12);
  const std::string before = ini_text();
  agent->reset_session_counter_state();
  EXPECT_EQ(fakes::file_bytes(counters), "{\r\n  \"prints\": 8,\r\n  \"sessions\": 0\r\n}");
  EXPECT_EQ(agent->initial_session_count, 0);
  EXPECT_EQ(agent->print_baseline.snapshot().initial_print_count, 8);
  EXPECT_EQ(ini_text(), before) << "no setting is written";
}

TEST_F(PhotoboothSettingsTest, WithoutACountersPathTheResetsAreInternalOnly) {
  start("last_reset_eventlog_print_count = 7\n", /*with_counters_path=*/false);
  testing::internal::CaptureStdout();
  EXPECT_EQ(agent->reset_print_counter_state(), "Material counter was not changed.");
  agent->reset_session_counter_state();
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_THAT(printed, HasSubstr("Warnung: Pfad zu counters.json konnte nicht ermittelt werden. Druckzähler wird nur "
                                 "intern zurückgesetzt.\n"));
  EXPECT_THAT(printed, HasSubstr("Warnung: Pfad zu counters.json konnte nicht ermittelt werden. Session-Zähler wird "
                                 "nur intern zurückgesetzt.\n"));
  // This system has no print event log either: the base becomes its count, 0.
  EXPECT_EQ(agent->config.get("last_reset_eventlog_print_count"), "0");
  EXPECT_THAT(ini_text(), HasSubstr("last_reset_eventlog_print_count = 0"));
  EXPECT_EQ(agent->print_baseline.snapshot().initial_print_count, 0);
  EXPECT_EQ(agent->initial_session_count, 0);
  EXPECT_FALSE(fs::exists(dir / "Velisto"));
}

TEST_F(PhotoboothSettingsTest, AResetFromACommandThreadRefreshesThroughTheEventLoop) {
  temp.write("Velisto/config/counters.json", R"({"prints": 57, "sessions": 12})");
  start("");
  const std::string uptime = agent->main_window->find_label("label_uptime")->value_label;
  interp->call({uptime, "configure", "-text", "stale"});
  std::string result;
  std::thread command([&] {
    result = agent->reset_print_counter_state(3);
    agent->reset_session_counter_state();
  });
  command.join();
  EXPECT_EQ(result, "Material counter successfully set to 3.");
  EXPECT_EQ(interp->call({uptime, "cget", "-text"}), "stale") << "no widget was touched from the command thread";
  EXPECT_TRUE(settle_until(
      [&] { return row_text("label_persistent_prints") == "0" && row_text("label_sessions_total") == "0"; }));
  EXPECT_NE(interp->call({uptime, "cget", "-text"}), "stale");
}

TEST_F(PhotoboothSettingsTest, FailuresReachTheCaller) {
  temp.write("Velisto/config/counters.json", "{\"prints\": 57, \"sessions\"");
  start("last_reset_eventlog_print_count = 3\n");
  const std::string before = ini_text();
  testing::internal::CaptureStdout();
  EXPECT_THROW(agent->reset_print_counter_state(10), photobooth::CounterFileError);
  EXPECT_THROW(agent->reset_session_counter_state(), photobooth::CounterFileError);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(fakes::file_bytes(counters), "{\"prints\": 57, \"sessions\"") << "an unreadable file loses nothing";
  EXPECT_EQ(agent->config.get("last_reset_eventlog_print_count"), "3");
  EXPECT_EQ(agent->config.get("material_warning_threshold"), "0");
  EXPECT_EQ(ini_text(), before);

  // A configuration file that cannot be read: the counters and the live state have changed already.
  temp.write("Velisto/config/counters.json", R"({"prints": 57})");
  fs::remove(ini);
  fs::create_directories(ini);
  EXPECT_ANY_THROW(agent->reset_print_counter_state(10));
  EXPECT_EQ(fakes::file_bytes(counters), "{\r\n  \"prints\": 0\r\n}");
  EXPECT_EQ(agent->config.get("last_reset_eventlog_print_count"), "0");
  EXPECT_EQ(agent->config.get("material_warning_threshold"), "10");
  EXPECT_TRUE(fs::is_directory(ini));
}

TEST_F(PhotoboothSettingsTest, EventLinkThroughTheInterfaceOrTheFilesWithoutPrintingASecret) {
  fakes::LoopbackServer booth;
  booth.answer("POST", "/api/admin/login", fakes::ScriptedAnswer::json("{}"));
  booth.answer("GET", "/api/admin/event-assistant", fakes::ScriptedAnswer::json(R"({"qr_parameter": "EVT-OLD"})"));
  booth.answer("POST", "/api/admin/event-assistant", fakes::ScriptedAnswer::json("{}"));
  temp.write("Velisto/config/app_config.json", R"({"gallery_qr": {"base_url": "https://g.example/"}})");
  temp.write("Velisto/config/admin.json", R"({"iterations": 1000})");
  start("photobooth_admin_pin = 4711\nphotobooth_backend_url = " + booth.base_url() + "/\n");
  const fs::path config_dir = dir / "Velisto" / "config";
  std::string printed_everything;
  auto apply = [&](const photobooth::JsonValue& code, const photobooth::JsonValue& pin, bool apply_code,
                   bool apply_pin) {
    testing::internal::CaptureStdout();
    try {
      photobooth::EventLinkResult result = agent->apply_event_link_settings(code, pin, apply_code, apply_pin);
      printed_everything += testing::internal::GetCapturedStdout();
      return (result.success ? "true: " : "false: ") + result.details;
    } catch (const std::exception& e) {
      printed_everything += testing::internal::GetCapturedStdout();
      return std::string("failed: ") + e.what();
    }
  };

  EXPECT_EQ(apply("EVT-7", "86420", false, false), "false: No event link data to apply.");
  EXPECT_EQ(apply(" ", "86420", true, true), "failed: Event code is missing.");
  EXPECT_EQ(apply("EVT-7", nullptr, true, true), "failed: Quick settings PIN is missing.");
  EXPECT_TRUE(booth.requests().empty());

  EXPECT_EQ(apply("EVT-7", " 86420 ", true, true), "true: Event code, Quick settings PIN synchronized via backend.");
  EXPECT_EQ(booth.requests().size(), 3u);
  EXPECT_EQ(fakes::file_bytes(config_dir / "admin.json"), R"({"iterations": 1000})") << "the files stay as they were";

  // The interface refuses the update: the file route, where the PIN rule is checked.
  booth.answer("POST", "/api/admin/event-assistant",
               fakes::ScriptedAnswer::json(R"({"detail": "bad pin 8642x for EVT-7"})", 422));
  EXPECT_EQ(apply("EVT-7", "8642x", true, true), "failed: PIN darf nur Ziffern enthalten.");
  EXPECT_EQ(photobooth::JsonValue::parse(fakes::file_bytes(config_dir / "app_config.json"))["gallery_qr"]["url"],
            "https://g.example/EVT-7")
      << "the event code was written before the PIN failed";

  // The interface is gone: the files take both.
  agent->config.set("photobooth_backend_url", "http://127.0.0.1:" + std::to_string(fakes::refused_port()));
  EXPECT_EQ(apply("EVT-8", "86420", true, true),
            "true: Event code, Quick settings PIN written to the photobooth configuration.");
  const photobooth::JsonValue admin = photobooth::JsonValue::parse(fakes::file_bytes(config_dir / "admin.json"));
  EXPECT_EQ(admin["quick_settings_pin"]["iterations"], 1000);
  EXPECT_EQ(photobooth::JsonValue::parse(fakes::file_bytes(config_dir / "app_config.json"))["cloud"]["event_key"],
            "EVT-8");

  EXPECT_THAT(printed_everything, HasSubstr("Photobooth event assistant update failed (HTTP 422): "));
  EXPECT_THAT(printed_everything, HasSubstr("Could not reach photobooth backend for event link sync: "));
  for (const std::string& secret : std::vector<std::string>{"86420", "8642x", "EVT-7", "EVT-8", "EVT-OLD", "4711",
                                                            admin["quick_settings_pin"]["pin_hash"].get<std::string>(),
                                                            admin["quick_settings_pin"]["salt"].get<std::string>()}) {
    EXPECT_THAT(printed_everything, Not(HasSubstr(secret))) << printed_everything;
  }
}

} // namespace
