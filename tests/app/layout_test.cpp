// Every window of the agent laid out on the booths' screens, 1024x768 up to 1920x1080 and a portrait
// 1080x1920 (this program is built once per screen size), in all six languages: each widget shown whole,
// each button's caption inside it, each dialog inside the screen. The main window is given the whole
// screen, as the window manager maximises it. Screenshots land in the build's screenshots/ folder, named by
// screen size and language.
#include "app/status_agent_app.h"

#include "fakes/fake_system.h"
#include "fakes/layout_check.h"
#include "fakes/test_agent.h"
#include "fakes/tk_dialogs.h"
#include "fakes/tk_events.h"
#include "network/gui/captive_portal_dialog.h"
#include "network/network_status.h"
#include "service/gui/service_menu_dialog.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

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

TEST_P(LayoutTest, SettingsInBothModesAndThePinChange) {
  for (const char* mode : {"custom", "velisto"}) {
    agent->config.set("server_mode", mode);
    fakes::when_dialog_opens(*interp, ".config_dialog", [this, mode](const std::string& dialog) {
      expect_whole(dialog, std::string("settings_") + mode);
      check_and_answer_pin_pad(dialog + ".pinpad", "settings_pin_pad");
      // The form is scrolled to the PIN button first: on a short screen it lies below the fold, where a tap
      // would miss it.
      const std::string canvas = dialog + ".body.scroll.canvas";
      const std::string pin_button = canvas + ".content.service_pin_change";
      interp->call({canvas, "yview", "moveto",
                    interp->call_int({"winfo", "y", pin_button}) /
                        static_cast<double>(interp->call_int({"winfo", "height", canvas + ".content"}))});
      fakes::tap(*interp, pin_button);
      EXPECT_TRUE(interp->window_exists(pin_button)) << "the PIN pad did not close";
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

TEST_P(LayoutTest, ExitPinPad) {
  fakes::when_dialog_opens(*interp, ".pinpad", [this](const std::string& pad) {
    expect_whole(pad, "exit_pin_pad");
    close(pad);
  });
  agent->on_closing();
}

TEST_P(LayoutTest, SignInDialogInEachState) {
  for (const char* state : {"captive", "online", "error"}) {
    const auto dialog = agent->_ensure_captive_portal_dialog(
        network::CaptivePortalResult{state, "http://portal.example/login", "HTTP 302 -> http://portal.example/login"});
    ASSERT_TRUE(dialog);
    expect_whole(dialog->path(), std::string("sign_in_dialog_") + state);
    close(dialog->path());
  }
}

TEST_P(LayoutTest, SpeedTestResults) {
  const struct {
    const char* name;
    bool success;
    double mbps;
    std::optional<std::string> error;
  } results[] = {
      {"fast", true, 48.25, std::nullopt},
      {"slow", true, 1.5, std::nullopt},
      {"error", false, 0.0, "HTTP 503: Service Unavailable (upload refused by https://speed.example/upload)"},
  };
  for (const auto& r : results) {
    agent->_on_speed_test_complete(r.success, r.mbps, r.error);
    const std::string dialog = open_window(".speed_test_result");
    ASSERT_FALSE(dialog.empty());
    expect_whole(dialog, std::string("speed_test_result_") + r.name);
    close(dialog);
  }
}

TEST_P(LayoutTest, StartDialogAndTheOnlineStartWarnings) {
  agent->_open_photobooth_start_dialog();
  const std::string dialog = open_window(".photobooth_start");
  ASSERT_FALSE(dialog.empty());
  expect_whole(dialog, "start_dialog");
  // Without internet the warning has Close only; online without a speed test it offers the start too.
  for (bool reachable : {false, true}) {
    for (const auto& [host, port] : network::connection_targets()) system->set_reachable(host, port, reachable);
    fakes::when_dialog_opens(*interp, dialog + ".online_start_warning", [this, reachable](const std::string& warning) {
      expect_whole(warning, reachable ? "online_start_warning_no_speed_test" : "online_start_warning_no_internet");
      fakes::tap(*interp, warning + ".outer.card.buttons.cancel");
    });
    agent->confirm_photobooth_online_start(dialog);
  }
  close(dialog);
}

// A script that dies at once: the box names the cause on the excerpt's last line, and that line shows.
TEST_P(LayoutTest, EarlyExitBoxShowsTheLastLine) {
  const fs::path log = dir / "photobooth_main_1.log";
  {
    std::ofstream out(log);
    for (int i = 1; i <= 30; ++i) {
      out << "2027-01-03 12:00:" << i << " INFO camera.driver: probing the USB bus for a supported camera body, "
          << "attempt " << i << " of 30, nothing answered on any of the twelve ports\n";
    }
    out << "FATAL: camera not found\n";
  }
  auto process = std::make_shared<fakes::FakeProcess>(4711);
  process->finish(1);
  agent->timings.early_exit_watch_delay = 1ms;
  interp->set_message_box_hook({});
  std::string text;
  bool shown = false;
  fakes::when_dialog_opens(*interp, ".__tk__messagebox", [&](const std::string& box) {
    text = interp->call({box + ".msg", "cget", "-text"});
    expect_whole(box, "early_exit_box");
    const int bottom = interp->call_int({"winfo", "rooty", box + ".msg"}) + interp->call_int({"winfo", "height", box + ".msg"});
    EXPECT_LE(bottom, interp->call_int({"winfo", "screenheight", box})) << "the excerpt's last line is off the screen";
    shown = true;
    interp->call({box + ".ok", "invoke"});
  });
  agent->_monitor_external_program_start(process, "Photobooth Software", log);
  EXPECT_TRUE(interp->run_until([&] { return shown; }, 10s));
  EXPECT_TRUE(text.starts_with("Photobooth Software")) << text;
  EXPECT_TRUE(text.ends_with("\nFATAL: camera not found")) << text;
}

TEST_P(LayoutTest, MessageDialogWithContacts) {
  std::string text;
  for (int i = 1; i <= 12; ++i) {
    text += "Zeile " + std::to_string(i) + ": Bitte das Papier nachfüllen, bevor die nächste Veranstaltung beginnt. 📸\n";
  }
  const std::string dialog = agent->open_photobooth_message_dialog(text + "مرحبا بكم", 0, true);
  expect_whole(dialog, "message_dialog");
  interp->call({"destroy", dialog});
}

INSTANTIATE_TEST_SUITE_P(Languages, LayoutTest, testing::Values("en", "de", "fr", "it", "nl", "pl"));

} // namespace
