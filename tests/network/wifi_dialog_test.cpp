// The Wi-Fi assistant dialog in a real Tk under Xvfb, with a fake system that claims Windows and answers the
// netsh commands: its layout, its table of control states, and whole scans and connections.
#include "network/gui/wifi_assistant_dialog.h"

#include "fakes/fake_system.h"
#include "fakes/fixture_files.h"
#include "fakes/temp_folder.h"
#include "fakes/tk_events.h"
#include "fakes/test_agent.h"
#include "network/netsh.h"
#include "theme/colors.h"
#include "widgets/widget_test.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <span>

namespace {

using namespace std::chrono_literals;
using fakes::ScriptedRun;
using network::WifiNetwork;
using ::testing::ElementsAre;

// Serves as the dialog's text lookup with the language fixed, so the tests below can compare
// literal English texts.
std::string english(std::string_view key, std::span<const i18n::TextArg> args) {
  return i18n::lookup_text("en", key, args).text;
}

std::string fixture(const std::string& name) { return fakes::fixture_bytes("network/" + name); }

// Three kinds of network: one that needs a password, one that does not, and one with little more
// than a name. The last shows the fallbacks, since its row reads "Unknown (0%)".
const WifiNetwork kProtected{"Booth Wifi", "WPA2-Personal", "CCMP", 85, true};
const WifiNetwork kOpen{"Guest", "Open", "None", 60, false};
const WifiNetwork kBare{.ssid = "Bare", .signal = std::nullopt};

// Imitates the reply of "netsh wlan show interfaces" with one connected adapter. Passing another
// name than the one asked for plays a connection that did not come about.
std::string interfaces_connected(const std::string& ssid) {
  return "\r\nThere is 1 interface on the system:\r\n\r\n    Name                   : Wi-Fi\r\n"
         "    State                  : connected\r\n    SSID                   : " +
         ssid + "\r\n\r\n";
}

/// What the dialog shows of the state table's columns; unset members are not compared.
struct Snapshot {
  // Each member is optional, so a table row lists just the columns its event is about, and false
  // or an empty text can still be expected explicitly.
  std::optional<std::string> status{};
  std::optional<bool> refresh{}, connect{};
  std::optional<bool> password_enabled{};
  std::optional<std::string> password{};
  std::optional<bool> masked{};
  std::optional<bool> box_enabled{}, box_ticked{};
  std::optional<std::string> box_label{};
  std::optional<std::string> hint{};
  std::optional<std::vector<std::string>> rows{};
  /// The chosen row: -1 for none.
  std::optional<int> chosen{};
  std::optional<std::string> ssid_field{};
  /// "ssid" or "password".
  std::optional<std::string> keyboard{};
};

class WifiDialogTest : public widgets_test::WidgetTest {
protected:
  void SetUp() override {
    WidgetTest::SetUp();
    system.claim_windows();
    system.temp = temp.path();
    // Boxes are recorded and answered with "ok" at once, so no modal window blocks a test. on_box
    // runs while the dialog is still waiting for that answer, which lets a test look at the dialog
    // at exactly that moment.
    interp->set_message_box_hook([this](const tk::MessageBoxRequest& request) {
      boxes.push_back(request);
      if (on_box) on_box(request);
      return std::string("ok");
    });
  }

