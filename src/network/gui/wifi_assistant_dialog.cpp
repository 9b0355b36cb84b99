#include "network/gui/wifi_assistant_dialog.h"

#include "base/log.h"
#include "base/text.h"
#include "theme/colors.h"
#include "widgets/dialog_frame.h"
#include "widgets/frames.h"
#include "widgets/modal_dialog.h"

#include <algorithm>
#include <utility>

namespace network {

namespace {

// The rows the network list asks for where the window has room, and the fewest it is given.
constexpr int kListRows = 12;
constexpr int kLeastListRows = 4;

} // namespace

// For SSID "Cafe", auth "WPA2" and signal 70 the row is Cafe, a dash, then "WPA2 (70%)". A network
// without a signal value shows 0%. The escaped bytes are the dash in UTF-8.
std::string network_list_row(const WifiNetwork& network) {
  return network.ssid + " \xE2\x80\x94 " + network.auth + " (" + std::to_string(network.signal.value_or(0)) + "%)";
}

struct WiFiAssistantDialog::State {
  tk::Interp& interp;
  const widgets::Style& style;
  std::string path;
  i18n::TextLookup text;
  WifiAssistantServices services;

  std::vector<WifiNetwork> networks{};
  std::optional<std::size_t> selected_network_index{};
  bool suspend_manual_trace = false;
  bool fit_pending = false;

  // These hold the names of Tcl variables, not their values; get() and set() go to the interpreter
  // for the value.
  std::string status_var{}, manual_ssid_var{}, password_var{}, show_password_var{}, password_info_var{},
      auto_connect_var{};
  std::string content{}, network_listbox{}, manual_ssid_entry{}, password_entry{}, show_password_check{},
      auto_connect_check{};
  // Optional because the State exists before its widgets. build_ui fills them, and the handlers
  // dereference them unchecked, so no handler may run before that.
  std::optional<widgets::ModernButton> refresh_button{}, connect_button{};
  std::optional<widgets::OnScreenKeyboardFrame> keyboard_frame{};

  std::string get(const std::string& var) const { return interp.call({"set", var}); }
  void set(const std::string& var, const std::string& value) { interp.call({"set", var, value}); }
  // The State can outlive the window, since the dialog object holds it too; a live State alone
  // does not prove that its widgets exist.
  bool alive() const { return interp.window_exists(path); }

  void set_state(const std::string& widget, bool enabled) {
    interp.call({widget, "configure", "-state", enabled ? "normal" : "disabled"});
  }
  void set_button(widgets::ModernButton& button, bool enabled) {
    button.configure({.state = std::string(enabled ? "normal" : "disabled")});
  }

  /// The password field and its box back to their first form: masked, box unticked and labelled "show";
  /// `enabled` decides the field and the box, `clear` whether the text goes.
  void reset_password(bool enabled, bool clear) {
    // Clearing is separate from masking: a pass-phrase already typed survives when the user moves
    // to another network that needs one.
    if (clear) set(password_var, "");
    set(show_password_var, "0");
    // Writing the variable does not run the box's command, so the mask and the box's label have to
    // be put back here by hand.
    interp.call({password_entry, "configure", "-show", "*"});
    set_state(password_entry, enabled);
    interp.call({show_password_check, "configure", "-text", text("wifi_assistant_show_password")});
    set_state(show_password_check, enabled);
  }

