/*
 * Builds the settings form from a copy of the settings, runs it as a modal dialog and hands the
 * edited values to the application's save function. The constructor makes the window and a shared
 * state object, lets that state build the rows, then runs the dialog. Building records which entry
 * widget or Tcl variable belongs to each setting key; saving walks the same records to read the
 * form back, so a setting that is not recorded is not collected. The service PIN is the exception:
 * it lives in the state, and its row shows only a mask or a prompt. Button commands, the mode
 * trace and the close request reach the state through weak pointers, so one that fires after the
 * state has gone does nothing.
 */
#include "service/gui/settings_dialog.h"

#include "base/log.h"
#include "base/path_text.h"
#include "theme/colors.h"
#include "widgets/dialog_frame.h"
#include "widgets/frames.h"
#include "widgets/modal_dialog.h"
#include "widgets/modern_button.h"
#include "widgets/pin_pad_dialog.h"

#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

namespace service {

namespace {

// Fixed text, not derived from the PIN, so a four-digit and an eight-digit PIN look the same and
// the row does not give away the length.
constexpr const char* kMaskedPin = "********";

using FileTypes = std::vector<FileType>;

// The list is a function-local static, built on the first call and kept until the program ends;
// build() relies on that when it takes its address. Several patterns of one entry are separated by
// spaces within a single string.
const FileTypes& photobooth_file_types() {
  static const FileTypes types{{"Python/Executables", "*.exe *.py *.pyw"}, {"All files", "*.*"}};
  return types;
}

const FileTypes& remote_support_file_types() {
  static const FileTypes types{{"Executable files", "*.exe"}, {"All files", "*.*"}};
  return types;
}

// Uses the error-code form of current_path, so a working folder that was deleted or cannot be read
// yields "." instead of an exception in the middle of a button click.
std::string working_folder() {
  std::error_code error;
  const std::filesystem::path cwd = std::filesystem::current_path(error);
  return error ? std::string(".") : base::path_to_utf8(cwd);
}

// The Tcl variables of the dialog at `path`: the server mode, the setup code and one per switch.
std::string mode_variable(const std::string& path) { return "::quorvel_settings_mode" + path; }
// The window path is part of each variable name, so the values belong to one window and two
// windows with different paths cannot overwrite each other.
std::string code_variable(const std::string& path) { return "::quorvel_settings_code" + path; }
std::string switch_variable(const std::string& path, std::string_view key) {
  return "::quorvel_settings_" + std::string(key) + path;
}

// Lists every Tcl variable the form sets, so that all of them can be unset with the window: mode,
// code and one per switch, six names for the four switches. A variable newly added to build() has
// to be added here too, or it stays behind in the interpreter.
std::vector<std::string> variables(const std::string& path) {
  std::vector<std::string> names{mode_variable(path), code_variable(path)};
  for (std::string_view key : SETTINGS_SWITCH_KEYS) names.push_back(switch_variable(path, key));
  return names;
}

} // namespace

// The dialog's state, kept alive by its window; the widgets' commands hold it weakly.
struct SettingsDialogState {
  // Interpreter and style are held by reference, so both must outlive the state; the strings,
  // services and settings below are the state's own.
  tk::Interp& interp;
  const widgets::Style& style;
  // Needed beyond opening the dialog: a failure after the dialog has closed is reported over this
  // window, because the dialog's own can no longer carry a message box.
  std::string parent;
  std::string path;
  SettingsDialogServices services;
  i18n::TextLookup language_getter;
  // The values the form starts from. Edits are not written back here; they stay in the widgets,
  // the Tcl variables and the PIN field until a save collects them.
  SettingList config_data;
  widgets::ModalDialog::Closer close;

  std::string form{};
  /// Setting key -> Tk path of its text entry, in row order.
  std::vector<std::pair<std::string, std::string>> entries{};
  /// Setting key -> Tcl variable of its switch (1 on, 0 off), in row order.
  std::vector<std::pair<std::string, std::string>> checkbox_vars{};
  // Holds the name of the Tcl variable, not the mode itself; the current mode has to be read from
  // the interpreter.
  std::string server_mode_var{};
  // Labels and entries of the own-server rows, shown in custom mode only. The next list is its
  // counterpart for portal mode; a widget that belongs to one mode must be in the matching list,
  // or it stays visible in both.
  std::vector<std::string> manual_server_widgets{};
  std::vector<std::string> hardware_code_widgets{};
  std::string hardware_code_var{};
  std::string hardware_code_entry{};
  std::string service_pin_display{};
  // The PIN in clear, as stored or as last accepted from the PIN pad. This field is what a save
  // reads, since the label on the form shows only a mask or a prompt.
  std::string _current_service_pin_value{};