  /// A test that fills the list itself passes a first-scan delay that never comes: a scan that starts
  /// in the middle of it (on a slow machine, 150 ms is soon) would disable the controls it checks.
  network::WiFiAssistantDialog open(network::ConnectTimings timings = {300ms, 20ms},
                                    std::chrono::milliseconds first_scan_delay = 150ms) {
    network::WifiAssistantServices services;
    services.system = &system;
    // The flag is shared with the fixture: a test that stores false in it makes the outcomes of
    // background work disappear.
    services.background.emplace(interp->poster(), alive);
    // The two callbacks write into one vector, so their order can be checked as well as their
    // number.
    services.update_dynamic_info = [this] { events.push_back("status refresh"); };
    services.start_captive_portal_probe = [this] { events.push_back("captive portal probe"); };
    services.timings = timings;
    services.first_scan_delay = first_scan_delay;
    network::WiFiAssistantDialog dialog(*interp, style, ".", english, std::move(services));
    return dialog;
  }
  /// Lets the first scan start and its outcome arrive.
  void let_scan_finish(const network::WiFiAssistantDialog& dialog) {
    // Both conditions are needed. A new dialog has its refresh button enabled before the scan
    // starts, so the button alone would end the wait too early; a recorded run proves that the
    // scan has begun. This works for the first scan only, because runs from earlier would satisfy
    // the second condition at once.
    EXPECT_TRUE(
        interp->run_until([&] { return dialog.refresh_button().state() == "normal" && system.runs().size() > 0; }, 5s));
    settle();
  }
  // The fake matches the full argument list, so a change to the scan command has to be made here
  // too.
  void script_scan(const std::string& output) {
    system.script({network::netsh_program(system), "wlan", "show", "networks", "mode=Bssid"},
                  ScriptedRun::output(output));
  }
  // Scripts the three steps of a connection: adding the profile, asking to connect, and asking
  // which network the adapter is on. The request itself succeeds in either case; whether
  // shown_connected equals ssid decides how the attempt ends. The add command goes through the
  // fallback, which looks at its third word and leaves the rest open.
  void script_connection(const std::string& ssid, const std::string& shown_connected) {
    system.set_fallback([](const std::vector<std::string>& argv) {
      return argv.size() > 2 && argv[2] == "add" ? ScriptedRun::output("Profile added.\r\n")
                                                 : ScriptedRun::fails(platform::ProcessError::Kind::NotFound);
    });
    system.script({network::netsh_program(system), "wlan", "connect", "name=\"" + ssid + "\"", "ssid=\"" + ssid + "\""},
                  ScriptedRun::output("Connection request was completed successfully.\r\n"));
    system.script({network::netsh_program(system), "wlan", "show", "interfaces"},
                  ScriptedRun::output(interfaces_connected(shown_connected)));
  }

  // Reads a Tcl variable of the dialog by its place: 0 status line, 1 SSID field, 2 password, 3
  // show-password tick, 4 hint, 5 auto-connect. The tests rely on this order of variables().
  std::string var(const network::WiFiAssistantDialog& dialog, int index) {
    return call({"set", dialog.variables()[static_cast<std::size_t>(index)]});
  }
  // Writing the variable has the effect of typing into the field: the dialog reacts to the change
  // and updates its controls, as the "SSID typed" row shows.
  void set_var(const network::WiFiAssistantDialog& dialog, int index, const std::string& value) {
    call({"set", dialog.variables()[static_cast<std::size_t>(index)], value});
  }
  // The reply is a Tcl list, so it is split by Tcl's rules; splitting at spaces would break names
  // such as "Booth Wifi".
  std::vector<std::string> rows(const network::WiFiAssistantDialog& dialog) {
    return interp->split_list(interp->call_obj({dialog.network_listbox(), "get", 0, "end"}));
  }
  // An index of -1 leaves the list with nothing chosen. The old selection is cleared first because
  // "selection set" adds to it, and the event is generated by hand because Tk does not send it for
  // selections made by command.
  void choose_row(const network::WiFiAssistantDialog& dialog, int index) {
    call({dialog.network_listbox(), "selection", "clear", 0, "end"});
    if (index >= 0) call({dialog.network_listbox(), "selection", "set", index});
    call({"event", "generate", dialog.network_listbox(), "<<ListboxSelect>>"});
    settle();
  }
  void focus(const std::string& path) { fakes::take_focus(*interp, path); }

  // Reads the state from the widgets and variables rather than from the dialog's own bookkeeping
  // where it can, so a control that was not updated shows up.
  Snapshot snapshot(const network::WiFiAssistantDialog& dialog) {
    Snapshot s;
    s.status = var(dialog, 0);
    s.refresh = dialog.refresh_button().state() == "normal";
    s.connect = dialog.connect_button().state() == "normal";
    s.password_enabled = call({dialog.password_entry(), "cget", "-state"}) == "normal";
    s.password = var(dialog, 2);
    s.masked = call({dialog.password_entry(), "cget", "-show"}) == "*";
    s.box_enabled = call({dialog.show_password_check(), "cget", "-state"}) == "normal";
    s.box_ticked = var(dialog, 3) == "1";
    s.box_label = call({dialog.show_password_check(), "cget", "-text"});
    s.hint = var(dialog, 4);
    s.rows = rows(dialog);
    s.chosen = dialog.selected_network_index() ? static_cast<int>(*dialog.selected_network_index()) : -1;
    const auto selection = interp->split_list(interp->call_obj({dialog.network_listbox(), "curselection"}));
    // The dialog remembers its chosen row apart from the listbox. When it has one, the highlighted
    // row must be the same, or the user would connect to another network than the one shown.
    if (dialog.selected_network_index()) {
      EXPECT_THAT(selection, ElementsAre(std::to_string(*dialog.selected_network_index()))) << "row shown chosen";
    }
    s.ssid_field = var(dialog, 1);
    const auto& target = dialog.keyboard_frame().target_widget();
    // "?" marks a keyboard target that is neither field, so such a state cannot pass for one of
    // the two expected names.
    s.keyboard = target == dialog.manual_ssid_entry() ? "ssid" : target == dialog.password_entry() ? "password" : "?";
    return s;
  }

