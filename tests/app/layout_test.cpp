// Every window of the agent laid out on the kiosk's small screens (this program is built once per screen
// size), in English and German: each widget shown whole, each button's caption inside it, each dialog
// inside the screen. The main window is given the whole screen, as the window manager maximises it.
// Screenshots land in the build's screenshots/ folder, named by screen size and language.
#include "app/status_agent_app.h"

#include "fakes/fake_system.h"
#include "fakes/layout_check.h"
#include "fakes/test_agent.h"
#include "fakes/tk_dialogs.h"
#include "fakes/tk_events.h"
#include "service/gui/service_menu_dialog.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

class LayoutTest : public fakes::AgentTest, public ::testing::WithParamInterface<std::string> {
protected:
  fakes::FakeSystem* system = new fakes::FakeSystem;
  std::string screen;

  void SetUp() override {
    system->host = "BOOTH-01";
    std::ofstream(ini)
        << "[settings]\nlanguage = " << GetParam()
        << "\nserver_mode = custom\nserver_url = \napi_key = key-1\nservice_pin = 1234\nauto_update_check = False\n"
           "photobooth_path = C:\\Velisto\\Velisto.exe\nremote_support_path = C:\\Support\\Support.exe\n"
           "contact_phone = +49 30 1\ncontact_email = help@example.net\n";
    testing::internal::CaptureStdout();
    build_agent(*system);
    testing::internal::GetCapturedStdout();
    fill_screen();
    screen = interp->call({"winfo", "screenwidth", "."}) + "x" + interp->call({"winfo", "screenheight", "."});
    fakes::settle(*interp);
  }

  // Checks the shown window `top` and saves its picture as `<name>_<screen>_<language>.png`.
  void expect_whole(const std::string& top, const std::string& name) {
    fakes::settle(*interp);
    const std::vector<std::string> faults = fakes::check_layout(*interp, top);
    EXPECT_TRUE(faults.empty()) << name << " at " << screen << " in " << GetParam() << ":\n"
                                << testing::PrintToString(faults);
    fakes::save_screenshot(*interp, QUORVEL_SCREENSHOT_DIR, name + "_" + screen + "_" + GetParam() + ".png");
  }

  // Answers the PIN pad that opens next with the service PIN, after checking it.
  void check_and_answer_pin_pad(const std::string& prefix, const std::string& name) {
    fakes::when_dialog_opens(*interp, prefix, [this, name](const std::string& pad) {
      expect_whole(pad, name);
      for (char d : std::string("1234")) fakes::tap(*interp, pad + ".keys.k" + std::string(1, d));
      fakes::tap(*interp, pad + ".ok");
    });
  }

  void close(const std::string& dialog) {
    if (interp->window_exists(dialog)) interp->call({interp->call({"wm", "protocol", dialog, "WM_DELETE_WINDOW"})});
  }
};

TEST_P(LayoutTest, MainWindowAndTheHotCornerQuestion) {
  expect_whole(".", "main_window");
  agent->_show_close_photobooth_dialog();
  expect_whole(".hot_corner_dialog", "hot_corner_question");
  close(".hot_corner_dialog");
}

TEST_P(LayoutTest, ServiceMenuBehindItsPinPad) {
  check_and_answer_pin_pad(".pinpad", "pin_pad");
  agent->_open_service_menu_with_pin();
  ASSERT_TRUE(agent->service_menu_state->service_menu_dialog);
  expect_whole(*agent->service_menu_state->service_menu_dialog, "service_menu");
  close(*agent->service_menu_state->service_menu_dialog);
}

// The settings dialog's labels differ most in length between the languages: it is walked in all six.
class SettingsLayoutTest : public LayoutTest {};

TEST_P(SettingsLayoutTest, BothModesAndThePinChange) {
  for (const char* mode : {"custom", "velisto"}) {
    agent->config.set("server_mode", mode);
    fakes::when_dialog_opens(*interp, ".config_dialog", [this, mode](const std::string& dialog) {
      expect_whole(dialog, std::string("settings_") + mode);
      check_and_answer_pin_pad(dialog + ".pinpad", "settings_pin_pad");
      fakes::tap(*interp, dialog + ".body.scroll.canvas.content.service_pin_change");
      close(dialog);
    });
    agent->edit_config();
  }
}

TEST_P(LayoutTest, ContactAndLanguageDialogs) {
  fakes::when_dialog_opens(*interp, ".contact_dialog", [this](const std::string& dialog) {
    expect_whole(dialog, "contact_dialog");
    fakes::tap(*interp, dialog + ".outer.card.buttons.close");
  });
  agent->show_help_contact();
  fakes::when_dialog_opens(*interp, ".lang_dialog", [this](const std::string& dialog) {
    expect_whole(dialog, "language_dialog");
    close(dialog);
  });
  agent->_open_language_selection_dialog();
}

INSTANTIATE_TEST_SUITE_P(Languages, LayoutTest, testing::Values("en", "de"));
INSTANTIATE_TEST_SUITE_P(Languages, SettingsLayoutTest, testing::Values("en", "de", "fr", "it", "nl", "pl"));

} // namespace