  // Returns the first match, so with a duplicate key the earlier value wins. The fallback applies
  // only when the key is absent: a setting stored as empty text comes back empty and is not
  // replaced by its default.
  std::string stored(std::string_view key, const std::string& fallback) const {
    for (const auto& [k, v] : config_data) {
      if (k == key) return v;
    }
    return fallback;
  }

  // Gives an empty string for a key without a text entry. The pickers do not meet that case,
  // because build() creates each path entry before the button that looks it up.
  std::string entry_of(std::string_view key) const {
    for (const auto& [k, entry] : entries) {
      if (k == key) return entry;
    }
    return {};
  }

  // Places a widget with the form's usual padding, 10 across and 8 down, unless the caller names
  // its own. Each direction is checked separately: the hint row passes -pady {0 8} and so keeps
  // that, yet still gets -padx 10.
  void grid(const std::string& widget, int row, int column, std::vector<tk::Obj> extra = {}) {
    std::vector<tk::Obj> words{"grid", widget, "-row", row, "-column", column};
    words.insert(words.end(), extra.begin(), extra.end());
    bool has_padx = false, has_pady = false;
    for (const tk::Obj& word : extra) {
      has_padx = has_padx || word.str() == "-padx";
      has_pady = has_pady || word.str() == "-pady";
    }
    if (!has_padx) words.insert(words.end(), {"-padx", 10});
    if (!has_pady) words.insert(words.end(), {"-pady", 8});
    interp.call(words);
  }

  std::string row_label(const std::string& name, const std::string& text, int row) {
    const std::string label = form + "." + name;
    interp.call({"label", label, "-text", text, "-font", style.font(11, "bold"), "-foreground", style.colors.text,
                 "-background", style.colors.card_bg});
    grid(label, row, 0, {"-sticky", "w"});
    return label;
  }

  // Creates the entry, fills it with the stored value or the key's default, and records it for
  // saving and for the picker. It does not place the widget: the caller must grid or pack it,
  // which lets the path rows put theirs inside a frame. Masking changes only what is displayed;
  // reading the entry returns the real text.
  std::string text_entry(const std::string& widget, int width, bool masked, std::string_view key) {
    std::vector<tk::Obj> words{"ttk::entry", widget, "-width", width, "-font", style.font(11)};
    if (masked) words.insert(words.end(), {"-show", "*"});
    interp.call(words);
    interp.call({widget, "insert", 0, stored(key, settings_entry_default(key))});
    entries.emplace_back(std::string(key), widget);
    return widget;
  }

  widgets::ModernButton small_button(const std::string& parent_path, const std::string& name, const std::string& text,
                                     std::function<void(SettingsDialogState&)> action,
                                     const std::weak_ptr<SettingsDialogState>& self) {
    widgets::ModernButton::Options options;
    options.text = text;
    options.bg = style.colors.text_light;
    options.hover_bg = theme::_darken_color(style.colors.text_light);
    options.padx = 5;
    options.pady = 5;
    // As wide as its caption: a picker button at the default canvas width left no room for its path.
    options.width_from_caption = true;
    options.name = name;
    // The lock holds the state for the whole action, so an action during which the window is
    // destroyed can still use its members until it returns.
    options.command = [self, action = std::move(action)] {
      if (auto state = self.lock()) action(*state);
    };
    return widgets::ModernButton(interp, style, parent_path, options);
  }