  void expect_matches(const Snapshot& actual, const Snapshot& expected, const std::string& what) {
    SCOPED_TRACE(what);
    // An unset expectation is skipped. The lambda is generic because the columns have different
    // types, and the name tells which column differs in a failure.
    auto compare = [](const auto& a, const auto& e, const char* name) {
      if (e) {
        EXPECT_EQ(a, e) << name;
      }
    };
// The macro turns the member into its own label, so the name in a failure message cannot drift
// from the field compared. It is undefined again right after use.
#define QV_COMPARE(member) compare(actual.member, expected.member, #member)
    QV_COMPARE(status);
    QV_COMPARE(refresh);
    QV_COMPARE(connect);
    QV_COMPARE(password_enabled);
    QV_COMPARE(password);
    QV_COMPARE(masked);
    QV_COMPARE(box_enabled);
    QV_COMPARE(box_ticked);
    QV_COMPARE(box_label);
    QV_COMPARE(hint);
    QV_COMPARE(rows);
    QV_COMPARE(chosen);
    QV_COMPARE(ssid_field);
    QV_COMPARE(keyboard);
#undef QV_COMPARE
  }

  fakes::TempFolder temp{"quorvel-wifi"};
  // Left to the end of the process: a worker of a closed dialog may still be asking it.
  fakes::FakeSystem& system = *new fakes::FakeSystem;
  // Starts as true for each test; the background work started by open() holds the same flag.
  std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);
  std::vector<tk::MessageBoxRequest> boxes;
  // Empty unless a test wants to look at the dialog while a box is up. It must be reset before the
  // locals it refers to go out of scope.
  std::function<void(const tk::MessageBoxRequest&)> on_box;
  std::vector<std::string> events;
};

const std::string kScanning = "Scanning for available networks…";
const std::string kReady = "Networks loaded. Please select one.";
const std::string kError = "Unable to fetch network list.";
const std::string kShow = "Show password";
const std::string kHide = "Hide password";
const std::string kOpenHint = "Open network – no password required.";

