// The settings dialog on the real application: keys typed into its entries, its switches and radio buttons
// clicked, the PIN pad answered, and what lands in the configuration file and the live settings.
#include "app/status_agent_app.h"

#include "base/ini.h"
#include "fakes/fake_system.h"
#include "fakes/temp_folder.h"
#include "fakes/test_agent.h"
#include "fakes/tk_dialogs.h"
#include "fakes/tk_events.h"
#include "service/gui/service_menu_dialog.h"
#include "service/gui/settings_dialog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::StartsWith;

namespace {

// The keysym of a character that the tests type.
std::string keysym_of(char c) {
  // Letters and digits are their own keysyms and fall through to the last line, so '7' gives "7"
  // while '%' gives "percent". Punctuation that a new test types needs an entry here, because Tk
  // does not accept the bare character as its keysym.
  static const std::map<char, std::string> named{
      {' ', "space"}, {'.', "period"},     {'/', "slash"},    {':', "colon"},       {'-', "minus"},
      {'+', "plus"},  {'@', "at"},         {'%', "percent"},  {'[', "bracketleft"}, {']', "bracketright"},
      {'=', "equal"}, {'_', "underscore"}, {'?', "question"}, {'&', "ampersand"},   {'\\', "backslash"}};
  auto it = named.find(c);
  return it != named.end() ? it->second : std::string(1, c);
}

// Shared setup for the dialog tests. A test calls start, then drives the dialog inside
// with_dialog, and afterwards compares the file (saved, ini_text) with the live settings
// (agent->config). Message boxes collect in boxes and file picker requests in pickers, so neither
// waits for a person.
class SettingsDialogTest : public fakes::AgentTest {
protected:
  fakes::FakeSystem* system = new fakes::FakeSystem;
  std::vector<service::FilePickerRequest> pickers;
  // What the picker hook returns next; nullopt plays an operator who cancels.
  std::optional<std::string> picker_answer;

  // A complete configuration in custom mode without a server URL, so that no reporting loop starts.
  void start(const std::string& extra = {}) {
    // The host name and the file have to be in place before build_agent starts the agent on them.
    // The text in extra lands at the end of the [settings] section, so it must consist of whole
    // "key = value" lines.
    system->host = "BOOTH-01";
    std::ofstream(ini)
        << "[settings]\nlanguage = en\nserver_mode = custom\nserver_url = \napi_key = key-1\n"
           "admin_backend_url = https://admin.example.net/\nhardware_code = VLX-0A1B-2C3D-4E5F-6071\n"
           "photobooth_path = C:\\Velisto\\Velisto.exe\n"
           "remote_support_path = C:\\TeamViewer\\TeamViewer.exe\ncontact_phone = +49 30 1\n"
           "contact_whatsapp = +49 170 1\ncontact_email = help@example.net\n"
           "upload_test_url = https://speed.example.net/up\nreport_interval_seconds = 30\n"
           "material_warning_threshold = 0\nservice_pin = 1234\nphotobooth_backend_url = http://127.0.0.1:8000\n"
        << extra;
    // Keeps the start's console output out of the test log. The capture has to be ended below,
    // since GoogleTest allows one stdout capture at a time.
    testing::internal::CaptureStdout();
    build_agent(*system);
    interp->call({"wm", "geometry", ".", "1280x800+0+0"});
    fakes::settle(*interp);
    testing::internal::GetCapturedStdout();
    boxes.clear(); // the start's own warning about the missing server URL
    // Set after build_agent, because the hook lives in the agent's own state. Its answer is read
    // when the picker is asked for, so a test can change picker_answer between two clicks.
    agent->service_menu_state->file_picker_hook = [this](const service::FilePickerRequest& request) {
      pickers.push_back(request);
      return picker_answer;
    };
  }

  /// Opens the settings dialog, runs `fn` inside it once it is shown, and returns when it has closed;
  /// `fn` must close it (or the test closes it with cancel afterwards).
  void with_dialog(std::function<void(const std::string& dialog)> fn) {
    // Registered before edit_config, because that call comes back only once the dialog has closed;
    // anything placed after it would run too late to touch the widgets.
    fakes::when_dialog_opens(*interp, ".config_dialog", [this, fn](const std::string& dialog) {
      fn(dialog);
      // A failed ASSERT inside fn leaves just fn, not the test. This cancel then still closes the
      // dialog, so edit_config returns instead of waiting forever. After a successful save the
      // window is already gone and nothing is tapped.
      if (interp->window_exists(dialog)) fakes::tap(*interp, dialog + ".buttons.cancel");
    });
    agent->edit_config();
  }