  // Creates all rows from top to bottom with a running row number, then the mode trace and the
  // bar's buttons. The order matters: the mode refresh needs both widget lists complete, and the
  // PIN label must exist before its text is set.
  void build(const std::weak_ptr<SettingsDialogState>& self) {
    const theme::Palette& colors = style.colors;
    const std::string title = language_getter("config_dialog_title");

    widgets::HeaderBand(interp, style, path, {.text = title, .flat_title = true});

    // The button bar is packed before the body, at the bottom, so that a form taller than the window can
    // never squeeze it out.
    const std::string bar = path + ".buttons";
    interp.call({"frame", bar, "-background", colors.bg});
    interp.call({"pack", bar, "-side", "bottom", "-fill", "x", "-padx", 20, "-pady", tk::Obj::list({"8", "20"})});

    const std::string body = widgets::ModernFrame(interp, style, path, {}, "body").path();
    interp.call({"pack", body, "-side", "top", "-fill", "both", "-expand", 1, "-padx", 20, "-pady",
                 tk::Obj::list({"20", "10"})});
    widgets::ScrollableFrame scroll(interp, style, body, colors.card_bg, colors.card_bg, {}, "scroll");
    interp.call({"pack", scroll.path(), "-fill", "both", "-expand", 1});
    form = scroll.content();
    // Only the middle column takes up spare width, so entries made sticky to both sides widen with
    // the window while the labels keep their size.
    interp.call({"grid", "columnconfigure", form, 1, "-weight", 1});

    // Row 0: the server connection.
    int row = 0;
    row_label("label_server_mode", language_getter("label_server_mode"), row);
    server_mode_var = mode_variable(path);
    // Set before the radio buttons exist, so that the matching one appears selected from the
    // start, and before the trace is added, so that this write does not trigger a refresh of rows
    // not yet made.
    interp.call({"set", server_mode_var, initial_server_mode(config_data)});
    const std::string mode = form + ".mode";
    interp.call({"frame", mode, "-background", colors.card_bg});
    grid(mode, row, 1, {"-columnspan", 2, "-sticky", "w"});
    for (const auto& [name, key, value] : {std::tuple{"custom", "server_mode_custom", SERVER_MODE_CUSTOM},
                                           std::tuple{"velisto", "server_mode_velisto", SERVER_MODE_VELISTO}}) {
      const std::string radio = mode + "." + name;
      interp.call({"ttk::radiobutton", radio, "-text", language_getter(key), "-variable", server_mode_var, "-value",
                   value, "-style", "TRadiobutton"});
      interp.call({"pack", radio, "-anchor", "w", "-pady", 2});
    }
    ++row;

    // Rows 1 and 2: the setup code and its hint (portal mode).
    hardware_code_var = code_variable(path);
    // Fetched in both modes, not just in portal mode, so the row is already filled when the
    // operator switches over. Without a provider the code is empty.
    interp.call({"set", hardware_code_var,
                 services.get_hardware_fingerprint ? services.get_hardware_fingerprint() : std::string()});
    const std::string code_label = row_label("hardware_code_label", language_getter("label_hardware_code"), row);
    const std::string code_frame = form + ".hardware_code_frame";
    interp.call({"frame", code_frame, "-background", colors.card_bg});
    grid(code_frame, row, 1, {"-columnspan", 2, "-sticky", "ew"});
    interp.call({"grid", "columnconfigure", code_frame, 0, "-weight", 1});
    hardware_code_entry = code_frame + ".entry";
    // The text arrives through the variable because a read-only entry ignores inserts; the
    // operator can still select and copy it.
    interp.call({"ttk::entry", hardware_code_entry, "-width", 40, "-font", style.font(11), "-textvariable",
                 hardware_code_var, "-state", "readonly"});
    interp.call({"grid", hardware_code_entry, "-row", 0, "-column", 0, "-sticky", "ew"});
    const std::string hint = form + ".hardware_code_hint";
    interp.call({"label", hint, "-text", language_getter("hardware_code_hint"), "-font", style.font(10), "-foreground",
                 colors.text_subtle, "-background", colors.card_bg, "-wraplength", 380, "-justify", "left"});
    grid(hint, row + 1, 1, {"-columnspan", 2, "-sticky", "w", "-pady", tk::Obj::list({"0", "8"})});
    // The label, the frame and the hint are enough: the entry sits inside the frame and disappears
    // and returns with it.
    hardware_code_widgets = {code_label, code_frame, hint};
    row += 2;

    // Rows 3 to 5: the own server (custom mode).
    for (const auto& [key, masked] :
         {std::pair{"server_url", false}, {"api_key", true}, {"admin_backend_url", false}}) {
      const std::string label =
          row_label(std::string("label_") + key, language_getter(std::string("label_") + key), row);
      const std::string entry = text_entry(form + ".entry_" + key, 50, masked, key);
      grid(entry, row, 1, {"-columnspan", 2, "-sticky", "ew"});
      // Both widgets of the row are listed, so the three own-server rows add six names that the
      // mode refresh hides or shows together.
      manual_server_widgets.push_back(label);
      manual_server_widgets.push_back(entry);
      ++row;
    }

    // Row 6: the photobooth admin PIN, masked and not stretched.
    row_label("label_photobooth_admin_pin", language_getter("label_photobooth_admin_pin"), row);
    grid(text_entry(form + ".entry_photobooth_admin_pin", 30, true, "photobooth_admin_pin"), row, 1,
         {"-columnspan", 2, "-sticky", "w"});
    ++row;

    // Rows 7 and 8: the program paths with their pickers.
    for (const auto& [key, types] : {std::pair{"photobooth_path", &photobooth_file_types()},
                                     std::pair{"remote_support_path", &remote_support_file_types()}}) {
      row_label(std::string("label_") + key, language_getter(std::string("label_") + key), row);
      const std::string frame = form + ".row_" + key;
      interp.call({"frame", frame, "-background", colors.card_bg});
      grid(frame, row, 1, {"-columnspan", 2, "-sticky", "ew"});
      const std::string entry = text_entry(frame + ".entry", 40, false, key);
      // The command gets its own copy of the key and the file types, since it runs long after this
      // loop's variables are gone. The key leads it to the entry recorded just above.
      widgets::ModernButton browse = small_button(
          frame, "browse", "Browse...",
          [entry_key = std::string(key), filetypes = *types](SettingsDialogState& s) {
            s._browse_file(entry_key, filetypes);
          },
          self);
      // The button is packed first: on a narrow row the entry gives up room, never the button.
      interp.call({"pack", browse.path(), "-side", "right", "-padx", tk::Obj::list({"5", "0"})});
      interp.call({"pack", entry, "-side", "left", "-fill", "x", "-expand", 1});
      ++row;
    }

    // Rows 9 to 14: contacts, upload address and the two numbers.
    for (const char* key : {"contact_phone", "contact_whatsapp", "contact_email", "upload_test_url",
                            "report_interval_seconds", "material_warning_threshold"}) {
      const std::string label_key = std::string("label_") + key;
      // The upload address has no translated label: its row reads the same in every language.
      const std::string text =
          std::string_view(key) == "upload_test_url" ? "Upload Test URL:" : language_getter(label_key);
      row_label(label_key, text, row);
      grid(text_entry(form + ".entry_" + key, 50, false, key), row, 1, {"-columnspan", 2, "-sticky", "ew"});
      ++row;
    }

    // Row 15: the service PIN, never shown, changed on the PIN pad.
    row_label("label_service_pin", language_getter("label_service_pin"), row);
    _current_service_pin_value = stored("service_pin", "");
    service_pin_display = form + ".service_pin_display";
    // Created without text; the call that follows fills in the mask or the prompt, and the same
    // call refreshes it after a change.
    interp.call({"label", service_pin_display, "-font", style.font(11), "-foreground", colors.text, "-background",
                 colors.card_bg});
    show_service_pin();
    grid(service_pin_display, row, 1, {"-sticky", "w"});
    widgets::ModernButton change = small_button(
        form, "service_pin_change", "Ändern...", [](SettingsDialogState& s) { s._change_service_pin(); }, self);
    grid(change.path(), row, 2, {"-sticky", "e"});
    ++row;

    // Rows 16 to 19: the switches.
    for (std::string_view key : SETTINGS_SWITCH_KEYS) {
      const std::string var = switch_variable(path, key);
      // Whatever form the stored value has, the variable gets exactly 1 or 0. These must equal the
      // check button's on and off values, and form_input() compares with "1" when it reads them
      // back.
      interp.call({"set", var, switch_is_on(stored(key, settings_switch_default(key))) ? 1 : 0});
      checkbox_vars.emplace_back(std::string(key), var);
      const std::string check = form + ".switch_" + std::string(key);
      interp.call({"ttk::checkbutton", check, "-text", language_getter("label_" + std::string(key)), "-variable", var,
                   "-onvalue", 1, "-offvalue", 0, "-style", "TCheckbutton"});
      grid(check, row, 0, {"-columnspan", 3, "-sticky", "w"});
      ++row;
    }

    // The mode switch swaps the rows at once.
    const std::string on_mode = interp.command(
        [self](const tk::Interp::Args&) {
          if (auto state = self.lock()) state->_refresh_server_mode_ui();
        },
        path);
    // From here on every write to the mode variable, including a click on a radio button,
    // refreshes the rows. The first write came before the trace, hence the direct call below to
    // bring the rows in line with the starting mode.
    interp.call({"trace", "add", "variable", server_mode_var, "write", on_mode});
    _refresh_server_mode_ui();

    for (const auto& [name, key, color, side, action] :
         {std::tuple{"cancel", "btn_cancel_config", colors.danger, "left", &SettingsDialogState::_on_cancel},
          std::tuple{"save", "btn_save_config", colors.success, "right", &SettingsDialogState::_on_save}}) {
      widgets::ModernButton::Options options;
      options.text = language_getter(key);
      options.bg = color;
      options.hover_bg = theme::_darken_color(color);
      options.name = name;
      // The table above pairs each button with a member function of the state, called here on the
      // locked object; a further button needs only another entry in that table.
      options.command = [self, action] {
        if (auto state = self.lock()) ((*state).*action)();
      };
      widgets::ModernButton button(interp, style, bar, options);
      interp.call({"pack", button.path(), "-side", side, "-padx", 10, "-expand", 1});
    }
  }

