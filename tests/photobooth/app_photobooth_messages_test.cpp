// Messages on the booth screen through the real application: the dialog's two confirmations with their
// effects on the configuration, and the forward and the watch against a loopback photobooth interface,
// down to the local fall-back dialog.
#include "app/status_agent_app.h"

#include "fakes/fake_system.h"
#include "fakes/test_agent.h"
#include "fakes/loopback_server.h"
#include "fakes/process_counts.h"
#include "fakes/status_backend.h"
#include "fakes/temp_folder.h"
#include "fakes/tk_events.h"
#include "theme/palette.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using fakes::ScriptedAnswer;

namespace {

class PhotoboothMessagesTest : public fakes::AgentTest {
protected:
  fakes::FakeSystem* system = new fakes::FakeSystem;
  fakes::LoopbackServer booth;
  // Takes the dialog's confirmations; set as the status endpoint once the agent stands, so that no
  // reporting thread starts.
  fakes::StatusBackend* backend = new fakes::StatusBackend;

  /// A script installation whose counters file holds 57 prints, with every contact set.
  void start(const std::string& language = "en") {
    fs::path script = dir / "booth" / "backend" / "main.py";
    fs::create_directories(script.parent_path() / "config");
    std::ofstream(script) << "# the booth\n";
    std::ofstream(script.parent_path() / "config" / "counters.json") << R"({"prints": 57, "sessions": 9})";
    std::ofstream(ini) << "[settings]\nlanguage = " << language << "\nserver_mode = custom\nserver_url = \napi_key = \n"
                       << "photobooth_path = " << script.string()
                       << "\ncontact_phone = +49 30 1234567\ncontact_whatsapp =  +49 170 7654321 \n"
                       << "contact_email = support@booth.example\nmaterial_warning_threshold = 300\n"
                       << "last_material_warning_check_print_count = 12\nphotobooth_backend_url = " << booth.base_url()
                       << "/\n";
    build_agent(*system);
    interp->call({"wm", "geometry", ".", "1280x800+0+0"});
    agent->timings.photobooth_message_watch.poll_interval = 5ms;
    agent->config.set("server_url", backend->endpoint());
    agent->config.set("api_key", "booth-key");
    fakes::settle(*interp);
  }
  /// The confirmations the backend took, as status and message.
  std::vector<std::pair<std::string, std::string>> receipts() {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& received : backend->confirmations()) {
      EXPECT_EQ(received.body["action"], "command_executed");
      EXPECT_EQ(received.body["computer_name"], "BOOTH-01");
      EXPECT_EQ(received.body["api_key"], "booth-key");
      out.emplace_back(received.body["status"], received.body["message"]);
    }
    return out;
  }
  using Receipts = std::vector<std::pair<std::string, std::string>>;

  std::vector<std::string> message_dialogs() { return open_windows(".photobooth_message"); }
  std::string shown_text(const std::string& dialog) {
    return interp->call({dialog + ".content.message.text", "get", "1.0", "end-1c"});
  }
  /// Taps the dialog's button and returns what the confirmation printed.
  std::string confirm(const std::string& dialog) {
    testing::internal::CaptureStdout();
    fakes::tap(*interp, dialog + ".content.buttons.ok");
    fakes::settle(*interp);
    return testing::internal::GetCapturedStdout();
  }
};

TEST_F(PhotoboothMessagesTest, MaterialWarningConfirmationStoresTheBaselineAndReArms) {
  start("de");
  raise_material_warning();
  const std::string dialog =
      agent->open_photobooth_message_dialog(agent->get_string("material_warning_message"), 0, true);
  fakes::settle(*interp);
  EXPECT_EQ(interp->call({dialog + ".content.contacts.line0", "cget", "-text"}), "📞 Telefonnummer: +49 30 1234567");
  EXPECT_EQ(interp->call({dialog + ".content.contacts.line1", "cget", "-text"}), "💬 WhatsApp Nummer: +49 170 7654321");
  save_screenshot("message_dialog_material_warning_de.png");

  // Confirmed after the operator switched to English: still the material warning.
  agent->set_current_language("en");
  const std::string before = fakes::file_bytes(dir / "agent_config.ini");
  std::string printed = confirm(dialog);
  EXPECT_EQ(printed, "");
  EXPECT_EQ(receipts(), (Receipts{{"success", "Materialwarnung angezeigt und quittiert."}}));
  EXPECT_FALSE(interp->window_exists(dialog));
  EXPECT_FALSE(material_warning_shown());
  EXPECT_EQ(agent->config.get("last_material_warning_check_print_count", ""), "57");
  std::string after = fakes::file_bytes(dir / "agent_config.ini");
  EXPECT_NE(after.find("last_material_warning_check_print_count = 57\n"), std::string::npos) << after;
  // Only that key changed in the file.
  std::string expected = before;
  expected.replace(expected.find("last_material_warning_check_print_count = 12"),
                   std::string("last_material_warning_check_print_count = 12").size(),
                   "last_material_warning_check_print_count = 57");
  EXPECT_EQ(after, expected);
}

