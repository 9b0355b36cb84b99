// The service menu on the real application: the PIN gate, the layout and re-labelling, and every group's
// actions driven by taps on the menu's buttons, with message boxes and file pickers answered by the test.
#include "app/status_agent_app.h"

#include "base/ini.h"
#include "fakes/fake_system.h"
#include "fakes/fixture_files.h"
#include "fakes/temp_folder.h"
#include "fakes/test_agent.h"
#include "fakes/tk_dialogs.h"
#include "fakes/tk_events.h"
#include "service/gui/integer_prompt.h"
#include "service/gui/service_menu_dialog.h"
#include "service/zip_builder.h"
#include "widgets/modal_dialog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <fstream>

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::StartsWith;

namespace {

// Update checks are off so that opening the menu starts none, and the PIN is the default of
// open_menu(). The empty server address makes the agent warn at start-up and again whenever an
// import reloads this configuration.
const std::string kSettings =
    "[settings]\nlanguage = en\nserver_mode = custom\nserver_url = \napi_key = \n"
    "auto_update_check = False\nservice_pin = 1234\n";

// Drives the menu as an operator would. A test queues its replies in answers and picked, presses a
// button by its key, then reads what was shown from boxes and what was asked for from pickers. The
// order is start(), open_menu(), press(), because press() builds its widget paths from the menu
// path that open_menu() stores.
class ServiceMenuTest : public fakes::AgentTest {
protected:
  // Kept as a pointer so that a test can go on changing the machine after start(), for instance to
  // turn it into Windows halfway or to make the next process start fail.
  fakes::FakeSystem* system = new fakes::FakeSystem;
  /// Answers of the coming yes/no questions, in order; "no" when none is left.
  std::deque<std::string> answers;
  std::vector<service::FilePickerRequest> pickers;
  // Paths the file picker returns, in order; an empty queue means the operator cancels.
  std::deque<std::optional<std::string>> picked;
  int update_checks_started = 0;
  std::string menu;

  // Only yes/no questions use up an answer. Information, warning and error boxes get "ok" and
  // leave the queue alone, so a test lists its answers without counting the boxes in between.
  std::string answer_box(const tk::MessageBoxRequest& request) override {
    if (request.type != "yesno") return "ok";
    std::string answer = answers.empty() ? "no" : answers.front();
    if (!answers.empty()) answers.pop_front();
    return answer;
  }

  void start(const std::string& settings = kSettings) {
    // Set before the agent is built, so that its data folders fall inside this test's own folder.
    system->set_env("LOCALAPPDATA", dir.string());
    write_config(settings);
    testing::internal::CaptureStdout();
    build_agent(*system);
    testing::internal::GetCapturedStdout();
    // Counts the start and drops the worker function, so a check that has been started never
    // finishes and the agent goes on treating it as running.
    agent->update_check_thread_starter = [this](std::function<void()>) { ++update_checks_started; };
    // These hooks sit on the built agent, so they can only be set after build_agent(). Each
    // request is recorded even when the picker is cancelled, which lets a test check the title and
    // the filters without choosing a file.
    agent->service_menu_state->file_picker_hook = [this](const service::FilePickerRequest& request) {
      pickers.push_back(request);
      std::optional<std::string> answer = picked.empty() ? std::nullopt : picked.front();
      if (!picked.empty()) picked.pop_front();
      return answer;
    };
    interp->call({"wm", "geometry", ".", "1280x800+0+0"});
    fakes::settle(*interp);
    // The start-up's own warning about the missing reporting server is no concern here.
    boxes.clear();
  }

  void TearDown() override { close_windows(); }

  /// Presses the main window's service-menu button and types the PIN; returns the new menu's path.
  std::string open_menu(const std::string& pin = "1234") {
    // The reply has to be arranged before the tap, because the PIN pad opens and is answered while
    // the tap is being handled.
    answer_next_pin_pad(pin);
    fakes::tap(*interp, agent->main_window->find_button("btn_service_menu")->path());
    fakes::settle(*interp);
    // Empty when the gate refused the PIN, so a test can tell a refusal from an opened menu.
    menu = agent->service_menu_state->service_menu_dialog.value_or("");
    return menu;
  }

  // Looks the key up in the menu's three groups and returns the button's Tk path. An unknown key
  // records a failure and returns an empty path, since a method with a return value cannot stop
  // the test by itself.
  std::string button(const std::string& key) {
    for (const auto* group : {&agent->service_menu_state->service_menu->left_photobooth_buttons(),
                              &agent->service_menu_state->service_menu->left_system_buttons(),
                              &agent->service_menu_state->service_menu->right_config_buttons()}) {
      for (const auto& [button_key, button] : *group) {
        if (button_key == key) return button.path();
      }
    }
    ADD_FAILURE() << "no button " << key;
    return {};
  }