// Drives one event per row against a fresh dialog: before() brings it to the starting state, the
// boxes are cleared, event_fn() fires, and the snapshot is compared with the expected columns. A
// new event needs just a new row. The tail handles success separately, because that event closes
// the dialog and leaves nothing to read afterwards.
TEST_F(WifiDialogTest, ControlStateTable) {
  using Dialog = network::WiFiAssistantDialog;
  struct Row {
    std::string event;
    /// Brings the dialog to the state the event starts from.
    std::function<void(Dialog&)> before;
    std::function<void(Dialog&)> event_fn;
    Snapshot expected;
    /// The message box the event ends with: title and text.
    std::optional<std::pair<std::string, std::string>> box{};
  };
  // Hands the list over directly, as a finished scan would, so no netsh command is involved.
  auto listed = [this](Dialog& d) { d._update_network_list({kProtected, kOpen, kBare}); };
  // The order counts: choosing a row unticks the show-password box, so the tick has to come after
  // the choice. The result has a chosen row, a readable password and a ticked box, which gives a
  // following event something to reset.
  auto protected_chosen_with_shown_password = [&, this](Dialog& d) {
    listed(d);
    choose_row(d, 0);
    set_var(d, 2, "abc");
    call({d.show_password_check(), "invoke"});
  };
  auto open_chosen = [&, this](Dialog& d) {
    listed(d);
    choose_row(d, 1);
  };
  // The row format is name, dash, security and signal. An empty security becomes "Unknown" and a
  // missing signal 0%.
  const std::vector<std::string> listed_rows = {"Booth Wifi \xE2\x80\x94 WPA2-Personal (85%)",
                                                "Guest \xE2\x80\x94 Open (60%)", "Bare \xE2\x80\x94 Unknown (0%)"};
  // In the first row the status already speaks of scanning although both buttons are enabled: the
  // window is built, but its first scan has not started. When a scan does start, the list, the
  // choice and the password are cleared while the SSID field keeps its text. After the list
  // arrives Connect stays disabled, as there is neither a chosen row nor a typed name.
  const std::vector<Row> table = {
      {"window built",
       [](Dialog&) {},
       [](Dialog&) {},
       {.status = kScanning,
        .refresh = true,
        .connect = true,
        .password_enabled = false,
        .password = "",
        .masked = true,
        .box_enabled = true,
        .box_ticked = false,
        .box_label = kShow,
        .hint = "",
        .rows = std::vector<std::string>{},
        .chosen = -1,
        .ssid_field = "",
        .keyboard = "ssid"}},
      {"scan starts",
       protected_chosen_with_shown_password,
       [](Dialog& d) { d._start_scan(); },
       {.status = kScanning,
        .refresh = false,
        .connect = false,
        .password_enabled = false,
        .password = "",
        .masked = true,
        .box_enabled = false,
        .box_ticked = false,
        .box_label = kShow,
        .hint = "",
        .rows = std::vector<std::string>{},
        .chosen = -1,
        .ssid_field = "Booth Wifi",
        .keyboard = "ssid"}},
      {"list arrives",
       [](Dialog& d) { d._start_scan(); },
       listed,
       {.status = kReady,
        .refresh = true,
        .connect = false,
        .password_enabled = false,
        .rows = listed_rows,
        .chosen = -1}},
      {"empty list arrives",
       [](Dialog& d) { d._start_scan(); },
       [](Dialog& d) { d._update_network_list({}); },
       {.status = kError, .refresh = true, .connect = false, .rows = std::vector<std::string>{}}},
      {"scan failed",
       [](Dialog& d) { d._start_scan(); },
       [](Dialog& d) { d._scan_failed("netsh is gone"); },
       {.status = kError, .refresh = true, .connect = false, .rows = std::vector<std::string>{}},
       std::pair<std::string, std::string>{"Error", "netsh is gone"}},
      {"row chosen, password needed",
       [&, this](Dialog& d) {
         // Starts with a typed name, a password and a ticked box to show what a choice keeps: the
         // name is replaced by the row's, the password survives, and the tick is removed so the
         // password is masked again.
         listed(d);
         set_var(d, 1, "typed");
         set_var(d, 2, "kept");
         call({d.show_password_check(), "invoke"});
       },
       [this](Dialog& d) { choose_row(d, 0); },
       {.connect = true,
        .password_enabled = true,
        .password = "kept",
        .masked = true,
        .box_enabled = true,
        .box_ticked = false,
        .box_label = kShow,
        .hint = "",
        .chosen = 0,
        .ssid_field = "Booth Wifi",
        .keyboard = "password"}},
      {"row chosen, open network",
       protected_chosen_with_shown_password,
       [this](Dialog& d) { choose_row(d, 1); },
       {.connect = true,
        .password_enabled = false,
        .password = "",
        .masked = true,
        .box_enabled = false,
        .box_ticked = false,
        .box_label = kShow,
        .hint = kOpenHint,
        .chosen = 1,
        .ssid_field = "Guest",
        .keyboard = "ssid"}},
      {"selection becomes empty",
       open_chosen,
       [this](Dialog& d) { choose_row(d, -1); },
       {.connect = false, .password_enabled = false, .hint = kOpenHint, .chosen = -1, .ssid_field = "Guest"}},
      {"SSID field focused",
       open_chosen,
       [this](Dialog& d) { focus(d.manual_ssid_entry()); },
       {.connect = true,
        .password_enabled = true,
        .box_enabled = true,
        .hint = "",
        .chosen = -1,
        .ssid_field = "Guest",
        .keyboard = "ssid"}},
      {"empty SSID field focused",
       [](Dialog& d) { d._start_scan(); },
       [this](Dialog& d) { focus(d.manual_ssid_entry()); },
       {.connect = false, .password_enabled = true, .box_enabled = true, .hint = "", .chosen = -1}},
      {"SSID typed",
       [](Dialog& d) { d._start_scan(); },
       [this](Dialog& d) { set_var(d, 1, " Lobby "); },
       {.status = kScanning,
        .refresh = false,
        .connect = true,
        .password_enabled = true,
        .masked = true,
        .box_enabled = true,
        .box_ticked = false,
        .box_label = kShow}},
      {"SSID emptied, no row chosen",
       [this](Dialog& d) {
         // No list is loaded, so the typed name is all that enables Connect. Three spaces then
         // count as an empty name, and the password goes with it. With a row chosen, as in the
         // next case, emptying the field leaves the password alone.
         set_var(d, 1, "Lobby");
         set_var(d, 2, "pw");
         call({d.show_password_check(), "invoke"});
       },
       [this](Dialog& d) { set_var(d, 1, "   "); },
       {.connect = false,
        .password_enabled = false,
        .password = "",
        .masked = true,
        .box_enabled = false,
        .box_ticked = false,
        .box_label = kShow,
        .hint = ""}},
      {"SSID emptied, a row chosen",
       protected_chosen_with_shown_password,
       [this](Dialog& d) { set_var(d, 1, ""); },
       {.connect = true,
        .password_enabled = true,
        .password = "abc",
        .masked = false,
        .box_enabled = true,
        .box_ticked = true,
        .box_label = kHide,
        .chosen = 0,
        .ssid_field = "",
        .keyboard = "password"}},
      {"password field focused",
       [this](Dialog& d) { set_var(d, 1, "Lobby"); },
       [this](Dialog& d) { focus(d.password_entry()); },
       {.connect = true, .keyboard = "password"}},
      {"show-password ticked",
       [this](Dialog& d) { set_var(d, 1, "Lobby"); },
       [this](Dialog& d) {
         // "invoke" toggles the box and runs its command as a click would. The entry's mask goes
         // and the label changes to the opposite action.
         call({d.show_password_check(), "invoke"});
       },
       {.masked = false, .box_ticked = true, .box_label = kHide}},
      {"show-password unticked",
       [this](Dialog& d) {
         set_var(d, 1, "Lobby");
         // The first toggle belongs to the starting state; the event's own toggle brings the box
         // back to unticked.
         call({d.show_password_check(), "invoke"});
       },
       [this](Dialog& d) {
         call({d.show_password_check(), "invoke"});
       },
       {.masked = true, .box_ticked = false, .box_label = kShow}},
      {"connect accepted",
       [this](Dialog& d) {
         // A name and a password are both needed, or the attempt ends in a warning before it
         // starts. Once it is accepted, Connect is disabled against a second attempt while Refresh
         // stays usable.
         set_var(d, 1, "Lobby");
         set_var(d, 2, "pw");
       },
       [](Dialog& d) { d._connect_selected_network(); },
       {.status = "Connecting to 'Lobby' …", .refresh = true, .connect = false, .password = "pw"}},
      {"connection failed",
       [this](Dialog& d) { set_var(d, 1, "Lobby"); },
       [](Dialog& d) {
         // A failed command arrives as a stored exception. The box shows the last argument,
         // "Profile rejected.", behind the prefix "Connection failed: ".
         d._connect_failed(std::make_exception_ptr(network::CommandFailure(1, {"netsh"}, "", "Profile rejected.")));
       },
       {.status = kError, .connect = true, .password_enabled = true, .ssid_field = "Lobby"},
       std::pair<std::string, std::string>{"Error", "Connection failed: Profile rejected."}},
  };
  // The table's events alone: no first scan, and the outcome of any worker an event starts is dropped.
  alive->store(false);
  for (const Row& row : table) {
    // The delay of one hour keeps the automatic scan out, so the row's event is the one thing that
    // changes the state.
    Dialog dialog = open({}, 1h);
    row.before(dialog);
    settle();
    // Cleared after the preparation, so a box raised by before() is not counted as the event's.
    boxes.clear();
    row.event_fn(dialog);
    settle();
    expect_matches(snapshot(dialog), row.expected, row.event);
    if (row.box) {
      ASSERT_EQ(boxes.size(), 1u) << row.event;
      EXPECT_EQ(boxes[0].title, row.box->first) << row.event;
      EXPECT_EQ(boxes[0].message, row.box->second) << row.event;
      EXPECT_EQ(boxes[0].parent, dialog.path()) << row.event;
    } else {
      // The message is streamed only when the check fails, so boxes[0] is not touched while the
      // vector is empty.
      EXPECT_TRUE(boxes.empty()) << row.event << ": " << boxes[0].message;
    }
    // The window is modal; it is destroyed so that its grab and its widgets do not reach into the
    // next row.
    call({"destroy", dialog.path()});
  }

  // Connected: the box comes with the status line set and Connect enabled; then the refresh, the probe and
  // the end of the dialog.
  Dialog dialog = open({}, 1h);
  boxes.clear();
  std::optional<Snapshot> at_box;
  // The snapshot has to be taken from inside the box hook, because the dialog is gone by the time
  // _connect_succeeded returns.
  on_box = [&](const tk::MessageBoxRequest&) { at_box = snapshot(dialog); };
  dialog._connect_succeeded(kProtected);
  on_box = nullptr;
  // Stops here if no box came, since the next line dereferences the snapshot.
  ASSERT_TRUE(at_box);
  expect_matches(*at_box, {.status = "Connected to 'Booth Wifi'.", .connect = true}, "connected");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].icon, "info");
  EXPECT_EQ(boxes[0].title, "Wi-Fi Assistant");
  EXPECT_EQ(boxes[0].message, "Connection established successfully.");
  EXPECT_THAT(events, ElementsAre("status refresh", "captive portal probe"));
  EXPECT_FALSE(interp->window_exists(dialog.path()));
}