TEST_F(PhotoboothMessagesTest, AFileThatCannotBeWrittenStillReArmsTheWarning) {
  start();
  raise_material_warning();
  const std::string dialog =
      agent->open_photobooth_message_dialog(agent->get_string("material_warning_message"), 0, true);
  fs::remove(dir / "agent_config.ini");
  fs::create_directory(dir / "agent_config.ini");
  std::string printed = confirm(dialog);
  EXPECT_EQ(printed.rfind("Fehler beim Speichern von last_material_warning_check_print_count: ", 0), 0u) << printed;
  EXPECT_EQ(receipts(), (Receipts{{"success", "Materialwarnung angezeigt und quittiert."}}));
  EXPECT_FALSE(material_warning_shown());
  EXPECT_EQ(agent->config.get("last_material_warning_check_print_count", ""), "57");
  EXPECT_FALSE(interp->window_exists(dialog));
}

TEST_F(PhotoboothMessagesTest, AServerMessageWithContactsSendsItsReceiptOnly) {
  start();
  raise_material_warning();
  std::string text = "Bitte Papier nachlegen: die Rolle im Drucker ist fast leer.\n";
  for (int i = 1; i <= 14; ++i) {
    text += "Zeile " + std::to_string(i) + ": {braces} [brackets] $dollar \\ backslash, emoji 🎉 and עברית text\n";
  }
  text += std::string(300, 'W');
  const std::string dialog = agent->open_photobooth_message_dialog(text, 30, true);
  fakes::settle(*interp);
  EXPECT_EQ(shown_text(dialog), text);
  save_screenshot("message_dialog_long_message.png");

  std::string printed = confirm(dialog);
  EXPECT_EQ(printed, "");
  EXPECT_EQ(receipts(), (Receipts{{"success",
                                   "Nachricht 'Bitte Papier nachlegen: die Rolle im Drucker ist fast leer.' angezeigt "
                                   "und quittiert."}}));
  EXPECT_TRUE(material_warning_shown());
  EXPECT_EQ(agent->config.get("last_material_warning_check_print_count", ""), "12");
  EXPECT_NE(fakes::file_bytes(dir / "agent_config.ini").find("last_material_warning_check_print_count = 12\n"),
            std::string::npos);
}

TEST_F(PhotoboothMessagesTest, ForwardUsesTheConfiguredInterfaceAndTheTranslatedFallBack) {
  start("de");
  booth.answer("POST", "/api/system/messages", ScriptedAnswer::json("{}"));
  testing::internal::CaptureStdout();
  EXPECT_TRUE(agent->_forward_message_to_photobooth("cmd-9", nullptr, "4", true));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Nachricht cmd-9 an Fotobox-Software übermittelt.\n");
  auto requests = booth.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].body,
            R"({"message_id":"cmd-9","text":"Nachricht vom Server","duration_seconds":4,"include_contact_info":true})");
}

TEST_F(PhotoboothMessagesTest, AMessageTheBoothForgetsIsShownLocally) {
  start();
  booth.answer("GET", "/api/system/messages/cmd-1", ScriptedAnswer::text("", 404));
  testing::internal::CaptureStdout();
  agent->start_photobooth_message_ack_watch("BOOTH-01", "cmd-1", "[wm withdraw .] Hallo 👋", true, 15);
  ASSERT_TRUE(interp->run_until([this] { return !message_dialogs().empty(); }, 10s));
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed,
            "Nachricht cmd-1 nicht im Photobooth-Backend gefunden. Fallback wird verwendet.\n"
            "Wechsle auf lokale Anzeige der Server-Nachricht.\n"
            // X11 takes no .ico file as a window icon.
            "Warnung: Konnte Icon 'icon.ico' für PhotoboothMessageDialog nicht laden.\n");
  EXPECT_EQ(booth.requests().size(), 5u);
  auto dialogs = message_dialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(shown_text(dialogs[0]), "[wm withdraw .] Hallo 👋");
  EXPECT_TRUE(interp->window_exists(dialogs[0] + ".content.contacts"));
  EXPECT_EQ(interp->call({"winfo", "ismapped", "."}), "1");
  confirm(dialogs[0]);
  EXPECT_TRUE(message_dialogs().empty());
}