  /// Scrolls the button into view and taps it, as the operator would.
  void press(const std::string& key) {
    const std::string path = button(key);
    const std::string canvas = menu + ".content_shell.scroll.canvas";
    const std::string content = canvas + ".content";
    // Pending layout work has to finish first, or the positions and the height read below would be
    // out of date.
    fakes::settle(*interp);
    // Tk gives a widget's y relative to its parent, so the y of the button's group is added to get
    // the offset within the content. As a double it also keeps the division below from being cut
    // to 0.
    const double top = interp->call_int({"winfo", "y", interp->call({"winfo", "parent", path})}) +
                       interp->call_int({"winfo", "y", path});
    // "moveto" takes a fraction of the whole content: a button 600 pixels down in content 1200
    // pixels high gives 0.5, which brings it to the top edge of the view or as near as the scroll
    // range allows.
    interp->call({canvas, "yview", "moveto", top / interp->call_int({"winfo", "height", content})});
    fakes::tap(*interp, path);
    fakes::settle(*interp);
  }

  // Joins each box as icon|title|message, so that one comparison checks the kind, the wording, the
  // number and the order of the boxes together.
  std::vector<std::string> box_texts() const {
    std::vector<std::string> texts;
    for (const auto& box : boxes) texts.push_back(box.icon + "|" + box.title + "|" + box.message);
    return texts;
  }
};

TEST_F(ServiceMenuTest, TheGateOpensTheMenuOnlyForTheStoredPinComparedAsText) {
  start();
  // Cancelling the pad is no wrong PIN: no box appears and no menu opens.
  answer_next_pin_pad("", /*confirm=*/false);
  agent->_open_service_menu_with_pin();
  EXPECT_TRUE(boxes.empty());
  EXPECT_FALSE(agent->service_menu_state->service_menu_dialog);

  // "01234" equals 1234 as a number and "123" is only its beginning; both must fail, as must an
  // empty entry.
  for (const char* wrong : {"01234", "123", ""}) {
    answer_next_pin_pad(wrong);
    agent->_open_service_menu_with_pin();
  }
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(box_texts()[0], "error|Access Denied|Incorrect PIN. Access denied.");
  // No menu exists yet, so the refusal belongs to the main window.
  EXPECT_EQ(boxes[0].parent, ".");
  EXPECT_FALSE(agent->service_menu_state->service_menu_dialog);

  // The right PIN still works after three refusals: wrong entries do not lock the gate.
  const std::string first = open_menu();
  ASSERT_FALSE(first.empty());
  EXPECT_TRUE(interp->window_exists(first));
  // Automatic checks are off in this configuration: nothing was started.
  EXPECT_EQ(update_checks_started, 0);
}

TEST_F(ServiceMenuTest, OpeningTheMenuStartsTheAutomaticUpdateCheckWhoseBoxesBelongToIt) {
  std::string settings = kSettings;
  // 25 is the length of "auto_update_check = False", so exactly that setting is swapped and the
  // rest of the line structure stays as it is.
  settings.replace(settings.find("auto_update_check = False"), 25, "auto_update_check = True");
  start(settings);
  open_menu();
  EXPECT_EQ(update_checks_started, 1);
  // That check is still running (its worker never ran): the manual one says so over the menu.
  press("btn_check_updates");
  // Still 1: the manual request finds the automatic check running and only shows a box instead of
  // starting a second worker.
  EXPECT_EQ(update_checks_started, 1);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].parent, menu);
  EXPECT_EQ(boxes[0].message, agent->get_string("update_check_running"));
}

TEST_F(ServiceMenuTest, ShowsThreeGroupsOfButtonsCentredOverTheMainWindow) {
  start();
  open_menu();
  ASSERT_TRUE(agent->service_menu_state->service_menu);
  // Collects the keys in display order, so the comparisons below also fail when buttons are merely
  // rearranged.
  auto keys = [](const auto& group) {
    std::vector<std::string> keys;
    for (const auto& [key, button] : group) keys.push_back(key);
    return keys;
  };
  EXPECT_EQ(
      keys(agent->service_menu_state->service_menu->left_photobooth_buttons()),
      (std::vector<std::string>{"btn_delete_all_images", "btn_reset_print_counter", "btn_reset_session_counter"}));
  EXPECT_EQ(keys(agent->service_menu_state->service_menu->left_system_buttons()),
            (std::vector<std::string>{"btn_open_explorer", "btn_open_admin_backend", "btn_check_updates",
                                      "btn_open_osk", "btn_pc_reboot", "btn_pc_shutdown", "btn_exit_program"}));
  EXPECT_EQ(
      keys(agent->service_menu_state->service_menu->right_config_buttons()),
      (std::vector<std::string>{"menu_edit_config", "btn_change_logo", "btn_export_config", "btn_import_config"}));
  EXPECT_EQ(interp->call({"wm", "title", menu}), "Service Menu");
  // Index 5 is the shutdown button, as the key list above shows. It has to wear the danger colour,
  // with a darkened shade of it under the pointer.
  EXPECT_EQ(agent->service_menu_state->service_menu->left_system_buttons()[5].second.normal_bg(), agent->COLORS.danger);
  EXPECT_EQ(agent->service_menu_state->service_menu->left_system_buttons()[5].second.hover_bg(),
            app::StatusAgentApp::_darken_color(agent->COLORS.danger));
  // The menu holds the grab, so the main window takes no input while it is open.
  EXPECT_EQ(interp->call({"grab", "current"}), menu);

  // The private display is 1600 x 1200: the menu is 1200 x 980, centred over the 1280 x 800 main window and
  // kept on the screen.
  fakes::settle(*interp);
  EXPECT_EQ(interp->call_int({"winfo", "width", menu}), 1200);
  EXPECT_EQ(interp->call_int({"winfo", "height", menu}), 980);
  EXPECT_EQ(interp->call({"wm", "minsize", menu}), "640 420");
  const int root_x = interp->call_int({"winfo", "x", "."});
  // 640 is half the main window's width and 600 half the menu's; with the window at x = 0 the menu
  // sits at 40.
  EXPECT_EQ(interp->call_int({"winfo", "x", menu}), std::max(0, root_x + 640 - 600));
  // Centring alone would give 400 - 490 = -90, so the menu is moved down to the top edge.
  EXPECT_EQ(interp->call_int({"winfo", "y", menu}), 0);
  save_screenshot("service_menu.png");
}