// The members the controls call do the same when called directly.
TEST_F(WifiDialogTest, TheControlsMembersCalledDirectly) {
  auto dialog = open({300ms, 20ms}, 1h);
  settle();
  dialog._update_network_list({kProtected, kOpen});
  call({dialog.network_listbox(), "selection", "set", 1});
  dialog._on_network_selected();
  expect_matches(snapshot(dialog),
                 {.connect = true,
                  .password_enabled = false,
                  .hint = kOpenHint,
                  .chosen = 1,
                  .ssid_field = "Guest",
                  .keyboard = "ssid"},
                 "open network chosen");
  dialog._set_keyboard_target(dialog.password_entry());
  dialog._set_keyboard_target(std::nullopt);
  expect_matches(snapshot(dialog), {.keyboard = "password"}, "keyboard pointed at the password, none ignored");
  dialog._manual_entry_focus();
  expect_matches(
      snapshot(dialog),
      {.connect = true, .password_enabled = true, .box_enabled = true, .hint = "", .chosen = -1, .keyboard = "ssid"},
      "SSID field focused");
  set_var(dialog, 3, "1");
  dialog._toggle_password_visibility();
  expect_matches(snapshot(dialog), {.masked = false, .box_label = kHide}, "password shown");
  set_var(dialog, 1, " ");
  dialog._on_manual_ssid_change();
  expect_matches(snapshot(dialog), {.connect = false, .password_enabled = false, .masked = true, .box_label = kShow},
                 "SSID field emptied");
}