  void show_service_pin() {
    interp.call({service_pin_display, "configure", "-text",
                 _current_service_pin_value.empty() ? language_getter("enter_pin_here") : std::string(kMaskedPin)});
  }

  // Hides one group of rows and shows the other according to the mode variable. Hidden entries
  // still exist and keep their text, so switching back and forth loses nothing typed, and
  // form_input() reads them in either mode.
  void _refresh_server_mode_ui() {
    const bool portal = interp.call({"set", server_mode_var}) == SERVER_MODE_VELISTO;
    // A removed widget keeps its grid place and its text; gridding it again restores both.
    for (const std::string& widget : manual_server_widgets)
      interp.call({"grid", portal ? "remove" : "configure", widget});
    for (const std::string& widget : hardware_code_widgets)
      interp.call({"grid", portal ? "configure" : "remove", widget});
  }

  // Opens the picker with the text now in the entry as the hint for its starting folder, and the
  // working folder as the alternative. A chosen path replaces the whole entry text; it becomes a
  // setting only with a save.
  void _browse_file(const std::string& entry_key, const FileTypes& filetypes) {
    const std::string entry = entry_of(entry_key);
    FilePickerRequest request;
    request.parent = path;
    request.title = "Select " + language_getter("label_" + entry_key);
    request.filetypes = filetypes;
    request.initial_dir = settings_picker_initial_dir(interp.call({entry, "get"}), working_folder());
    const std::optional<std::string> chosen = pick_file(interp, request, services.file_picker);
    // No choice leaves the entry as it was. The entry may also have been destroyed while the
    // picker was open, and a command on a missing widget would be a Tcl error.
    if (!chosen || !interp.window_exists(entry)) return;
    interp.call({entry, "delete", 0, "end"});
    interp.call({entry, "insert", 0, *chosen});
  }