TEST(ServiceMenuPlacement, CentresOverTheParentAndStaysOnTheScreen) {
  // The menu's placement: centred over the parent with the halves floored, then kept on the screen.
  auto place = [](widgets::Rect parent, widgets::Size menu, widgets::Size screen) {
    return widgets::kept_on_screen(
        widgets::dialog_position(widgets::Placement::ParentCentreFloored, parent, menu, screen), menu, screen);
  };
  using widgets::Position;
  // 1920/2 - 1200/2 = 360 and 1080/2 - 980/2 = 50; this menu fits, so nothing is moved.
  EXPECT_EQ(place({0, 0, 1920, 1080}, {1200, 980}, {1920, 1080}), (Position{360, 50}));
  // A parent at the right edge: moved left until the menu's right edge meets the screen's.
  EXPECT_EQ(place({1500, 100, 800, 600}, {1200, 720}, {1920, 1080}), (Position{720, 40}));
  // Larger than the screen, or over a parent partly off it: never negative.
  EXPECT_EQ(place({-400, -300, 300, 200}, {320, 360}, {300, 200}), (Position{0, 0}));
  // Odd sizes show the flooring of each half: 301/2 - 100/2 = 150 - 50 = 100 and 201/2 - 100/2 =
  // 100 - 50 = 50.
  EXPECT_EQ(place({0, 0, 301, 201}, {100, 100}, {1000, 1000}), (Position{100, 50}));
}

TEST_F(ServiceMenuTest, ALanguageSwitchRelabelsTheOpenMenuOnly) {
  start();
  open_menu();
  agent->switch_language("fr");
  EXPECT_EQ(interp->call({"wm", "title", menu}), agent->get_string("menu_service"));
  EXPECT_EQ(interp->call({agent->service_menu_state->service_menu->system_group_label(), "cget", "-text"}),
            agent->get_string("service_group_system"));
  EXPECT_EQ(agent->service_menu_state->service_menu->left_system_buttons()[2].second.text(),
            "\u2b06\u2009Check for Updates")
      << "French has no text of its own for the update button";
  // A real French text must differ from the English one; otherwise the fallback seen on the update
  // button could hide a menu that was not relabelled at all.
  EXPECT_NE(agent->service_menu_state->service_menu->left_photobooth_buttons()[0].second.text(),
            i18n::lookup_text("en", "btn_delete_all_images").text);

  // Closed with its close box: a later switch leaves it alone.
  interp->call({interp->call({"wm", "protocol", menu, "WM_DELETE_WINDOW"})});
  EXPECT_FALSE(interp->window_exists(menu));
  agent->switch_language("de");
  // The stored path outlives the window, so a set service_menu_dialog does not prove that a menu
  // is open; window_exists() does.
  EXPECT_EQ(agent->service_menu_state->service_menu_dialog, menu);
}