// Covers the checks made before a connection starts. A refused attempt has to show one warning,
// start no command and leave the controls as they were.
TEST_F(WifiDialogTest, ConnectRefusesWithoutNetworkOrPassword) {
  struct Case {
    std::string ssid_field, password;
    int row;
    std::string warning;
  };
  // The first case shows that spaces are no name. The second is a typed name, which needs a
  // password although the list says nothing about it. In the third the field is empty but a row is
  // chosen, so the row counts and its missing password is what is reported.
  for (const Case& c : std::vector<Case>{{"   ", "", -1, "Please select a Wi-Fi network first."},
                                         {"Lobby", "", -1, "Please enter the Wi-Fi password."},
                                         {"", "", 0, "Please enter the Wi-Fi password."}}) {
    auto dialog = open({}, 1h);
    dialog._update_network_list({kProtected});
    if (c.row >= 0) choose_row(dialog, c.row);
    // Set after the row is chosen, because the choice writes the network's name into this field;
    // the other way round the third case would not have an empty field.
    set_var(dialog, 1, c.ssid_field);
    set_var(dialog, 2, c.password);
    boxes.clear();
    dialog._connect_selected_network();
    settle();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, "warning");
    EXPECT_EQ(boxes[0].title, "Error");
    EXPECT_EQ(boxes[0].message, c.warning);
    // Connect should be enabled when a row is chosen or the name holds something other than
    // spaces. That makes it "disabled" for the first case and "normal" for the other two.
    EXPECT_EQ(dialog.connect_button().state(),
              c.row >= 0 || c.ssid_field.find_first_not_of(' ') != std::string::npos ? "normal" : "disabled");
    EXPECT_TRUE(system.runs().empty());
    call({"destroy", dialog.path()});
  }
}

TEST_F(WifiDialogTest, LayoutMaximisedAndModal) {
  // The main window is shown first, so the dialog opens over a mapped parent.
  call({"wm", "deiconify", "."});
  auto dialog = open();
  settle();
  const std::string& path = dialog.path();
  EXPECT_EQ(call({"wm", "title", path}), "Wi-Fi Assistant");
  EXPECT_EQ(call({path + ".header.title", "cget", "-text"}), "Wi-Fi Assistant");
  EXPECT_EQ(number({"winfo", "height", path + ".header"}), 60);
  // The grab sends input to the assistant alone while it is open. It is not transient to the main
  // window, which the next check pins with an empty answer.
  EXPECT_EQ(call({"grab", "current"}), path);
  EXPECT_EQ(call({"wm", "transient", path}), "");
  EXPECT_EQ(call({"wm", "resizable", path}), "1 1");
  // Xvfb has no window manager to zoom it: the window covers the screen by its geometry.
  EXPECT_EQ(number({"winfo", "width", path}), number({"winfo", "screenwidth", path}));
  EXPECT_EQ(number({"winfo", "height", path}), number({"winfo", "screenheight", path}));
  EXPECT_EQ(number({"winfo", "rootx", path}), 0);
  EXPECT_EQ(call({"set", dialog.variables()[5]}), "1") << "auto-connect on at first";
  EXPECT_EQ(call({dialog.network_listbox(), "cget", "-height"}), "12");
  // With exportselection on, selecting text in an entry would clear the chosen row, so the list
  // must keep its selection to itself.
  EXPECT_EQ(call({dialog.network_listbox(), "cget", "-exportselection"}), "0");
  EXPECT_EQ(call({dialog.password_entry(), "cget", "-width"}), "30");
  EXPECT_EQ(dialog.refresh_button().normal_bg(), style.colors.primary);
  EXPECT_EQ(dialog.connect_button().normal_bg(), style.colors.success);
  EXPECT_EQ(dialog.connect_button().text(), "Connect");
  EXPECT_EQ(dialog.connect_button().hover_bg(), theme::_darken_color(style.colors.success));
  EXPECT_EQ(interp->call({"winfo", "parent", dialog.keyboard_frame().path()}), path + ".content.keyboard_section");

  // Cancel ends it and gives the input back.
  tap(path + ".content.buttons.cancel");
  settle();
  EXPECT_FALSE(interp->window_exists(path));
  EXPECT_EQ(call({"grab", "current"}), "");
  // The Tcl variable outlives its entry widget unless it is unset, so destroying the window would
  // not be enough to remove the password.
  EXPECT_FALSE(interp->call({"info", "exists", dialog.variables()[2]}) == "1") << "no pass-phrase left behind";
}