  // Runs the PIN pad over the dialog and takes over an accepted PIN. Without a result, or when the
  // dialog itself has gone meanwhile, nothing changes; a PIN that fails the check brings an error
  // box and the former one stays. The new PIN is only held in the state, so cancelling the dialog
  // discards it.
  void _change_service_pin() {
    widgets::NumericPinPadDialog pad(interp, style, path, "config_edit_title", "set_service_pin_prompt",
                                     _current_service_pin_value, language_getter);
    const std::optional<std::string>& pin = pad.get_pin();
    if (!pin || !interp.window_exists(path)) return;
    if (!is_acceptable_service_pin(*pin)) {
      interp.show_error(path, language_getter("error_title"), language_getter("pin_too_short"));
      return;
    }
    _current_service_pin_value = *pin;
    show_service_pin();
  }

  // Reads the form back as raw values, entries and switches in row order. Nothing is trimmed or
  // checked here; that is left to the functions that work on the result.
  SettingsFormInput form_input() {
    SettingsFormInput input;
    for (const auto& [key, entry] : entries) input.entries.emplace_back(key, interp.call({entry, "get"}));
    input.server_mode = interp.call({"set", server_mode_var});
    input.service_pin = _current_service_pin_value;
    for (const auto& [key, var] : checkbox_vars) input.switches.emplace_back(key, interp.call({"set", var}) == "1");
    return input;
  }