TEST_F(ServiceMenuTest, ExplorerAndAdminPortal) {
  start();
  open_menu();
  // The fake system does not pose as Windows yet, so the button only explains itself and starts
  // nothing. The box's text is German even though the language is set to en; only its title is
  // translated.
  press("btn_open_explorer");
  EXPECT_EQ(box_texts(), (std::vector<std::string>{"info|Error|Diese Funktion ist nur unter Windows verfügbar."}));
  EXPECT_TRUE(system->starts().empty());

  system->claim_windows();
  system->system_dir = "C:/Windows/System32";
  press("btn_open_explorer");
  ASSERT_EQ(system->starts().size(), 1u);
  // explorer.exe is expected in the folder above system_dir: C:/Windows/System32 leads to
  // C:/Windows. It runs detached, so it does not depend on the agent that started it.
  EXPECT_EQ(system->starts()[0].argv, (std::vector<std::string>{"C:/Windows/explorer.exe", "shell:MyComputerFolder"}));
  EXPECT_TRUE(system->starts()[0].options.detached);
  system->fail_next_start(platform::ProcessError::Kind::StartFailed);
  boxes.clear();
  press("btn_open_explorer");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_THAT(box_texts()[0], StartsWith("error|Error|Fehler beim Öffnen des Explorers: "));

  // An empty box means that the address is expected to open without any message; otherwise box is
  // the start of the one message shown.
  struct Case {
    std::string admin_url;
    std::string box;
  };
  // In turn: blanks alone count as not configured, a file: address is refused and never handed to
  // the system, and an https address opens with its outer blanks removed.
  for (const Case& c : std::vector<Case>{
           {"   ", "warning|Error|Admin Backend URL ist nicht konfiguriert."},
           {"file:///C:/Windows/System32/cmd.exe", "error|Error|Fehler beim Öffnen des Admin Backends: "},
           {" https://admin.example/portal ", ""},
       }) {
    SCOPED_TRACE(c.admin_url);
    // Changes the live settings only. The button reads the address when it is pressed, so the menu
    // need not be reopened for each case.
    agent->config.set("admin_backend_url", c.admin_url);
    boxes.clear();
    // The fake keeps the addresses of earlier cases, so each case compares with the count from
    // just before its own press.
    const std::size_t opened_before = system->opened_urls().size();
    press("btn_open_admin_backend");
    if (c.box.empty()) {
      EXPECT_TRUE(boxes.empty());
      ASSERT_EQ(system->opened_urls().size(), opened_before + 1);
      EXPECT_EQ(system->opened_urls().back(), "https://admin.example/portal");
    } else {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_THAT(box_texts()[0], StartsWith(c.box));
      // These messages belong to the main window, although the menu is open.
      EXPECT_EQ(boxes[0].parent, ".");
      EXPECT_EQ(system->opened_urls().size(), opened_before);
    }
  }
}

TEST_F(ServiceMenuTest, RebootAndShutdownAskThenSayThenRun) {
  start();
  system->claim_windows();
  system->system_dir = "C:/Windows/System32";
  open_menu();

  // The answer queue is empty, so the question gets "no" and nothing may run.
  press("btn_pc_reboot"); // answered No
  EXPECT_EQ(box_texts(),
            (std::vector<std::string>{"question|Confirm PC Reboot|Are you sure you want to reboot the PC?"}));
  EXPECT_TRUE(system->runs().empty());

  // The command runs only once the information box is closed.
  std::size_t runs_when_told = 99;
  // Takes over from answer_box(), so it has to record the boxes itself. It says yes to every
  // question and notes how many commands had run when the information box appeared.
  interp->set_message_box_hook([this, &runs_when_told](const tk::MessageBoxRequest& request) {
    boxes.push_back(request);
    if (request.icon == "info") runs_when_told = system->runs().size();
    return std::string(request.type == "yesno" ? "yes" : "ok");
  });
  // The restart is scripted to fail with exit status 1 and the shutdown to succeed, so one test
  // covers both endings. The arguments spell the path with a backslash before shutdown.exe,
  // exactly as the error message repeats it.
  system->script({"C:/Windows/System32\\shutdown.exe", "/r", "/t", "0"}, fakes::ScriptedRun::output("", 1));
  system->script({"C:/Windows/System32\\shutdown.exe", "/s", "/t", "0"}, fakes::ScriptedRun::output("", 0));
  boxes.clear();
  press("btn_pc_reboot");
  EXPECT_EQ(runs_when_told, 0u);
  // The announcement comes before the command, so a failed restart shows "initiated" first and
  // then the error with the full command and its exit status.
  EXPECT_EQ(box_texts(),
            (std::vector<std::string>{
                "question|Confirm PC Reboot|Are you sure you want to reboot the PC?",
                "info|Confirm PC Reboot|PC reboot initiated.",
                "error|Error|Fehler beim Neustart: Command '['C:/Windows/System32\\shutdown.exe', '/r', '/t', "
                "'0']' returned non-zero exit status 1",
            }));
  for (const auto& box : boxes) EXPECT_EQ(box.parent, menu);
  // Only the confirmed press ran a command; the one answered "no" left no trace.
  ASSERT_EQ(system->runs().size(), 1u);
  EXPECT_TRUE(system->runs()[0].options.hide_window);

  boxes.clear();
  press("btn_pc_shutdown");
  EXPECT_EQ(box_texts(),
            (std::vector<std::string>{"question|Confirm PC Shutdown|Are you sure you want to shut down the PC?",
                                      "info|Confirm PC Shutdown|PC shutdown initiated."}));
  ASSERT_EQ(system->runs().size(), 2u);
  // The switch tells the two commands apart: /s shuts down, /r restarts.
  EXPECT_EQ(system->runs()[1].argv[1], "/s");
  EXPECT_TRUE(interp->window_exists(menu)) << "the menu stays open";
}

