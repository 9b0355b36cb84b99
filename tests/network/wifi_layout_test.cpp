// The Wi-Fi assistant laid out on the screens booths have (this program is built once per screen size), in
// every language, with a scan of many networks (long, hidden and non-ASCII names): the list shows at least
// four whole rows and the SSID field, the password field, both check boxes and Connect are on the screen
// together with the on-screen keyboard, in both of its layouts. Where the window has room for it (a 1080-px
// high screen), the list asks for its twelve rows and the keys keep their full height. Screenshots land in
// the build's screenshots/ folder, named by screen size and language.
#include "app/status_agent_app.h"

#include "fakes/fake_system.h"
#include "fakes/fixture_files.h"
#include "fakes/layout_check.h"
#include "fakes/test_agent.h"
#include "fakes/tk_events.h"
#include "network/netsh.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

class WifiLayoutTest : public fakes::AgentTest, public ::testing::WithParamInterface<std::string> {
protected:
  fakes::FakeSystem* system = new fakes::FakeSystem;
  std::string screen;
  std::string dialog;
  std::string list;

  void SetUp() override {
    system->claim_windows();
    system->temp = temp.path();
    system->script({network::netsh_program(*system), "wlan", "show", "networks", "mode=Bssid"},
                   fakes::ScriptedRun::output(fakes::fixture_bytes("network/networks_many.txt")));
    write_config("[settings]\nlanguage = " + GetParam() + "\nserver_mode = custom\nserver_url = \n");
    build_agent(*system);
    fill_screen();
    settle_start();
    screen = interp->call({"winfo", "screenwidth", "."}) + "x" + interp->call({"winfo", "screenheight", "."});
    agent->main_window->find_button("btn_wifi_connect")->command()();
    fakes::settle(*interp);
    dialog = open_window(".wifi_assistant");
    ASSERT_NE(dialog, "");
    list = dialog + ".content.list_frame.networks";
    ASSERT_TRUE(interp->run_until([&] { return interp->call({list, "size"}) == "32"; }, 5s));
    fakes::settle(*interp);
  }
  void TearDown() override { close_windows(); }

  int number(std::initializer_list<tk::Obj> words) { return interp->call_int(words); }

  // What a person sees: the layout check's faults, and `widget` shown whole inside the screen.
  void expect_whole(const std::string& what) {
    fakes::settle(*interp);
    EXPECT_EQ(fakes::check_layout(*interp, dialog), std::vector<std::string>{}) << what;
    const std::string right = dialog + ".content.right_frame";
    for (const std::string& widget :
         {right + ".manual_ssid", right + ".auto_connect", right + ".password", right + ".show_password",
          right + ".password_info", dialog + ".content.buttons.connect", dialog + ".content.keyboard_section"}) {
      SCOPED_TRACE(what + ": " + widget);
      ASSERT_EQ(interp->call({"winfo", "ismapped", widget}), "1");
      const int x = number({"winfo", "rootx", widget});
      const int y = number({"winfo", "rooty", widget});
      EXPECT_GE(x, 0);
      EXPECT_GE(y, 0);
      EXPECT_LE(x + number({"winfo", "width", widget}), number({"winfo", "screenwidth", widget}));
      EXPECT_LE(y + number({"winfo", "height", widget}), number({"winfo", "screenheight", widget}));
      EXPECT_GE(number({"winfo", "height", widget}), number({"winfo", "reqheight", widget}));
    }
    // The fourth row whole within the list.
    interp->call({list, "yview", "moveto", 0});
    fakes::settle(*interp);
    const std::vector<std::string> box = interp->split_list(interp->call_obj({list, "bbox", 3}));
    ASSERT_EQ(box.size(), 4u) << what << ": the fourth row is not shown";
    EXPECT_LE(std::stoi(box[1]) + std::stoi(box[3]), number({"winfo", "height", list})) << what;
  }
};

TEST_P(WifiLayoutTest, ListFormAndKeyboardOnTheScreen) {
  // A protected network with a long name: the password field is in use.
  const std::vector<std::string> rows = interp->split_list(interp->call_obj({list, "get", 0, "end"}));
  const auto long_name =
      std::find_if(rows.begin(), rows.end(), [](const std::string& row) { return row.starts_with("ThisIsAVeryLong"); });
  ASSERT_NE(long_name, rows.end());
  interp->call({list, "selection", "set", long_name - rows.begin()});
  interp->call({"event", "generate", list, "<<ListboxSelect>>"});
  fakes::settle(*interp);
  ASSERT_EQ(interp->call({dialog + ".content.right_frame.password", "cget", "-state"}), "normal");
  expect_whole("letters");
  fakes::save_screenshot(*interp, QUORVEL_SCREENSHOT_DIR, "wifi_assistant_" + screen + "_" + GetParam() + ".png");

  const std::string keyboard = dialog + ".content.keyboard_section.keyboard";
  if (number({"winfo", "screenheight", "."}) >= 1080) {
    EXPECT_EQ(interp->call({list, "cget", "-height"}), "12");
    EXPECT_EQ(number({"winfo", "height", keyboard + ".keys.key_1_0"}), 92);
    EXPECT_EQ(number({"winfo", "height", keyboard + ".controls.space"}), 86);
  }

  fakes::tap(*interp, keyboard + ".controls.mode");
  expect_whole("digits");
}

INSTANTIATE_TEST_SUITE_P(Languages, WifiLayoutTest, testing::Values("en", "de", "fr", "it", "nl", "pl"));

} // namespace