  std::string form(const std::string& dialog) { return dialog + ".body.scroll.canvas.content"; }

  /// Scrolls the form to its end, where the PIN row and the switches are, as the operator would first.
  void scroll_to_end(const std::string& dialog) {
    interp->call({dialog + ".body.scroll.canvas", "yview", "moveto", 1});
    fakes::settle(*interp);
  }

  /// Types `text` key by key into `widget`, after clearing it when asked.
  void type_into(const std::string& widget, const std::string& text, bool clear = true) {
    // Tk hands key events to the window that has the focus, so without this the characters could
    // end up in another entry.
    fakes::take_focus(*interp, widget);
    if (clear) interp->call({widget, "delete", 0, "end"});
    for (char c : text) interp->call({"event", "generate", widget, "<KeyPress>", "-keysym", keysym_of(c)});
    fakes::settle(*interp);
  }

  /// A press and release of the first mouse button in the middle of a check or radio button.
  void click(const std::string& widget) {
    // Lets pending layout finish first; a widget that is not laid out yet reports a width and
    // height of 1, and the click would miss its middle.
    fakes::settle(*interp);
    const int x = interp->call_int({"winfo", "width", widget}) / 2;
    const int y = interp->call_int({"winfo", "height", widget}) / 2;
    // Enter precedes the press, as with a real pointer, because Tk's button bindings use it to
    // track which widget the pointer is over.
    interp->call({"event", "generate", widget, "<Enter>", "-x", x, "-y", y});
    interp->call({"event", "generate", widget, "<ButtonPress-1>", "-x", x, "-y", y});
    interp->call({"event", "generate", widget, "<ButtonRelease-1>", "-x", x, "-y", y});
    fakes::settle(*interp);
  }

  /// Clears the PIN pad that opens next over the dialog (it starts with the held PIN), types `digits` and
  /// confirms them.
  void answer_next_pin_pad(const std::string& dialog, const std::string& digits) {
    fakes::answer_next_pin_pad(*interp, digits, dialog + ".pinpad");
  }