// Follows the full path of a user: automatic scan, row, on-screen keyboard, Connect. The
// assertions cover the widgets, the netsh commands issued and the leftovers on disk.
TEST_F(WifiDialogTest, ScanFromTheAirThenConnectWithTheKeyboard) {
  call({"wm", "geometry", ".", "1280x800+0+0"});
  call({"wm", "deiconify", "."});
  // Scripted before the dialog opens, since the first scan starts by itself.
  script_scan(fixture("networks_en.txt"));
  auto dialog = open();
  EXPECT_TRUE(system.runs().empty()) << "the first scan waits 150 ms";
  let_scan_finish(dialog);
  // The third name mixes an accent, quotes, angle brackets and a four-byte character. It must come
  // through unchanged, as the same bytes are later passed to netsh.
  EXPECT_THAT(rows(dialog),
              ElementsAre("Booth Wifi \xE2\x80\x94 WPA2-Enterprise (85%)", "Guest \xE2\x80\x94 Open (60%)",
                          "Caf\xC3\xA9 & \"Bar\" <5G> \xF0\x9F\x93\xB8 \xE2\x80\x94 WPA3-Personal (60%)"));
  EXPECT_EQ(var(dialog, 0), kReady);
  fakes::save_screenshot(*interp, QUORVEL_SCREENSHOT_DIR, "wifi_assistant_en.png");

  // The café network by touch, its pass-phrase on the on-screen keyboard.
  const std::string ssid = "Caf\xC3\xA9 & \"Bar\" <5G> \xF0\x9F\x93\xB8";
  script_connection(ssid, ssid);
  choose_row(dialog, 2);
  EXPECT_EQ(var(dialog, 1), ssid);
  // The keys are tapped in the order of key_buttons(), not in the order of the condition. "1"
  // comes before "k" there, which is why the password reads "1k".
  for (const auto& [button, ch] : dialog.keyboard_frame().key_buttons()) {
    if (ch == "k" || ch == "1") tap(button.path());
  }
  EXPECT_EQ(var(dialog, 2), "1k");
  // Auto-connect is on in a new dialog, so this turns it off before connecting.
  call({dialog.auto_connect_check(), "invoke"});
  tap(dialog.connect_button().path());
  EXPECT_TRUE(interp->run_until([&] { return !interp->window_exists(dialog.path()); }, 5s));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].message, "Connection established successfully.");
  EXPECT_THAT(events, ElementsAre("status refresh", "captive portal probe"));
  const auto runs = system.runs();
  // Run 0 is the scan, 1 adds the profile, 2 asks to connect, and from 3 on the adapter's state is
  // asked. How often that happens depends on timing, hence at least four and not an exact number.
  ASSERT_GE(runs.size(), 4u);
  EXPECT_EQ(runs[1].argv[2], "add");
  EXPECT_THAT(runs[2].argv, ElementsAre(network::netsh_program(system), "wlan", "connect", "name=\"" + ssid + "\"",
                                        "ssid=\"" + ssid + "\""));
  EXPECT_TRUE(std::filesystem::is_empty(temp.path())) << "the profile file is gone";
}

