// StatusAgentApp members of the language dialog and of the re-labelling of the main window.
#include "app/status_agent_app.h"

#include "app/main_window.h"
#include "i18n/translations.h"
#include "widgets/modal_dialog.h"

#include <set>

namespace app {

// The heading and buttons take their wording from the language current when the dialog is built,
// and nothing here re-words them after a click, because the click also closes the dialog.
void StatusAgentApp::_open_language_selection_dialog() {
  // Centred on the root window, each half the floor of the division.
  widgets::ModalDialog dialog(tk, style, root,
                              {.name = "lang_dialog",
                               .title = get_string("menu_language"),
                               .window_icon = widgets::WindowIcon::Warn,
                               .icon_warning_name = "Sprachauswahldialog",
                               .placement = widgets::Placement::ParentCentreFloored,
                               .size = widgets::Size{300, 520}});
  std::string heading = dialog.path() + ".heading";
  tk.call({"label", heading, "-text", get_string("menu_language"), "-font", _font(14, "bold"), "-background", COLORS.bg,
           "-foreground", COLORS.text});
  tk.call({"pack", heading, "-pady", 20});

  for (const auto& [code, name] : i18n::LANGUAGE_DISPLAY_NAMES) {
    widgets::ModernButton::Options options;
    options.text = std::string(name);
    options.bg = COLORS.primary;
    options.hover_bg = _darken_color(COLORS.primary);
    // Keeps its own copy of the code, since the loop variable is gone by the time a click arrives.
    // The switch comes before the close, so the main window is already re-labelled when the dialog
    // goes away.
    options.command = [this, lang = std::string(code), close = dialog.closer()] {
      switch_language(lang);
      close(std::nullopt);
    };
    // Tk needs sibling widgets to have different names; the language code provides that.
    options.name = "lang_" + std::string(code);
    widgets::ModernButton button(tk, style, dialog.path(), options);
    tk.call({"pack", button.path(), "-fill", "x", "-pady", 5, "-padx", 20});
  }
  // Comes last so that the heading and the buttons are already packed.
  dialog.run();
}

// Re-labels the existing widgets in place through get_string, which reads the current language.
// The new language must therefore be set beforehand, as switch_language does.
void StatusAgentApp::update_ui_language() {
  tk.call({"wm", "title", root, get_string("window_title")});
  if (main_window->title_label) {
    tk.call({*main_window->title_label, "configure", "-text", get_string("app_main_title")});
  }
  // Pairs a header's key in the main window with its text key; the two can differ, as for
  // status_header.
  for (const auto& [key, text_key] : {std::pair<const char*, const char*>{"status_header", "system_status_header"},
                                      {"quick_access_header", "quick_access_header"}}) {
    for (const auto& [header_key, label] : main_window->headers) {
      if (header_key == key) tk.call({label, "configure", "-text", get_string(text_key)});
    }
  }

  // The reporting-status row is re-worded only while it shows one of these two texts, in any language.
  std::set<std::string> running_variants;
  std::set<std::string> no_config_variants;
  // The label still holds the wording of the earlier language, which is no longer known here, so
  // the texts of every language are collected for comparison.
  for (const auto& [code, name] : i18n::LANGUAGE_DISPLAY_NAMES) {
    // lookup_text applies the same icon spacing as get_string, so the strings can match exactly. A
    // list value leaves `text` empty and is skipped; otherwise an empty label could count as a
    // match.
    std::string running = i18n::lookup_text(code, "status_running").text;
    std::string no_config = i18n::lookup_text(code, "status_no_config").text;
    if (!running.empty()) running_variants.insert(running);
    if (!no_config.empty()) no_config_variants.insert(no_config);
  }

  // The map key of a row is also the text key of its name; only the rows singled out below have
  // their value touched.
  for (const auto& [key, row] : main_window->labels) {
    tk.call({row.name_label, "configure", "-text", get_string(key)});
    if (key == "label_status") {
      std::string current = tk.call({row.value_label, "cget", "-text"});
      // A text in neither set stays as it is, so a different status is not overwritten.
      if (running_variants.count(current)) {
        tk.call({row.value_label, "configure", "-text", get_string("status_running")});
      } else if (no_config_variants.count(current)) {
        tk.call({row.value_label, "configure", "-text", get_string("status_no_config")});
      }
    } else if (key == "label_material_info") {
      _update_material_info_label();
    } else if (key == "app_version") {
      tk.call({row.value_label, "configure", "-text", std::string(APP_VERSION)});
    }
  }

  // Button keys serve as text keys too; only the text is set in the changes.
  for (auto& [key, button] : main_window->buttons) {
    widgets::ModernButton::Changes changes;
    changes.text = get_string(key);
    button.configure(changes);
  }
  update_service_menu_language();
  update_dynamic_info();
}

} // namespace app