  // Tk's "grid info" returns an empty string for a widget the grid does not manage, so a row taken
  // out of the form counts as hidden although its widgets still exist.
  bool gridded(const std::string& widget) { return !interp->call({"grid", "info", widget}).empty(); }
  std::string text_of(const std::string& widget) { return interp->call({widget, "get"}); }
  std::string ini_text() { return fakes::file_bytes(ini); }
  // Parses the file again on each call, so it shows what is on disk at that moment and not what
  // agent->config holds. A key the file lacks gives nullopt.
  std::optional<std::string> saved(const std::string& key) {
    return base::read_ini_file(ini).ensure("settings").get(key);
  }
};

TEST_F(SettingsDialogTest, OpensInPortalModeAndSwapsTheServerRowsKeepingWhatWasTyped) {
  start();
  // No stored mode and no server fields: the portal.
  agent->config.replace({});
  const base::IniDocument document = base::read_ini_file(ini);
  for (const auto& [key, value] : document.find("settings")->entries()) {
    // Leaving out these two keys is what makes the dialog open in portal mode. The empty
    // server_url is copied along, so an empty value does not count as a server field.
    if (key != "server_mode" && key != "api_key") agent->config.set(key, value);
  }
  const std::string before = ini_text();
  with_dialog([&](const std::string& dialog) {
    const std::string f = form(dialog);
    EXPECT_EQ(interp->call({"winfo", "width", dialog}), "950");
    EXPECT_EQ(interp->call({"winfo", "height", dialog}), "720");
    EXPECT_EQ(interp->call({"wm", "title", dialog}), "Agent Configuration");
    // The dialog holds the grab, so the windows behind it get no clicks while it is open.
    EXPECT_EQ(interp->call({"grab", "current"}), dialog);

    // The inner call asks the radio button for the name of its Tk variable; the outer "set" with a
    // single argument reads that variable's value.
    EXPECT_EQ(interp->call({"set", interp->call({f + ".mode.velisto", "cget", "-variable"})}), "velisto");
    for (const char* w : {"hardware_code_label", "hardware_code_frame", "hardware_code_hint"}) {
      EXPECT_TRUE(gridded(f + "." + w)) << w;
    }
    for (const char* w : {"label_server_url", "entry_server_url", "entry_api_key", "entry_admin_backend_url"}) {
      EXPECT_FALSE(gridded(f + "." + w)) << w;
    }
    EXPECT_EQ(text_of(f + ".hardware_code_frame.entry"), agent->get_hardware_fingerprint());
    EXPECT_EQ(interp->call({f + ".hardware_code_frame.entry", "cget", "-state"}), "readonly");
    EXPECT_EQ(interp->call({f + ".label_upload_test_url", "cget", "-text"}), "Upload Test URL:");
    // Eight stars for the four-digit PIN 1234: the display does not give away the PIN's length.
    EXPECT_EQ(interp->call({f + ".service_pin_display", "cget", "-text"}), "********");
    save_screenshot("settings_dialog_portal_mode.png");

    click(f + ".mode.custom");
    EXPECT_FALSE(gridded(f + ".hardware_code_frame"));
    EXPECT_TRUE(gridded(f + ".entry_server_url"));
    EXPECT_EQ(interp->call({f + ".entry_api_key", "cget", "-show"}), "*");
    EXPECT_EQ(interp->call({f + ".entry_photobooth_admin_pin", "cget", "-show"}), "*");
    type_into(f + ".entry_server_url", "https://status.example.net/r.php");
    save_screenshot("settings_dialog_custom_mode.png");

    // Going to portal mode and back takes the row out of the grid and puts it in again. The typed
    // address has to survive although it was never saved.
    click(f + ".mode.velisto");
    EXPECT_FALSE(gridded(f + ".entry_server_url"));
    click(f + ".mode.custom");
    EXPECT_EQ(text_of(f + ".entry_server_url"), "https://status.example.net/r.php");
    // The blank after the 3 keeps "-row 30" and the like from matching.
    EXPECT_THAT(interp->call({"grid", "info", f + ".entry_server_url"}), HasSubstr("-row 3 "));
  });
  // Cancel writes nothing.
  EXPECT_FALSE(interp->window_exists(".config_dialog"));
  EXPECT_EQ(ini_text(), before);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(SettingsDialogTest, SaveWritesWhatWasTypedKeepsTheOtherKeysAndSwapsTheLiveSettings) {
  // Two keys with a purpose: photobooth_image_folder is expected to disappear with the save, and
  // start_fullscreen starts as false so that one click turns it on.
  start("photobooth_image_folder = C:\\old\nstart_fullscreen = false\n");
  with_dialog([&](const std::string& dialog) {
    const std::string f = form(dialog);
    // Written behind the dialog's back: the save keeps what the file holds at that moment.
    base::IniDocument document = base::read_ini_file(ini);
    document.ensure("settings").set("language", "de");
    std::ofstream(ini, std::ios::binary) << document.serialize("\n");

    type_into(f + ".entry_server_url", "https://status.example.net/r.php");
    // The outer blanks are there to be stripped: the save is expected to store "key-2".
    type_into(f + ".entry_api_key", "  key-2 ");
    // Brackets, an equals sign and a percent sign mean something in some INI dialects; the value
    // must come back from the file exactly as typed.
    type_into(f + ".entry_contact_email", "[help]=50%@example.net");
    // Accepted as a positive whole number, but stored as typed: the file gets "+45", not "45".
    type_into(f + ".entry_report_interval_seconds", "+45");
    type_into(f + ".entry_material_warning_threshold", "250");
    click(f + ".switch_start_fullscreen");
    // The start file does not hold this key. One click ends in False, so an unset switch starts
    // turned on.
    click(f + ".switch_auto_update_check");
    scroll_to_end(dialog);
    // Arranged before the tap, because it answers the next pad that opens. The leading zeros of
    // "0007" show that the PIN is kept as text and not as a number.
    answer_next_pin_pad(dialog, "0007");
    fakes::tap(*interp, f + ".service_pin_change");
    EXPECT_EQ(interp->call({f + ".service_pin_display", "cget", "-text"}), "********");
    EXPECT_EQ(saved("service_pin"), "1234"); // nothing before the save
    save_screenshot("settings_dialog_form_end.png");

    fakes::tap(*interp, dialog + ".buttons.save");
  });
  EXPECT_FALSE(interp->window_exists(".config_dialog"));
  // Stops the test here if there is no box, since the lines below index boxes[0].
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].icon, "info");
  EXPECT_EQ(boxes[0].title, "Saved");
  EXPECT_EQ(boxes[0].message, "Configuration saved. Some changes require a restart.");
  EXPECT_EQ(boxes[0].parent, ".config_dialog");