TEST_F(WifiDialogTest, WrongPassPhraseIsNoSuccess) {
  script_scan(fixture("networks_en.txt"));
  auto dialog = open({200ms, 20ms});
  let_scan_finish(dialog);
  // netsh reports the request as completed, yet the adapter is shown on "Neighbour". The attempt
  // must be judged by the adapter's network, not by the accepted request.
  script_connection("Booth Wifi", "Neighbour");
  choose_row(dialog, 0);
  set_var(dialog, 2, "wrong");
  dialog._connect_selected_network();
  // The box marks the end of the attempt. The window stays open this time, so waiting for it to
  // close would run into the time limit.
  EXPECT_TRUE(interp->run_until([&] { return !boxes.empty(); }, 5s));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].icon, "error");
  EXPECT_EQ(boxes[0].message, "Connection failed: The network 'Booth Wifi' did not connect.");
  EXPECT_EQ(var(dialog, 0), kError);
  EXPECT_EQ(dialog.connect_button().state(), "normal");
  EXPECT_EQ(var(dialog, 2), "wrong") << "ready for another try";
  // Neither the status refresh nor the captive portal probe may follow a failed connection.
  EXPECT_TRUE(events.empty());
}

// Unlike the table test, the shared flag stays true here, so it is the closed dialog itself that
// must ignore what its workers still deliver.
TEST_F(WifiDialogTest, OutcomesAfterCloseAreDropped) {
  script_scan(fixture("networks_en.txt"));
  auto dialog = open({300ms, 20ms});
  let_scan_finish(dialog);
  script_connection("Booth Wifi", "Booth Wifi");
  choose_row(dialog, 0);
  set_var(dialog, 2, "secret");
  dialog._connect_selected_network();
  // A scan is started on top of the connection, so two pieces of background work are under way
  // when the window goes.
  dialog._start_scan();
  call({"destroy", dialog.path()});
  // The condition is constantly false, so this simply pumps events for 400 ms, giving late
  // outcomes time to arrive and be dropped.
  interp->run_until([] { return false; }, 400ms);
  EXPECT_TRUE(boxes.empty());
  EXPECT_TRUE(events.empty());
}

// For an open network the on-screen keyboard points at the SSID field. Pressing a key there edits
// the name, so the row no longer describes it and the choice must be given up.
TEST_F(WifiDialogTest, KeyWhileOpenNetworkChosenTurnsItIntoATypedName) {
  auto dialog = open({}, 1h);
  dialog._update_network_list({kProtected, kOpen});
  choose_row(dialog, 1);
  // Puts the focus away from the SSID field, so the final focus check proves that the key press
  // moved it.
  focus(dialog.network_listbox());
  for (const auto& [button, ch] : dialog.keyboard_frame().key_buttons()) {
    if (ch == "x") tap(button.path());
  }
  settle();
  // "Guest" from the row plus the tapped "x" gives "Guestx". A typed name may need a password, so
  // that field and its box are enabled again and the open-network hint goes.
  expect_matches(snapshot(dialog),
                 {.connect = true,
                  .password_enabled = true,
                  .box_enabled = true,
                  .hint = "",
                  .chosen = -1,
                  .ssid_field = "Guestx",
                  .keyboard = "ssid"},
                 "key on the SSID field");
  EXPECT_EQ(call({"focus"}), dialog.manual_ssid_entry());
}

// A network's name comes from outside and may contain anything. Read as a script, this one would
// destroy the main window and substitute a variable; its unmatched brace and trailing backslash
// would also break a list built by joining text.
TEST_F(WifiDialogTest, NamesWithTclSyntaxStayText) {
  const std::string ssid = "[destroy .]; $env(HOME) {\"x\" \\";
  auto dialog = open({}, 1h);
  dialog._update_network_list({{ssid, "WPA2-Personal", "CCMP", 40, true}});
  EXPECT_THAT(rows(dialog), ElementsAre(ssid + " \xE2\x80\x94 WPA2-Personal (40%)"));
  // Choosing the row sends the name through a second path, from the list into the variable behind
  // the SSID field.
  choose_row(dialog, 0);
  EXPECT_EQ(var(dialog, 1), ssid);
  // The main window still existing shows that the bracketed command was not run.
  EXPECT_TRUE(interp->window_exists("."));
}

TEST_F(WifiDialogTest, OtherSystemsOnlySetTheStatusLine) {
  // Withdraws the claim made in SetUp(), and does so before the dialog is built.
  system.claim_windows(false);
  auto dialog = open();
  dialog._start_scan();
  // Read straight after the call without settling: the refusal has to happen inside _start_scan,
  // with no worker started and no button left disabled.
  EXPECT_EQ(var(dialog, 0), kError);
  EXPECT_EQ(dialog.refresh_button().state(), "normal");
  EXPECT_TRUE(system.runs().empty());
}

} // namespace