  // Checks, saves, confirms, closes and then runs the follow-up, in that order. A refusal or a
  // failed save returns early with the dialog still open, so the operator can correct the input
  // and try again without retyping it.
  void _on_save() {
    const SettingList updated_config = build_updated_config(form_input());
    if (const std::optional<std::string> refusal = settings_save_refusal(updated_config, language_getter)) {
      interp.show_error(path, language_getter("error_title"), *refusal);
      return;
    }
    try {
      if (services.save) services.save(updated_config);
    } catch (const std::exception& e) {
      interp.show_error(path, language_getter("error_title"), std::string("Error saving configuration: ") + e.what());
      return;
    }
    interp.show_info(path, language_getter("config_updated_title"), language_getter("config_save_success"));
    close(std::nullopt);
    // Runs after the close, so the follow-up does not work underneath an open settings dialog. Its
    // failure is caught separately, as the settings have been saved by then and there is no form
    // left to return to.
    try {
      if (services.after_save) services.after_save();
    } catch (const std::exception& e) {
      interp.show_error(parent, language_getter("error_title"), std::string("Error saving configuration: ") + e.what());
    }
  }

  void _on_cancel() { close(std::nullopt); }
};

ConfigSettingsDialog::ConfigSettingsDialog(tk::Interp& interp, const widgets::Style& style, const std::string& parent,
                                           SettingList config_data, SettingsDialogServices services) {
  // Copied out first because the services are moved into the state further down, while the title
  // and the state's own lookup still need it.
  i18n::TextLookup text = services.language_getter;
  const auto [width, height] = settings_dialog_size(interp.call_int({"winfo", "screenwidth", parent}),
                                                    interp.call_int({"winfo", "screenheight", parent}));
  widgets::ModalDialog dialog(interp, style, parent,
                              {.name = "config_dialog",
                               .title = text("config_dialog_title"),
                               .window_icon = widgets::WindowIcon::Warn,
                               .icon_warning_name = "ConfigSettingsDialog",
                               .placement = widgets::Placement::ParentCentreFloored,
                               .size = widgets::Size{width, height}});
  const std::string& window = dialog.path();
  // The minimum is capped by the opening size: a dialog opened 600 wide gets a minimum width of
  // 600, not 640, so it is not forced wider than the size computed for the screen.
  interp.call({"wm", "minsize", window, std::min(640, width), std::min(420, height)});

  auto state = std::make_shared<SettingsDialogState>(SettingsDialogState{.interp = interp,
                                                                         .style = style,
                                                                         .parent = parent,
                                                                         .path = window,
                                                                         .services = std::move(services),
                                                                         .language_getter = std::move(text),
                                                                         .config_data = std::move(config_data),
                                                                         .close = dialog.closer()});
  // Ties the state's life to the window, which lets the commands hold it weakly. The local pointer
  // keeps it as well until this constructor returns.
  interp.keep_alive_with(window, state);
  const std::weak_ptr<SettingsDialogState> self = state;
  // Closing the window by its frame takes the same path as the cancel button, so unsaved edits are
  // dropped without a question.
  dialog.on_close_request([self] {
    if (auto s = self.lock()) s->_on_cancel();
  });
  interp.unset_when_destroyed(window, variables(window));
  state->build(self);
  // Must come last, as it returns only once the dialog has closed; rows, trace and close handling
  // have to be in place before it.
  dialog.run();
}

} // namespace service