  // Typed values stand beside keys nobody touched. auto_lower_quorvel was neither in the start
  // file nor clicked and is saved as True. The language "de" came from the change on disk, and the
  // loop expects it in the live settings too, so these must follow the saved file and not just the
  // form.
  const std::map<std::string, std::string> expected{{"server_url", "https://status.example.net/r.php"},
                                                    {"api_key", "key-2"},
                                                    {"contact_email", "[help]=50%@example.net"},
                                                    {"report_interval_seconds", "+45"},
                                                    {"material_warning_threshold", "250"},
                                                    {"service_pin", "0007"},
                                                    {"server_mode", "custom"},
                                                    {"start_fullscreen", "True"},
                                                    {"auto_update_check", "False"},
                                                    {"auto_lower_quorvel", "True"},
                                                    {"language", "de"},
                                                    {"hardware_code", "VLX-0A1B-2C3D-4E5F-6071"},
                                                    {"photobooth_backend_url", "http://127.0.0.1:8000"},
                                                    {"last_reset_eventlog_print_count", "0"}};
  for (const auto& [key, value] : expected) {
    EXPECT_EQ(saved(key), value) << key;
    EXPECT_EQ(agent->config.get(key), value) << key;
  }
  // The exception to keeping other keys: this one is removed from the file and from the live
  // settings alike.
  EXPECT_EQ(saved("photobooth_image_folder"), std::nullopt);
  EXPECT_FALSE(agent->config.contains("photobooth_image_folder"));
  // The consumables row shows the new threshold at once.
  EXPECT_THAT(interp->call({agent->main_window->find_label("label_material_info")->value_label, "cget", "-text"}),
              HasSubstr("250"));
}

TEST_F(SettingsDialogTest, BadInputGetsItsBoxAndChangesNothing) {
  start();
  struct Case {
    std::string entry;
    std::string typed;
    std::string message;
  };
  // A field of blanks gets the "empty" message even where a number is expected, so emptiness is
  // checked before the number. For the warning threshold -1 is refused, while 0 is allowed and
  // turns the warning off.
  const Case cases[] = {
      {"entry_report_interval_seconds", "abc", "Report Interval (Seconds): muss eine positive ganze Zahl sein."},
      {"entry_report_interval_seconds", "   ", "Feld 'Report Interval (Seconds):' darf nicht leer sein."},
      {"entry_material_warning_threshold", "-1",
       "Prints until material warning: muss eine nicht-negative ganze Zahl sein (0 für deaktiviert)."},
      {"entry_api_key", " ", "Feld 'API Key:' darf nicht leer sein."},
      {"entry_upload_test_url", "", "Feld 'upload_test_url' darf nicht leer sein."},
  };
  const std::string before = ini_text();
  const auto live_before = agent->config.entries();
  with_dialog([&](const std::string& dialog) {
    const std::string f = form(dialog);
    // The start file leaves this address empty in custom mode. Filling it in leaves the case's own
    // entry as the one at fault.
    type_into(f + ".entry_server_url", "https://status.example.net/r.php");
    for (const Case& c : cases) {
      const std::string kept = text_of(f + "." + c.entry);
      type_into(f + "." + c.entry, c.typed);
      // Without this the box of the previous case would still be counted, and the size check below
      // would fail from the second case on.
      boxes.clear();
      fakes::tap(*interp, dialog + ".buttons.save");
      ASSERT_EQ(boxes.size(), 1u) << c.entry << " " << c.typed;
      EXPECT_EQ(boxes[0].icon, "error");
      EXPECT_EQ(boxes[0].title, "Error");
      EXPECT_EQ(boxes[0].message, c.message);
      EXPECT_EQ(boxes[0].parent, dialog);
      EXPECT_TRUE(interp->window_exists(dialog));
      EXPECT_EQ(text_of(f + "." + c.entry), c.typed); // the operator's text stays, blanks included
      // Puts the valid text back, so that the next case again has a single bad entry.
      type_into(f + "." + c.entry, kept);
    }

    // A PIN of three digits is refused and the held one stays.
    boxes.clear();
    scroll_to_end(dialog);
    // Three digits are one short of the minimum of four. The box comes right after the pad, before
    // any save.
    answer_next_pin_pad(dialog, "123");
    fakes::tap(*interp, f + ".service_pin_change");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].message, "PIN must be at least 4 digits long.");
  });
  EXPECT_EQ(ini_text(), before);
  // Compares all live entries, so a refused save that had already changed just one of them would
  // show here.
  EXPECT_EQ(agent->config.entries(), live_before);
}