TEST_F(ServiceMenuTest, DeletesThePhotosAndReportsTheCount) {
  start();
  const std::optional<fs::path> storage = agent->get_photobooth_storage_dir();
  ASSERT_TRUE(storage);
  // Three photos and two thumbnails. The thumbs folder lies inside gallery, so the expected total
  // of 5 also shows that its files are not counted twice.
  for (const char* photo :
       {"gallery/a.jpg", "gallery/b.jpg", "gallery/c.jpg", "gallery/thumbs/a.jpg", "gallery/thumbs/b.jpg"}) {
    fs::create_directories((*storage / photo).parent_path());
    std::ofstream(*storage / photo) << "jpeg";
  }
  open_menu();
  press("btn_delete_all_images"); // answered No
  EXPECT_TRUE(fs::exists(*storage / "gallery" / "a.jpg"));

  answers = {"yes"};
  boxes.clear();
  press("btn_delete_all_images");
  const std::string folder = storage->string();
  EXPECT_EQ(box_texts(), (std::vector<std::string>{"question|Confirm Delete Images|" +
                                                       agent->get_string("delete_images_confirm_msg", {folder}),
                                                   "info|Images Deleted|All images in folder '" + folder +
                                                       "' and its subfolders have been deleted. (5 files deleted)"}));
  EXPECT_EQ(boxes[1].parent, menu);
  EXPECT_FALSE(fs::exists(*storage / "gallery" / "a.jpg"));
  // This test never made the sessions folder, yet it has to be there after the deletion.
  EXPECT_TRUE(fs::is_directory(*storage / "sessions"));
}

TEST_F(ServiceMenuTest, AGalleryLinkedToAFolderElsewhereIsNotReportedAsDeleted) {
  start();
  const std::optional<fs::path> storage = agent->get_photobooth_storage_dir();
  ASSERT_TRUE(storage);
  temp.write("elsewhere/a.jpg", "jpeg");
  temp.write("elsewhere/b.jpg", "jpeg");
  temp.write("elsewhere/thumbs/a.jpg", "jpeg");
  fs::create_directories(*storage);
  // The link's target holds three files, one of them in its thumbs folder. The deletion leaves all
  // three alone, so the message reports 3 files left and 0 deleted instead of a success.
  fs::create_directory_symlink(dir / "elsewhere", *storage / "gallery");
  open_menu();
  answers = {"yes"};
  boxes.clear();
  press("btn_delete_all_images");
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(box_texts()[1], "warning|Images Deleted|Images in folder '" + storage->string() +
                                "' have been deleted, but 3 files could not be removed (in use or protected). "
                                "(0 files deleted)");
  EXPECT_TRUE(fs::exists(dir / "elsewhere" / "thumbs" / "a.jpg"));
}

TEST_F(ServiceMenuTest, WithoutAStorageFolderOnlyTheMainWindowIsTold) {
  start();
  // Has to come after start(), which sets this variable. With both variables gone and a home
  // folder that does not exist, the agent has nowhere left to find a storage folder.
  system->set_env("LOCALAPPDATA", std::nullopt);
  system->set_env("VELISTO_DATA_DIR", std::nullopt);
  system->home = dir / "no-home";
  if (agent->get_photobooth_storage_dir()) GTEST_SKIP() << "this system always has a storage folder";
  open_menu();
  press("btn_delete_all_images");
  // The warning is the only box: without a folder the operator is not asked to confirm anything.
  EXPECT_EQ(box_texts(), (std::vector<std::string>{"warning|Error|Image folder not found!"}));
  EXPECT_EQ(boxes[0].parent, ".");
}

