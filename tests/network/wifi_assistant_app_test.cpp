// The Wi-Fi assistant behind the main window's button, in the real application: the information box on
// other systems, and on Windows the dialog in the current language, scanning and connecting through netsh.
#include "app/status_agent_app.h"

#include "fakes/fake_system.h"
#include "fakes/fixture_files.h"
#include "fakes/test_agent.h"
#include "fakes/tk_events.h"
#include "network/netsh.h"

#include <gtest/gtest.h>


namespace fs = std::filesystem;
using namespace std::chrono_literals;
using fakes::ScriptedRun;

namespace {

// Builds the whole agent over a fake system. A test sets up the system and its scripted commands
// first, then calls start(), presses the button and looks at the open window or the recorded
// boxes.
class WifiAssistantAppTest : public fakes::AgentTest {
protected:
  fakes::FakeSystem* system = new fakes::FakeSystem;

  // The temp folder and the configuration file must be in place before build_agent, which creates
  // the application from them. The language written here decides the texts the tests expect.
  void start(const std::string& language) {
    system->temp = temp.path();
    write_config("[settings]\nlanguage = " + language + "\nserver_mode = custom\nserver_url = \n");
    build_agent(*system);
    fakes::settle(*interp);
  }
  void press_wifi_button() {
    // Fetches the button's callback and calls it directly, so no pointer position or visible
    // window is needed.
    agent->main_window->find_button("btn_wifi_connect")->command()();
    fakes::settle(*interp);
  }
  // Gives an empty string while no assistant is open, which the tests compare against.
  std::string assistant() { return open_window(".wifi_assistant"); }
};

TEST_F(WifiAssistantAppTest, OtherSystemsGetTheInformationBoxOnly) {
  start("en");
  boxes.clear();
  press_wifi_button();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "Wi-Fi Assistant");
  EXPECT_EQ(boxes[0].message, "The Wi-Fi assistant is only available on Windows.");
  EXPECT_EQ(boxes[0].parent, ".");
  EXPECT_EQ(assistant(), "");
}

TEST_F(WifiAssistantAppTest, OnWindowsTheAssistantScansAndConnectsInTheCurrentLanguage) {
  // The claim comes before the netsh path is asked for and before the application is built, so
  // both see the same system.
  system->claim_windows();
  const std::string netsh = network::netsh_program(*system);
  system->script({netsh, "wlan", "show", "networks", "mode=Bssid"},
                 ScriptedRun::output(fakes::fixture_bytes("network/networks_de.txt")));
  // Adding a profile is recognised by its third word alone, so its other arguments need not be
  // known here. The size test keeps argv[2] in range; other unscripted commands fail as not found.
  system->set_fallback([](const std::vector<std::string>& argv) {
    return argv.size() > 2 && argv[2] == "add" ? ScriptedRun::output("Profil wurde hinzugefügt.\r\n")
                                               : ScriptedRun::fails(platform::ProcessError::Kind::NotFound);
  });
  system->script({netsh, "wlan", "connect", "name=\"Fotobox\"", "ssid=\"Fotobox\""},
                 ScriptedRun::output("Die Verbindungsanforderung wurde erfolgreich abgeschlossen.\r\n"));
  // Two adapters: the first stays on the neighbour's network, the second joins the booth's.
  system->script(
      {netsh, "wlan", "show", "interfaces"},
      ScriptedRun::output("\r\n    Name                   : WLAN\r\n    Status                 : Verbunden\r\n"
                          "    SSID                   : Nachbar\r\n\r\n"
                          "    Name                   : WLAN 2\r\n    Status                 : Verbunden\r\n"
                          "    SSID                   : Fotobox\r\n\r\n"));
  start("de");
  boxes.clear();
  press_wifi_button();
  const std::string dialog = assistant();
  ASSERT_NE(dialog, "");
  EXPECT_EQ(interp->call({"wm", "title", dialog}), "WLAN-Assistent");
  const std::string list = dialog + ".content.list_frame.networks";
  // The scan's result arrives through the event loop, so events are pumped until two rows are
  // there, for at most 5 s.
  ASSERT_TRUE(interp->run_until([&] { return interp->call({list, "size"}) == "2"; }, 5s));
  EXPECT_EQ(interp->call({list, "get", 1}), "Fotobox \xE2\x80\x94 Unknown (72%)");

  interp->call({list, "selection", "set", 1});
  // Tk sends <<ListboxSelect>> for user actions, not for a selection set by command, so the test
  // has to generate it or the dialog would not notice the row.
  interp->call({"event", "generate", list, "<<ListboxSelect>>"});
  interp->call({dialog + ".content.right_frame.password", "insert", "end", "geheim"});
  fakes::tap(*interp, dialog + ".content.buttons.connect");
  // The window closing by itself is the sign of success; the box is checked afterwards, when it
  // has surely been recorded.
  ASSERT_TRUE(interp->run_until([&] { return !interp->window_exists(dialog); }, 5s));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "WLAN-Assistent");
  EXPECT_EQ(boxes[0].message, "Verbindung erfolgreich hergestellt.");
  EXPECT_EQ(interp->call({"grab", "current"}), "");
}

} // namespace