TEST_F(PhotoboothMessagesTest, AMessageConfirmedOnTheBoothOrAStopShowsNothing) {
  start();
  booth.answer("GET", "/api/system/messages/cmd-2", ScriptedAnswer::json(R"({"acknowledged":true})"));
  testing::internal::CaptureStdout();
  agent->_monitor_photobooth_message_ack("BOOTH-01", "cmd-2", "  \n Erste Zeile \nZweite", false, 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Nachricht 'Erste Zeile' in der Fotobox bestätigt.\n");

  // The agent is closing: the watch ends without the local dialog.
  booth.answer("GET", "/api/system/messages/cmd-3", ScriptedAnswer::text("", 404));
  agent->timings.photobooth_message_watch.poll_interval = 2s;
  std::thread stopper([this] {
    booth.wait_for_requests(2, 5s);
    agent->reporter.stop_event.set();
  });
  agent->_monitor_photobooth_message_ack("BOOTH-01", "cmd-3", "Hallo", false, 0);
  stopper.join();
  // The reporting thread ended with the stop event; it is joined as the exit would.
  EXPECT_TRUE(agent->stop_reporting_thread(5s));
  interp->run_until([] { return false; }, 200ms);
  EXPECT_TRUE(message_dialogs().empty());
}

TEST_F(PhotoboothMessagesTest, AFloodOfUnconfirmedMessagesKeepsTheWatchesBounded) {
  start();
  agent->timings.photobooth_message_watch.poll_interval = 50ms;
  // The booth takes every message and confirms none, but the first when told to.
  constexpr int kMessages = 30;
  for (int i = 1; i < kMessages; ++i) {
    booth.answer("GET", "/api/system/messages/flood-" + std::to_string(i),
                 ScriptedAnswer::json(R"({"acknowledged":false})"));
  }
  auto confirmed = std::make_shared<std::atomic<bool>>(false);
  booth.answer("GET", "/api/system/messages/flood-0", [confirmed](const fakes::RecordedRequest&) {
    return ScriptedAnswer::json(*confirmed ? R"({"acknowledged":true})" : R"({"acknowledged":false})");
  });
  // Besides the watches, the status refresh's one worker may come and go meanwhile.
  const std::size_t thread_bound = fakes::thread_count() + photobooth::MAX_MESSAGE_WATCHES + 1;
  testing::internal::CaptureStdout();
  for (int i = 0; i < kMessages; ++i) {
    agent->start_photobooth_message_ack_watch("BOOTH-01", "flood-" + std::to_string(i), "Hallo", false, 0);
  }
  agent->start_photobooth_message_ack_watch("BOOTH-01", "flood-1", "Hallo", false, 0);
  EXPECT_EQ(agent->photobooth_message_watches.running(), photobooth::MAX_MESSAGE_WATCHES);
  EXPECT_LE(fakes::thread_count(), thread_bound);

  // A confirmed message gives its place to the next one.
  *confirmed = true;
  EXPECT_TRUE(interp->run_until(
      [this] { return agent->photobooth_message_watches.running() < photobooth::MAX_MESSAGE_WATCHES; }, 10s));
  agent->start_photobooth_message_ack_watch("BOOTH-01", "flood-late", "Hallo", false, 0);
  EXPECT_EQ(agent->photobooth_message_watches.running(), photobooth::MAX_MESSAGE_WATCHES);
  EXPECT_LE(fakes::thread_count(), thread_bound);

  agent->reporter.stop_event.set();
  EXPECT_TRUE(interp->run_until([this] { return agent->photobooth_message_watches.running() == 0; }, 10s));
  std::string printed = testing::internal::GetCapturedStdout();
  const std::size_t first_refused = printed.find(
      "Nachricht flood-8 wird nicht auf Bestätigung überwacht: zu viele "
      "offene Nachrichten.\n");
  EXPECT_NE(first_refused, std::string::npos) << printed;
  EXPECT_EQ(printed.find("Nachricht flood-7 wird nicht"), std::string::npos) << printed;
  EXPECT_NE(printed.find("Nachricht flood-1 wird nicht auf Bestätigung überwacht: sie wird schon überwacht.\n"),
            std::string::npos)
      << printed;
  EXPECT_NE(printed.find("Nachricht 'Hallo' in der Fotobox bestätigt.\n"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("Nachricht flood-late wird nicht"), std::string::npos) << printed;
  EXPECT_TRUE(agent->stop_reporting_thread(5s));
  EXPECT_TRUE(message_dialogs().empty());
}

} // namespace