TEST_F(ServiceMenuTest, ThePrintResetAsksForTheNewThresholdWithTheIntegerPrompt) {
  start();
  const std::optional<fs::path> counters = agent->get_photobooth_counters_path();
  ASSERT_TRUE(counters);
  fs::create_directories(counters->parent_path());
  // Counts other than 0, so the zeros checked below can only come from the resets.
  std::ofstream(*counters) << R"({"prints": 57, "sessions": 3})";
  open_menu();

  answers = {"yes"};
  bool screenshot_taken = false;
  // Registered before the button is pressed, because the prompt waits for its answer inside
  // press(), which does not return until the prompt is closed.
  fakes::when_dialog_opens(*interp, menu + ".int_prompt", [&](const std::string& prompt) {
    EXPECT_EQ(interp->call({"wm", "title", prompt}), "Reset Material Counter");
    EXPECT_EQ(interp->call({prompt + ".entry", "get"}), "0");
    if (!screenshot_taken) save_screenshot("integer_prompt.png");
    screenshot_taken = true;
    // A word is refused and the prompt stays; then 7 is taken.
    interp->call({prompt + ".entry", "delete", 0, "end"});
    interp->call({prompt + ".entry", "insert", 0, "seven"});
    fakes::tap(*interp, prompt + ".buttons.ok");
    // A refused entry leaves the prompt open, so the operator can correct it; the warning it
    // raises is the second of the three boxes counted below.
    EXPECT_TRUE(interp->window_exists(prompt));
    interp->call({prompt + ".entry", "delete", 0, "end"});
    // The blanks around the number are accepted and dropped: the stored threshold is "7".
    interp->call({prompt + ".entry", "insert", 0, " 7 "});
    fakes::tap(*interp, prompt + ".buttons.ok");
  });
  boxes.clear();
  press("btn_reset_print_counter");
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(box_texts()[1], "warning|Reset Material Counter|Please enter a whole number of at least 0.");
  EXPECT_EQ(box_texts()[2], "info|Confirm Reset Counter|Print counter successfully reset.\n" +
                                agent->get_string("material_counter_reset_success", {7}));
  EXPECT_EQ(agent->config.get("material_warning_threshold", ""), "7");
  EXPECT_THAT(fakes::file_bytes(*counters), HasSubstr("\"prints\": 0"));

  // Cancel at the prompt: the counter is reset all the same, the threshold stays.
  answers = {"yes"};
  fakes::when_dialog_opens(*interp, menu + ".int_prompt",
                           [&](const std::string& prompt) { fakes::tap(*interp, prompt + ".buttons.cancel"); });
  boxes.clear();
  press("btn_reset_print_counter");
  // One box fewer than before: the question and the result, with no warning about the entry.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(box_texts()[1], "info|Confirm Reset Counter|Print counter successfully reset.\n" +
                                agent->get_string("material_counter_not_changed"));
  EXPECT_EQ(agent->config.get("material_warning_threshold", ""), "7");

  answers = {"yes"};
  boxes.clear();
  press("btn_reset_session_counter");
  EXPECT_EQ(box_texts().back(), "info|Confirm Session Counter Reset|Session counter successfully reset.");
  EXPECT_THAT(fakes::file_bytes(*counters), HasSubstr("\"sessions\": 0"));
}

TEST_F(ServiceMenuTest, LogoChangeReportsEachOutcome) {
  start();
  open_menu();
  // Nothing is queued in picked, so the picker counts as cancelled: the request is recorded, but
  // no box appears.
  press("btn_change_logo"); // cancelled picker
  ASSERT_EQ(pickers.size(), 1u);
  EXPECT_EQ(pickers[0].title, "Select New Logo");
  EXPECT_EQ(pickers[0].filetypes.size(), 5u);
  EXPECT_EQ(pickers[0].filetypes[0].patterns, "*.png *.jpg *.jpeg *.bmp *.gif *.webp");
  EXPECT_TRUE(boxes.empty());

  // One path for each of the next two presses: a text file that only has the name of an image,
  // then a real logo. The two boxes must come in the same order.
  picked = {temp.write("not-an-image.png", "plain text").string(), std::string(QUORVEL_DATA_DIR) + "/Logo.png"};
  press("btn_change_logo");
  press("btn_change_logo");
  EXPECT_EQ(box_texts(), (std::vector<std::string>{"error|Error|The selected file is not a valid image.",
                                                   "info|Logo Updated|The logo has been updated successfully."}));
  // The agent now shows its own stored copy, not the file the operator picked.
  EXPECT_EQ(agent->logo.logo_path, agent->logo.logo_storage_path);
}

TEST(IntegerPrompt, TakesWholeNumbersOfAtLeastTheMinimum) {
  // Outer blanks and a single sign are allowed, while fractions, trailing words and a double sign
  // are refused. -0 counts as 0 and so meets the minimum; the row of nines does not fit a long
  // long and gives no value instead of a wrapped one.
  const std::vector<std::pair<std::string, std::optional<long long>>> cases{{"0", 0},
                                                                            {" 12 ", 12},
                                                                            {"+5", 5},
                                                                            {"-0", 0},
                                                                            {"-1", std::nullopt},
                                                                            {"1.5", std::nullopt},
                                                                            {"", std::nullopt},
                                                                            {"+-3", std::nullopt},
                                                                            {"7 prints", std::nullopt},
                                                                            {"99999999999999999999", std::nullopt}};
  for (const auto& [text, expected] : cases) EXPECT_EQ(service::parse_prompt_integer(text, 0), expected) << text;
  // The lower bound is the second argument, not a fixed 0: -5 passes because it is above -10.
  EXPECT_EQ(service::parse_prompt_integer("-5", -10), -5);
}

// --- Configuration archive ---------------------------------------------------------------------------

class ConfigArchiveTest : public ServiceMenuTest {
protected:
  const std::string logo_bytes = fakes::file_bytes(std::string(QUORVEL_DATA_DIR) + "/Logo.png");

  // Exports through the menu to the given path and returns the last box shown, or an empty string
  // when there was none. The boxes are cleared first, so the result belongs to this export.
  std::string export_to(const fs::path& archive) {
    picked = {archive.string()};
    boxes.clear();
    press("btn_export_config");
    return box_texts().empty() ? "" : box_texts().back();
  }
};