TEST_F(SettingsDialogTest, AFailedReadOrWriteShowsTheErrorAndKeepsTheFileAndTheLiveSettings) {
  start();
  const auto live_before = agent->config.entries();
  with_dialog([&](const std::string& dialog) {
    const std::string f = form(dialog);
    type_into(f + ".entry_server_url", "https://status.example.net/r.php");

    // A file that is no INI document is neither overwritten nor taken for an empty one.
    const std::string broken = "[settings]\nthis line is no setting\n";
    // Replaces the file while the dialog is open. The save merges into what is on disk, so it has
    // to read this text first, and the second line has no "=" to make it a setting.
    std::ofstream(ini, std::ios::binary) << broken;
    fakes::tap(*interp, dialog + ".buttons.save");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, "error");
    EXPECT_THAT(boxes[0].message, StartsWith("Error saving configuration: "));
    // Compared byte by byte: the failed save must leave even an unreadable file as it was.
    EXPECT_EQ(fakes::file_bytes(ini), broken);

    // The configuration folder is gone: the write fails.
    boxes.clear();
    // The configuration file lies in this folder, so it disappears too. The save must not create
    // it anew, which the check on ini below confirms.
    fs::remove_all(dir);
    fakes::tap(*interp, dialog + ".buttons.save");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_THAT(boxes[0].message, StartsWith("Error saving configuration: "));
    EXPECT_TRUE(interp->window_exists(dialog));
    EXPECT_FALSE(fs::exists(ini));
  });
  // Both saves failed, so the live settings must not have taken over the typed server URL; they
  // may change only after the file has been written.
  EXPECT_EQ(agent->config.entries(), live_before);
}

TEST_F(SettingsDialogTest, BrowseReplacesThePathOnlyWhenAFileWasChosen) {
  start();
  with_dialog([&](const std::string& dialog) {
    const std::string f = form(dialog);
    // The picker is expected to start in the folder of the path now in the entry, here dir, and
    // not in that of the path loaded from the configuration.
    type_into(f + ".row_photobooth_path.entry", (dir / "Velisto.exe").string());
    picker_answer = std::nullopt;
    fakes::tap(*interp, f + ".row_photobooth_path.browse");
    ASSERT_EQ(pickers.size(), 1u);
    EXPECT_EQ(pickers[0].title, "Select Photobooth Software Path:");
    EXPECT_EQ(pickers[0].parent, dialog);
    EXPECT_EQ(pickers[0].initial_dir, dir.string());
    EXPECT_EQ(pickers[0].filetypes,
              (std::vector<service::FileType>{{"Python/Executables", "*.exe *.py *.pyw"}, {"All files", "*.*"}}));
    // A cancelled picker leaves the entry alone instead of emptying it.
    EXPECT_EQ(text_of(f + ".row_photobooth_path.entry"), (dir / "Velisto.exe").string());

    picker_answer = "/opt/support/Remote Tool.exe";
    fakes::tap(*interp, f + ".row_remote_support_path.browse");
    ASSERT_EQ(pickers.size(), 2u);
    // This row offers executables without the Python scripts, so the file types depend on the row
    // whose button was pressed.
    EXPECT_EQ(pickers[1].filetypes,
              (std::vector<service::FileType>{{"Executable files", "*.exe"}, {"All files", "*.*"}}));
    // The blank in the file name must arrive intact, without Tcl quoting or splitting it into two
    // words.
    EXPECT_EQ(text_of(f + ".row_remote_support_path.entry"), "/opt/support/Remote Tool.exe");
  });
}

TEST_F(SettingsDialogTest, TheRealPickerTakesItsFileTypesAsLists) {
  start();
  // Tk's own picker on X11 is a Tk dialog: answer it by cancelling once it is shown.
  fakes::when_dialog_opens(*interp, ".__tk_filedialog", [this](const std::string& picker) {
    // The close box's script is one command of two words.
    std::vector<tk::Obj> words;
    for (const std::string& word : interp->split_list(interp->call({"wm", "protocol", picker, "WM_DELETE_WINDOW"}))) {
      words.emplace_back(word);
    }
    // Passed as separate words, because a single argument would be looked up as one command whose
    // name contains a blank. Running the close script ends the picker the way its close box does.
    interp->call(words);
  });
  service::FilePickerRequest request;
  request.parent = ".";
  request.title = "Select Photobooth Software Path:";
  // Tk expects nested lists here, with the three patterns as separate elements; a badly formed
  // list would raise an error before the picker appears.
  request.filetypes = {{"Python/Executables", "*.exe *.py *.pyw"}, {"All files", "*.*"}};
  request.initial_dir = dir.string();
  // Tk reports a cancelled picker as an empty string, which has to come back as nullopt and not as
  // an empty path.
  EXPECT_EQ(service::pick_file(*interp, request, {}), std::nullopt);
}

} // namespace