  void build_ui(const std::shared_ptr<State>& self);
  void maximize_window();
  void fit_to_window();
  void start_scan(const std::shared_ptr<State>& self);
  void update_network_list(std::vector<WifiNetwork> list);
  void scan_failed(const std::string& error_text);
  void connect_selected_network(const std::shared_ptr<State>& self);
  void connect_succeeded(const WifiNetwork& network);
  void connect_failed(const std::exception_ptr& error);
};

void WiFiAssistantDialog::State::build_ui(const std::shared_ptr<State>& self) {
  const theme::Palette& colors = style.colors;
  const std::weak_ptr<State> weak = self;
  // The controls call the dialog's members, on a handle made for the call.
  auto handler = [weak](void (WiFiAssistantDialog::*member)()) {
    return [weak, member](const tk::Interp::Args&) {
      if (auto state = weak.lock()) (WiFiAssistantDialog(state).*member)();
    };
  };

  widgets::HeaderBand(interp, style, path, {.text = text("wifi_assistant_title"), .centred = true});

  content = widgets::ModernFrame(interp, style, path, {}, "content").path();
  interp.call({"pack", content, "-fill", "both", "-expand", 1, "-padx", 20, "-pady", 20});
  interp.call({"grid", "columnconfigure", content, 0, "-weight", 2});
  interp.call({"grid", "columnconfigure", content, 1, "-weight", 8});
  interp.call({"grid", "rowconfigure", content, 1, "-weight", 1});

  const std::string status = content + ".status";
  interp.call({"label", status, "-textvariable", status_var, "-font", style.font(11), "-anchor", "w", "-justify",
               "left", "-background", colors.card_bg, "-foreground", colors.text});
  interp.call({"grid", status, "-row", 0, "-column", 0, "-columnspan", 2, "-sticky", "ew", "-padx", 10, "-pady",
               tk::Obj::list({10, 5})});

  // The list column.
  const std::string list_frame = content + ".list_frame";
  interp.call({"frame", list_frame, "-background", colors.card_bg});
  interp.call(
      {"grid", list_frame, "-row", 1, "-column", 0, "-sticky", "nsew", "-padx", tk::Obj::list({10, 5}), "-pady", 5});
  network_listbox = list_frame + ".networks";
  const std::string scroll = list_frame + ".scroll";
  interp.call({"listbox",
               network_listbox,
               "-height",
               kListRows,
               "-font",
               style.font(11),
               "-background",
               colors.card_bg,
               "-foreground",
               colors.text,
               "-selectbackground",
               colors.primary,
               "-selectforeground",
               colors.text,
               "-activestyle",
               "dotbox",
               "-borderwidth",
               0,
               "-highlightthickness",
               0,
               "-relief",
               "flat",
               "-exportselection",
               0,
               "-yscrollcommand",
               tk::Obj::list({scroll, "set"})});
  interp.call({"ttk::scrollbar", scroll, "-orient", "vertical", "-command", tk::Obj::list({network_listbox, "yview"})});
  interp.call({"pack", scroll, "-side", "right", "-fill", "y"});
  interp.call({"pack", network_listbox, "-side", "left", "-fill", "both", "-expand", 1});

  // The form column.
  const std::string right = content + ".right_frame";
  interp.call({"frame", right, "-background", colors.card_bg});
  interp.call({"grid", right, "-row", 1, "-column", 1, "-sticky", "nsew", "-padx", tk::Obj::list({5, 10}), "-pady", 5});
  auto label = [&](const std::string& name, const std::string& key) {
    interp.call({"label", right + "." + name, "-text", text(key), "-font", style.font(11, "bold"), "-background",
                 colors.card_bg, "-foreground", colors.text});
    interp.call({"pack", right + "." + name, "-anchor", "w", "-pady", tk::Obj::list({6, 2})});
  };
  label("manual_label", "wifi_assistant_manual_ssid");
  manual_ssid_entry = right + ".manual_ssid";
  interp.call({"ttk::entry", manual_ssid_entry, "-textvariable", manual_ssid_var, "-font", style.font(11)});
  interp.call({"pack", manual_ssid_entry, "-anchor", "w", "-fill", "x"});
  auto_connect_check = right + ".auto_connect";
  interp.call({"ttk::checkbutton", auto_connect_check, "-text", text("wifi_assistant_auto_connect"), "-variable",
               auto_connect_var, "-onvalue", 1, "-offvalue", 0});
  interp.call({"pack", auto_connect_check, "-anchor", "w", "-pady", tk::Obj::list({4, 0})});
  label("password_label", "wifi_assistant_password");
  password_entry = right + ".password";
  interp.call({"ttk::entry", password_entry, "-textvariable", password_var, "-show", "*", "-width", 30, "-font",
               style.font(11), "-state", "disabled"});
  interp.call({"pack", password_entry, "-anchor", "w", "-fill", "x"});
  show_password_check = right + ".show_password";
  interp.call({"ttk::checkbutton", show_password_check, "-text", text("wifi_assistant_show_password"), "-variable",
               show_password_var, "-onvalue", 1, "-offvalue", 0, "-command",
               interp.command(handler(&WiFiAssistantDialog::_toggle_password_visibility), path)});
  interp.call({"pack", show_password_check, "-anchor", "w", "-pady", tk::Obj::list({4, 0})});
  const std::string info = right + ".password_info";
  interp.call({"label", info, "-textvariable", password_info_var, "-font", style.font(10), "-background",
               colors.card_bg, "-foreground", colors.text_light, "-anchor", "w", "-justify", "left"});
  interp.call({"pack", info, "-anchor", "w", "-pady", tk::Obj::list({4, 0})});

  // The keyboard across the card.
  const std::string keyboard_section = content + ".keyboard_section";
  interp.call({"frame", keyboard_section, "-background", colors.card_bg});
  interp.call(
      {"grid", keyboard_section, "-row", 2, "-column", 0, "-columnspan", 2, "-sticky", "ew", "-padx", 10, "-pady", 5});
  keyboard_frame.emplace(interp, style, keyboard_section, manual_ssid_entry, text, "keyboard");
  interp.call({"pack", keyboard_frame->path(), "-fill", "x"});

  // The buttons.
  const std::string buttons = content + ".buttons";
  interp.call({"frame", buttons, "-background", colors.card_bg});
  interp.call({"grid", buttons, "-row", 3, "-column", 0, "-columnspan", 2, "-sticky", "ew", "-padx", 10, "-pady",
               tk::Obj::list({5, 10})});
  auto button = [&](const std::string& name, const std::string& key, const std::string& color, int column,
                    widgets::ModernButton::Command command) {
    interp.call({"grid", "columnconfigure", buttons, column, "-weight", 1, "-uniform", "buttons"});
    widgets::ModernButton made(interp, style, buttons,
                               {.command = std::move(command),
                                .text = text(key),
                                .anchor = "center",
                                .bg = color,
                                .hover_bg = theme::_darken_color(color),
                                .name = name});
    interp.call({"grid", made.path(), "-row", 0, "-column", column, "-sticky", "ew", "-padx", 5});
    return made;
  };
  refresh_button = button("refresh", "wifi_assistant_refresh", colors.primary, 0, [weak] {
    if (auto state = weak.lock()) state->start_scan(state);
  });
  connect_button = button("connect", "wifi_assistant_connect", colors.success, 1, [weak] {
    if (auto state = weak.lock()) state->connect_selected_network(state);
  });
  button("cancel", "wifi_assistant_cancel", colors.danger, 2, [weak] {
    if (auto state = weak.lock(); state && state->alive()) state->interp.call({"destroy", state->path});
  });

  interp.bind(network_listbox, "<<ListboxSelect>>", handler(&WiFiAssistantDialog::_on_network_selected));
  interp.bind(manual_ssid_entry, "<FocusIn>", handler(&WiFiAssistantDialog::_manual_entry_focus));
  interp.bind(password_entry, "<FocusIn>", [weak](const tk::Interp::Args&) {
    if (auto state = weak.lock()) WiFiAssistantDialog(state)._set_keyboard_target(state->password_entry);
  });
  interp.call({"trace", "add", "variable", manual_ssid_var, "write",
               interp.command(handler(&WiFiAssistantDialog::_on_manual_ssid_change), path)});
  WiFiAssistantDialog(self)._set_keyboard_target(manual_ssid_entry);

  // Each new size of the card is fitted once its layout is done.
  interp.bind(content, "<Configure>", [weak](const tk::Interp::Args&) {
    auto state = weak.lock();
    if (!state || state->fit_pending) return;
    state->fit_pending = true;
    state->interp.after_idle([weak] {
      auto fitted = weak.lock();
      if (!fitted) return;
      fitted->fit_pending = false;
      if (fitted->alive()) fitted->fit_to_window();
    });
  });
}

// With the keyboard's full-size keys the layout above asks for more height than the booths' 768- and
// 800-pixel screens have. In a window short of height, the list first asks for fewer rows, down to four (it
// still stretches to the form beside it), and then the keys shrink until the list, the form, the keyboard
// and the buttons all fit; a window with room again gets the full layout back. On a narrow screen the
// keyboard's control keys take a smaller caption where theirs would not fit.
void WiFiAssistantDialog::State::fit_to_window() {
  interp.update_idletasks();
  auto requested = [this](const std::string& widget) { return interp.call_int({"winfo", "reqheight", widget}); };
  const int row = requested(network_listbox) / std::max(1, interp.call_int({network_listbox, "cget", "-height"}));
  const int form = requested(content + ".right_frame");
  // The status line, the buttons and the card's margins and border.
  const int others = requested(content) - std::max(requested(content + ".list_frame"), form) -
                     requested(content + ".keyboard_section");
  const int room = interp.call_int({"winfo", "height", content}) - others;
  const int beside_full_keyboard = room - keyboard_frame->full_height();
  const int rows = beside_full_keyboard >= std::max(form, kLeastListRows * row)
                       ? std::clamp(beside_full_keyboard / std::max(1, row), kLeastListRows, kListRows)
                       : kLeastListRows;
  interp.call({network_listbox, "configure", "-height", rows});
  keyboard_frame->fit(interp.call_int({"winfo", "width", keyboard_frame->path()}), room - std::max(form, rows * row));
}

// Tries three ways in turn and stops at the first that works: the "zoomed" window state, the
// -zoomed attribute, and a plain geometry as large as the screen. A TclError from either of the
// first two only means that this platform does not know that way.
void WiFiAssistantDialog::State::maximize_window() {
  try {
    interp.call({"wm", "state", path, "zoomed"});
    return;
  } catch (const tk::TclError&) {
  }
  try {
    interp.call({"wm", "attributes", path, "-zoomed", 1});
    // X11 takes the attribute without error also where no window manager acts on it.
    interp.update_idletasks();
    // Reads the attribute back, since setting it without an error proves nothing; any answer but
    // "1" leads on to the geometry.
    if (interp.call({"wm", "attributes", path, "-zoomed"}) == "1") return;
  } catch (const tk::TclError&) {
  }
  // On a 1920 by 1080 screen this gives "1920x1080+0+0", which puts the window in the top left
  // corner.
  const int width = interp.call_int({"winfo", "screenwidth", path});
  const int height = interp.call_int({"winfo", "screenheight", path});
  interp.call({"wm", "geometry", path, std::to_string(width) + "x" + std::to_string(height) + "+0+0"});
}

void WiFiAssistantDialog::State::start_scan(const std::shared_ptr<State>& self) {
  if (!services.system->is_windows()) {
    set(status_var, text("wifi_assistant_status_error"));
    return;
  }
  set_button(*refresh_button, false);
  set_button(*connect_button, false);
  set(status_var, text("wifi_assistant_status_scanning"));
  interp.call({network_listbox, "delete", 0, "end"});
  selected_network_index.reset();
  reset_password(false, true);
  set(password_info_var, "");
  WiFiAssistantDialog(self)._set_keyboard_target(manual_ssid_entry);

  platform::System* system = services.system;
  const std::weak_ptr<State> weak = self;
  services.background->run([system] { return scan_wifi_networks(*system); },
                           [weak](std::vector<WifiNetwork> networks) {
                             if (auto state = weak.lock(); state && state->alive())
                               state->update_network_list(std::move(networks));
                           },
                           [weak](const std::exception_ptr& error) {
                             auto state = weak.lock();
                             if (!state || !state->alive()) return;
                             try {
                               std::rethrow_exception(error);
                             } catch (const std::exception& e) {
                               state->scan_failed(e.what());
                             } catch (...) {
                               state->scan_failed("unknown error");
                             }
                           });
}

// Replaces vector and rows together so that their indices agree. An empty list is reported with
// the error status, not as ready.
void WiFiAssistantDialog::State::update_network_list(std::vector<WifiNetwork> list) {
  networks = std::move(list);
  interp.call({network_listbox, "delete", 0, "end"});
  for (const WifiNetwork& network : networks)
    interp.call({network_listbox, "insert", "end", network_list_row(network)});
  set(status_var, text(networks.empty() ? "wifi_assistant_status_error" : "wifi_assistant_status_ready"));
  set_button(*refresh_button, true);
  // New rows come without a selection, so connect waits for a chosen row or for the name field to
  // be focused or changed.
  set_button(*connect_button, false);
}

// Status and refresh button are set before the error box, so the window behind it already shows
// the final state.
void WiFiAssistantDialog::State::scan_failed(const std::string& error_text) {
  set(status_var, text("wifi_assistant_status_error"));
  set_button(*refresh_button, true);
  interp.show_error(path, text("error_title"), error_text);
}

// Checks the input, then connects in the background. The result comes back through
// connect_succeeded or connect_failed, and both enable the connect button again.
void WiFiAssistantDialog::State::connect_selected_network(const std::shared_ptr<State>& self) {
  const std::optional<WifiNetwork> network = choose_network(selected_network_index, networks, get(manual_ssid_var));
  // Neither the selected row nor the name field gave a network; the user is told, and nothing has
  // changed yet.
  if (!network) {
    interp.show_warning(path, text("error_title"), text("wifi_assistant_no_selection"));
    return;
  }
  std::string password = get(password_var);
  // An empty pass-phrase is refused only where the network needs one; open networks go through
  // with it.
  if (network->requires_password && password.empty()) {
    interp.show_warning(path, text("error_title"), text("wifi_assistant_password_required"));
    return;
  }
  // Stays off until the result is in, so the button cannot start a second attempt alongside the
  // first.
  set_button(*connect_button, false);
  set(status_var, text("wifi_assistant_connecting", {network->ssid}));
  const bool auto_connect = get(auto_connect_var) == "1";

  platform::System* system = services.system;
  const std::weak_ptr<State> weak = self;
  // The work owns copies of all its values, with the pass-phrase moved in, so it reads no Tk
  // variable off the GUI thread and does not depend on the window staying open.
  services.background->run(
      [system, network = *network, password = std::move(password), auto_connect, timings = services.timings] {
        connect_to_network(*system, network, password, auto_connect, timings);
      },
      [weak, network = *network] {
        if (auto state = weak.lock(); state && state->alive()) state->connect_succeeded(network);
      },
      [weak](const std::exception_ptr& error) {
        if (auto state = weak.lock(); state && state->alive()) state->connect_failed(error);
      });
}

// Reports success first, then lets the application refresh its information and probe for a sign-in
// page, and closes last. Each hook is optional and has its own try block, so a std::exception from
// one is logged and stops neither the next step nor the closing.
void WiFiAssistantDialog::State::connect_succeeded(const WifiNetwork& network) {
  set(status_var, text("wifi_assistant_status_connected", {network.ssid}));
  set_button(*connect_button, true);
  interp.show_info(path, text("wifi_assistant_title"), text("wifi_assistant_connection_success"));
  try {
    if (services.update_dynamic_info) services.update_dynamic_info();
  } catch (const std::exception& e) {
    base::print_line(std::string("Statusaktualisierung nach WLAN-Verbindung fehlgeschlagen: ") + e.what());
  }
  try {
    if (services.start_captive_portal_probe) services.start_captive_portal_probe();
  } catch (const std::exception& e) {
    base::print_line(std::string("Anmeldeseiten-Prüfung nach WLAN-Verbindung fehlgeschlagen: ") + e.what());
  }
  // Asked again because the window may have gone during the message box or the hooks.
  if (alive()) interp.call({"destroy", path});
}

// Leaves the window open with connect enabled, so the user can correct the input and try again.
void WiFiAssistantDialog::State::connect_failed(const std::exception_ptr& error) {
  set(status_var, text("wifi_assistant_status_error"));
  set_button(*connect_button, true);
  std::string details;
  // The handlers run from specific to general: a NetworkNotConnected gets its own sentence with
  // the SSID, other standard exceptions go through connection_failure_details, and anything else
  // has no message to show.
  try {
    std::rethrow_exception(error);
  } catch (const NetworkNotConnected& not_connected) {
    details = text("wifi_assistant_not_connected", {not_connected.ssid()});
  } catch (const std::exception& other) {
    details = connection_failure_details(other);
  } catch (...) {
    details = "unknown error";
  }
  interp.show_error(path, text("error_title"), text("wifi_assistant_connection_failed", {details}));
}

// The order matters: window, State, variables, widgets, display, then the scan timer. The local
// ModalDialog ends with this constructor; afterwards the State works with the window through its
// path alone.
WiFiAssistantDialog::WiFiAssistantDialog(tk::Interp& interp, const widgets::Style& style, const std::string& parent,
                                         i18n::TextLookup text, WifiAssistantServices services) {
  // The dialog window: icon, title, background, resizable, the grab, no transient relation to the parent.
  widgets::ModalDialog dialog(interp, style, parent,
                              {.name = "",
                               .stem = "wifi_assistant",
                               .title = text("wifi_assistant_title"),
                               .window_icon = widgets::WindowIcon::Warn,
                               .icon_warning_name = "WiFiAssistantDialog",
                               .transient = false,
                               .resizable = true});
  const std::string& path = dialog.path();
  // `text` is moved only here, after the window title has been looked up with it.
  state_ = std::make_shared<State>(
      State{.interp = interp, .style = style, .path = path, .text = std::move(text), .services = std::move(services)});
  State& s = *state_;
  // The callbacks hold weak pointers only, so without this the dialog would stop reacting once the
  // caller dropped its object.
  interp.keep_alive_with(path, state_);
  // The leading "::" makes the variables global, and the window path keeps them apart per dialog:
  // for path ".w" the status variable's name ends in ".w_status".
  const std::string stem = "::quorvel_wifi" + path;
  s.status_var = stem + "_status";
  s.manual_ssid_var = stem + "_manual_ssid";
  s.password_var = stem + "_password";
  s.show_password_var = stem + "_show_password";
  s.password_info_var = stem + "_password_info";
  s.auto_connect_var = stem + "_auto_connect";
  // Written before the trace exists; a traced write at this point would reach the connect button
  // before it has been built.
  s.set(s.manual_ssid_var, "");
  // The automatic connection is ticked from the start.
  s.set(s.auto_connect_var, "1");
  s.set(s.status_var, s.text("wifi_assistant_status_scanning"));
  s.set(s.password_var, "");
  s.set(s.show_password_var, "0");
  s.set(s.password_info_var, "");
  // The variables go with the window; the pass-phrase must not stay behind in the interpreter.
  interp.unset_when_destroyed(path, variables());

  s.build_ui(state_);
  // Lets Tk work out the pending layout, so the window has its real size when it is shown.
  interp.update_idletasks();
  dialog.show();
  s.maximize_window();
  // The first scan waits for the configured delay, by which time the window may have been closed
  // again; hence both checks.
  interp.after(static_cast<int>(s.services.first_scan_delay.count()), [weak = std::weak_ptr<State>(state_)] {
    if (auto state = weak.lock(); state && state->alive()) state->start_scan(state);
  });
}

WiFiAssistantDialog::WiFiAssistantDialog(std::shared_ptr<State> state) : state_(std::move(state)) {}

const std::string& WiFiAssistantDialog::path() const { return state_->path; }
void WiFiAssistantDialog::_start_scan() { state_->start_scan(state_); }
void WiFiAssistantDialog::_update_network_list(std::vector<WifiNetwork> networks) {
  state_->update_network_list(std::move(networks));
}
void WiFiAssistantDialog::_scan_failed(const std::string& error_text) { state_->scan_failed(error_text); }

void WiFiAssistantDialog::_set_keyboard_target(const std::optional<std::string>& widget) {
  State& s = *state_;
  if (!widget || !s.keyboard_frame) return;
  s.keyboard_frame->set_target(widget);
  s.keyboard_frame->set_enabled(true);
}

void WiFiAssistantDialog::_on_network_selected() {
  State& s = *state_;
  const std::vector<std::string> chosen = s.interp.split_list(s.interp.call_obj({s.network_listbox, "curselection"}));
  if (chosen.empty()) {
    s.selected_network_index.reset();
    s.set_button(*s.connect_button, false);
    return;
  }
  const std::size_t index = static_cast<std::size_t>(std::stoul(chosen.front()));
  if (index >= s.networks.size()) return;
  s.selected_network_index = index;
  const WifiNetwork network = s.networks[index];
  s.set_button(*s.connect_button, true);
  s.suspend_manual_trace = true;
  try {
    s.set(s.manual_ssid_var, network.ssid);
    // Keys of the keyboard then add to the end of the name.
    s.interp.call({s.manual_ssid_entry, "icursor", "end"});
  } catch (...) {
    s.suspend_manual_trace = false;
    throw;
  }
  s.suspend_manual_trace = false;
  if (network.requires_password) {
    s.reset_password(true, false);
    s.set(s.password_info_var, "");
    _set_keyboard_target(s.password_entry);
  } else {
    s.reset_password(false, true);
    s.set(s.password_info_var, s.text("wifi_assistant_open_network"));
    _set_keyboard_target(s.manual_ssid_entry);
  }
}

void WiFiAssistantDialog::_manual_entry_focus() {
  State& s = *state_;
  s.interp.call({s.network_listbox, "selection", "clear", 0, "end"});
  s.selected_network_index.reset();
  s.set_button(*s.connect_button, !base::trim(s.get(s.manual_ssid_var)).empty());
  s.set_state(s.password_entry, true);
  s.set_state(s.show_password_check, true);
  s.set(s.password_info_var, "");
  _set_keyboard_target(s.manual_ssid_entry);
}

void WiFiAssistantDialog::_on_manual_ssid_change() {
  State& s = *state_;
  if (s.suspend_manual_trace) return;
  if (!base::trim(s.get(s.manual_ssid_var)).empty()) {
    s.set_button(*s.connect_button, true);
    s.reset_password(true, false);
  } else if (!s.selected_network_index) {
    s.set_button(*s.connect_button, false);
    s.reset_password(false, true);
    s.set(s.password_info_var, "");
  }
}

void WiFiAssistantDialog::_toggle_password_visibility() {
  State& s = *state_;
  const bool show = s.get(s.show_password_var) == "1";
  s.interp.call({s.password_entry, "configure", "-show", show ? "" : "*"});
  s.interp.call({s.show_password_check, "configure", "-text",
                 s.text(show ? "wifi_assistant_hide_password" : "wifi_assistant_show_password")});
}

void WiFiAssistantDialog::_connect_selected_network() { state_->connect_selected_network(state_); }
void WiFiAssistantDialog::_connect_succeeded(const WifiNetwork& network) { state_->connect_succeeded(network); }
void WiFiAssistantDialog::_connect_failed(const std::exception_ptr& error) { state_->connect_failed(error); }

const std::vector<WifiNetwork>& WiFiAssistantDialog::networks() const { return state_->networks; }
std::optional<std::size_t> WiFiAssistantDialog::selected_network_index() const {
  return state_->selected_network_index;
}
// The list of what is unset when the window goes. A new variable must be added here too, or it
// stays in the interpreter. The names have to be filled in before the call, as the constructor
// does.
std::vector<std::string> WiFiAssistantDialog::variables() const {
  const State& s = *state_;
  return {s.status_var,        s.manual_ssid_var,   s.password_var,
          s.show_password_var, s.password_info_var, s.auto_connect_var};
}
const std::string& WiFiAssistantDialog::network_listbox() const { return state_->network_listbox; }
const std::string& WiFiAssistantDialog::manual_ssid_entry() const { return state_->manual_ssid_entry; }
const std::string& WiFiAssistantDialog::password_entry() const { return state_->password_entry; }
const std::string& WiFiAssistantDialog::show_password_check() const { return state_->show_password_check; }
const std::string& WiFiAssistantDialog::auto_connect_check() const { return state_->auto_connect_check; }
// This and the next two accessors dereference optionals, which holds because the constructor has
// run build_ui before a caller can get here.
const widgets::ModernButton& WiFiAssistantDialog::refresh_button() const { return *state_->refresh_button; }
const widgets::ModernButton& WiFiAssistantDialog::connect_button() const { return *state_->connect_button; }
const widgets::OnScreenKeyboardFrame& WiFiAssistantDialog::keyboard_frame() const { return *state_->keyboard_frame; }

} // namespace network