TEST_F(ConfigArchiveTest, ExportThenImportBringsTheConfigurationAndLogoBack) {
  start();
  open_menu();
  // Taken before the export, so the file can be compared byte for byte after the import.
  const std::string exported_config = fakes::file_bytes(ini);
  EXPECT_EQ(export_to(dir / "booth.zip"),
            "info|Export Configuration|Configuration saved to:\n" + (dir / "booth.zip").string());
  ASSERT_EQ(pickers.size(), 1u);
  EXPECT_EQ(pickers[0].kind, service::FilePickerRequest::Kind::Save);
  EXPECT_EQ(pickers[0].default_extension, ".zip");
  EXPECT_EQ(pickers[0].initial_dir, dir.string());
  std::vector<std::string> names;
  for (const auto& entry : fakes::read_zip(dir / "booth.zip")) names.push_back(entry.name);
  EXPECT_EQ(names, (std::vector<std::string>{"agent_config.ini", "Logo.png"}));

  // Changed since, then imported back.
  agent->config_file.write_settings({{"service_pin", "9999"}, {"contact_phone", "+49 1"}}, agent->config);
  std::ofstream(agent->logo.logo_storage_path, std::ios::binary) << "another logo";
  picked = {(dir / "booth.zip").string()};
  answers = {"yes"};
  boxes.clear();
  press("btn_import_config");
  EXPECT_EQ(box_texts(),
            (std::vector<std::string>{
                "question|Import Configuration|Overwrite current configuration and replace logo if present?",
                // The reload's own warning comes first: this configuration names no server.
                "warning|Initial Configuration|Configuration incomplete. Please edit configuration in "
                "Service Menu.",
                "info|Import Configuration|Configuration imported. Please review the settings."}));
  // Equal to the last byte: reloading the imported file did not rewrite it.
  EXPECT_EQ(fakes::file_bytes(ini), exported_config);
  EXPECT_EQ(agent->config.get("service_pin", ""), "1234");
  // The fallback is "none", so an empty result means that the key is present without a value, not
  // that it is missing.
  EXPECT_EQ(agent->config.get("contact_phone", "none"), "");
  EXPECT_EQ(fakes::file_bytes(agent->logo.logo_storage_path), logo_bytes);
  EXPECT_EQ(agent->logo.logo_path, agent->logo.logo_storage_path);
}

TEST_F(ConfigArchiveTest, ExportWithoutAConfigurationFileWarnsAfterThePicker) {
  start();
  open_menu();
  // Removed while the menu is open, so the export finds out only when it runs. The picker is still
  // shown once, and no archive is left behind.
  fs::remove(ini);
  EXPECT_EQ(export_to(dir / "booth.zip"), "warning|Export Configuration|Configuration file not found.");
  EXPECT_EQ(pickers.size(), 1u);
  // With no configuration file to start from, the picker opens in the home folder; the export
  // above started in the file's own folder.
  EXPECT_EQ(pickers[0].initial_dir, system->home.string());
  EXPECT_FALSE(fs::exists(dir / "booth.zip"));
}

