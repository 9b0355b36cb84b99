// The real application object for tests, built the way start-up builds it, on a root window that a test
// made: the configuration file and the folder for the user's logo are a test's own, the installation data
// is the source tree's data/ folder. Tests leave the object (and its interpreter) to the end of the
// process, as the agent does: its background workers may still hold it.
#pragma once

#include "app/main_window.h"
#include "app/status_agent_app.h"
#include "fakes/screenshot.h"
#include "fakes/temp_folder.h"
#include "fakes/tk_dialogs.h"
#include "fakes/tk_events.h"
#include "platform/system.h"
#include "theme/palette.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace fakes {

inline app::LoadTimeConstants test_agent_constants(const std::filesystem::path& config_file,
                                                   const std::filesystem::path& appdata_dir) {
  app::LoadTimeConstants constants;
  constants.CONFIG_FILE = config_file;
  constants.QUORVEL_APPDATA_DIR = appdata_dir;
  constants.program_dir = QUORVEL_DATA_DIR;
  constants.DEFAULT_LOGO_PATH = std::filesystem::path(QUORVEL_DATA_DIR) / "Logo.png";
  return constants;
}

/// Builds the application with the default palette; the caller keeps it alive to the end of the process.
inline app::StatusAgentApp* make_test_agent(tk::Interp& interp, platform::System& system,
                                            const std::filesystem::path& config_file,
                                            const std::filesystem::path& appdata_dir) {
  auto* agent = new app::StatusAgentApp(interp, system, test_agent_constants(config_file, appdata_dir),
                                        theme::build_palette_from_properties({}));
#ifdef QUORVEL_LOGO_CONVERTER
  // The data folder holds no converter: the build's own does the image work, as a real child process
  // also where the test scripts the rest of the system.
  static const std::unique_ptr<platform::System> image_system = platform::make_system();
  agent->logo.converter.system = image_system.get();
  agent->logo.converter.program = QUORVEL_LOGO_CONVERTER;
#endif
  return agent;
}

/// A fixture with the real application: the test's own folder and configuration file, a new interpreter
/// whose message boxes are recorded and answered, and the application built on the system a test chooses.
class AgentTest : public ::testing::Test {
protected:
  TempFolder temp{"quorvel-agent"};
  const std::filesystem::path& dir = temp.path();
  const std::filesystem::path ini = dir / "agent_config.ini";
  tk::Interp* interp = nullptr;
  app::StatusAgentApp* agent = nullptr;
  /// The message boxes shown, in order. A box shown from a worker thread is recorded under the mutex.
  std::mutex boxes_mutex;
  std::vector<tk::MessageBoxRequest> boxes;

  /// The answer to a message box: "ok" unless the fixture answers otherwise. Called under `boxes_mutex`.
  virtual std::string answer_box(const tk::MessageBoxRequest&) { return "ok"; }

  /// Writes `text` as the whole configuration file.
  void write_config(const std::string& text) const { std::ofstream(ini) << text; }

  /// Builds the application on `system` from the configuration file as it stands (none is a first start).
  void build_agent(platform::System& system) {
    interp = new tk::Interp;
    interp->set_message_box_hook([this](const tk::MessageBoxRequest& request) {
      std::lock_guard lock(boxes_mutex);
      boxes.push_back(request);
      return answer_box(request);
    });
    agent = make_test_agent(*interp, system, ini, dir);
  }

  /// Runs what the construction left pending and forgets the message boxes it showed (the start-up's
  /// warnings about the settings a test leaves empty).
  void settle_start() {
    settle(*interp);
    std::lock_guard lock(boxes_mutex);
    boxes.clear();
  }

  /// Gives the main window the whole screen, as on the kiosk.
  void fill_screen() {
    const std::string screen = std::to_string(interp->call_int({"winfo", "screenwidth", "."})) + "x" +
                               std::to_string(interp->call_int({"winfo", "screenheight", "."}));
    interp->call({"wm", "geometry", ".", screen + "+0+0"});
  }

  /// Starts the agent on `system` full screen, with a configuration that names no status backend and holds
  /// `settings`, and lets its start settle.
  void start_without_backend(platform::System& system, const std::string& settings) {
    write_config("[settings]\nserver_mode = custom\nserver_url = \n" + settings);
    build_agent(system);
    fill_screen();
    settle_start();
  }

  /// Raises the consumables warning's flag the way a report cycle does once the prints reach the
  /// threshold; the configuration must set a threshold above 0.
  void raise_material_warning() {
    ASSERT_EQ(agent->print_baseline.check_material_warning(1'000'000'000).second, reporting::MaterialWarningStep::Show);
  }
  bool material_warning_shown() const { return agent->print_baseline.snapshot().material_warning_shown; }

  /// The main window's button `key`.
  widgets::ModernButton& button(std::string_view key) { return *agent->main_window->find_button(key); }

  /// The open windows over the main window whose paths start with `prefix`, in Tk's order.
  std::vector<std::string> open_windows(const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& child : interp->split_list(interp->call_obj({"winfo", "children", "."}))) {
      if (child.rfind(prefix, 0) == 0) out.push_back(child);
    }
    return out;
  }
  /// The first of them, or "".
  std::string open_window(const std::string& prefix) {
    std::vector<std::string> windows = open_windows(prefix);
    return windows.empty() ? std::string() : windows.front();
  }

  /// Destroys every window over the main window and hides it. Tk keeps one grab per display for every
  /// interpreter of the process: a window left open would take the next test's input.
  void close_windows() {
    if (!interp) return;
    for (const std::string& child : interp->split_list(interp->call_obj({"winfo", "children", "."}))) {
      if (interp->call({"winfo", "toplevel", child}) == child) interp->call({"destroy", child});
    }
    interp->call({"wm", "withdraw", "."});
    settle(*interp);
  }

  /// Types `digits` on the PIN pad that opens next and confirms them, or closes it with its close box.
  void answer_next_pin_pad(const std::string& digits, bool confirm = true) {
    if (confirm) {
      fakes::answer_next_pin_pad(*interp, digits);
    } else {
      close_next_pin_pad(*interp);
    }
  }

#ifdef QUORVEL_SCREENSHOT_DIR
  void save_screenshot(const std::string& file) { fakes::save_screenshot(*interp, QUORVEL_SCREENSHOT_DIR, file); }
#endif
};

} // namespace fakes