TEST_F(ConfigArchiveTest, HostileArchivesChangeNothing) {
  start();
  open_menu();
  const std::string config_before = fakes::file_bytes(ini);
  const std::string logo_before = fakes::file_bytes(agent->logo.logo_storage_path);
  const auto live_before = agent->config.entries();
  const std::string good = "[settings]\nservice_pin = 5555\n";
  // Just under the limit in compact lines, which the load's " = " would make larger than it reads back.
  std::string outgrowing = "[settings]\nservice_pin=5555\n";
  for (int i = 0; outgrowing.size() < base::MAX_INI_FILE_BYTES - 16; ++i)
    outgrowing += "k" + std::to_string(i) + "=v\n";
  // A PNG's signature and header over pixel data that does not decode.
  std::string damaged_logo = fakes::fixture_bytes("logo/logo_80x20.png");
  for (std::size_t i = 41; i < 80; ++i) damaged_logo[i] = static_cast<char>(damaged_logo[i] ^ 0x5A);
  struct Case {
    std::string name;
    std::vector<fakes::ZipMember> members;
    std::string box;
  };
  const std::vector<Case> cases{
      {"traversal only",
       {{"../agent_config.ini", good}, {"/etc/agent_config.ini", good}},
       "error|Import Configuration|Archive is invalid or incomplete (agent_config.ini missing)."},
      {"in a folder",
       {{"cfg/agent_config.ini", good}},
       "error|Import Configuration|Archive is invalid or incomplete (agent_config.ini missing)."},
      {"not ini",
       {{"agent_config.ini", "this is no ini file\n"}, {"Logo.png", "x"}},
       "error|Import Configuration|Error importing configuration: agent_config.ini: "},
      {"not utf-8",
       {{"agent_config.ini", "[settings]\nname = caf\xe9\n"}},
       "error|Import Configuration|Error importing configuration: agent_config.ini: "},
      {"outgrowing the file",
       {{"agent_config.ini", outgrowing}, {"Logo.png", fakes::fixture_bytes("logo/logo_80x20.png")}},
       "error|Import Configuration|Error importing configuration: agent_config.ini would take "},
      {"damaged logo",
       {{"agent_config.ini", good}, {"Logo.png", damaged_logo}},
       "error|Import Configuration|Error importing configuration: the image cannot be shown: "},
      {"bomb",
       {{"agent_config.ini", good}, {"Logo.png", std::string(21u << 20, '\0')}},
       "error|Import Configuration|Error importing configuration: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path archive = dir / (c.name + ".zip");
    ASSERT_TRUE(fakes::write_zip(archive, c.members));
    picked = {archive.string()};
    answers = {"yes"};
    boxes.clear();
    press("btn_import_config");
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_THAT(box_texts()[1], StartsWith(c.box));
    EXPECT_EQ(boxes[1].parent, menu);
    EXPECT_EQ(fakes::file_bytes(ini), config_before);
    EXPECT_EQ(fakes::file_bytes(agent->logo.logo_storage_path), logo_before);
    EXPECT_EQ(agent->config.entries(), live_before);
  }
  EXPECT_FALSE(fs::exists(dir.parent_path() / "agent_config.ini"));
  EXPECT_FALSE(fs::exists("/etc/agent_config.ini") && fakes::file_bytes("/etc/agent_config.ini") == good);

  // A file that is no archive; and a question answered No reads nothing.
  picked = {temp.write("plain.zip", "PK but not really").string()};
  answers = {"yes"};
  boxes.clear();
  press("btn_import_config");
  EXPECT_THAT(box_texts().back(), StartsWith("error|Import Configuration|Error importing configuration: "));
  picked = {(dir / "traversal only.zip").string()};
  boxes.clear();
  press("btn_import_config");
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(fakes::file_bytes(ini), config_before);
}

TEST_F(ConfigArchiveTest, AnArchiveWithCrLineEndsBringsItsSettingsAndAResetDuringTheLoadsBoxStays) {
  start();
  open_menu();
  // CR alone ends every line; a server without a key makes the load warn.
  ASSERT_TRUE(
      fakes::write_zip(dir / "cr.zip", {{"agent_config.ini",
                                         "[settings]\rserver_mode = custom\rserver_url = https://status.example/r"
                                         "\rapi_key = \rservice_pin = 5555\rcontact_phone = +49 2\r"}}));
  picked = {(dir / "cr.zip").string()};
  boxes.clear();
  // Says yes to the question and, while the load's warning is open, writes a setting just as a
  // reset from elsewhere would.
  interp->set_message_box_hook([this](const tk::MessageBoxRequest& request) {
    boxes.push_back(request);
    if (request.type == "yesno") return std::string("yes");
    // A remote counter reset lands while the load's warning is open.
    if (request.icon == "warning") {
      // Written after the import has begun but before it is done. The import must not put its
      // earlier state back over this value, neither in the live settings nor in the file.
      agent->config_file.write_settings({{"last_reset_eventlog_print_count", "77"}}, agent->config);
    }
    return std::string("ok");
  });
  press("btn_import_config");
  EXPECT_EQ(box_texts(),
            (std::vector<std::string>{
                "question|Import Configuration|Overwrite current configuration and replace logo if present?",
                "warning|Initial Configuration|Configuration incomplete. Please edit configuration in "
                "Service Menu.",
                "info|Import Configuration|Configuration imported. Please review the settings."}));
  EXPECT_EQ(agent->config.get("service_pin", ""), "5555");
  EXPECT_EQ(agent->config.get("server_url", ""), "https://status.example/r");
  EXPECT_EQ(agent->config.get("contact_phone", ""), "+49 2");
  EXPECT_EQ(agent->config.get("last_reset_eventlog_print_count", ""), "77");
  // Reads the file again from disk: the imported PIN and the reset must both be stored there, not
  // just held in memory.
  const auto stored = *base::read_ini_file(ini).find("settings");
  EXPECT_EQ(stored.get("service_pin"), "5555");
  EXPECT_EQ(stored.get("last_reset_eventlog_print_count"), "77");
}

TEST_F(ConfigArchiveTest, AnArchiveWithoutALogoKeepsTheCurrentOne) {
  start();
  open_menu();
  const fs::path previous_logo_path = agent->logo.logo_path;
  const std::string logo_before = fakes::file_bytes(agent->logo.logo_storage_path);
  // The member's name is written in mixed case and still has to be found, so the lookup ignores
  // case.
  ASSERT_TRUE(fakes::write_zip(dir / "config-only.zip", {{"Agent_Config.INI", "[settings]\nservice_pin = 5555\n"}}));
  picked = {(dir / "config-only.zip").string()};
  answers = {"yes"};
  press("btn_import_config");
  EXPECT_EQ(box_texts().back(), "info|Import Configuration|Configuration imported. Please review the settings.");
  EXPECT_EQ(agent->config.get("service_pin", ""), "5555");
  // The load completed the file with its defaults.
  EXPECT_TRUE(agent->config.contains("report_interval_seconds"));
  // Neither the path in use nor the stored bytes may change: an archive without a logo means keep
  // it, not remove it.
  EXPECT_EQ(agent->logo.logo_path, previous_logo_path);
  EXPECT_EQ(fakes::file_bytes(agent->logo.logo_storage_path), logo_before);
}

} // namespace
