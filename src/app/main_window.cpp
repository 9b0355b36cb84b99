// StatusAgentApp members of the main window: the header with logo and title, the status card with its
// eleven rows, the quick-access card, and the reporting-status row.
#include "app/status_agent_app.h"

#include <algorithm>

#include "app/main_window.h"
#include "widgets/frames.h"
#include "widgets/style.h"

namespace app {

namespace {

struct StatusItem {
  const char* key;
  const char* icon; // shown as it is, variation selector included; not looked up
};

// Top to bottom.
constexpr StatusItem kStatusItems[] = {
    {"label_status", "\u2139\uFE0F"},
    {"label_hostname", "\U0001F4BB"},
    {"label_network", "\U0001F310"},
    {"label_uptime", "\u23F1\uFE0F"},
    {"label_print_jobs", "\U0001F5A8\uFE0F"},
    {"label_persistent_prints", "\U0001F5A8\uFE0F"},
    {"label_sessions_since_start", "\U0001F4F8"},
    {"label_sessions_total", "\U0001F4F8"},
    {"label_material_info", "\U0001F4E6"},
    {"label_last_report", "\U0001F552"},
    {"app_version", "\U0001F3F7\uFE0F"},
};

// The full gap above and below each status row and each quick-access button.
constexpr int kRowGap = 10;

// Keeps every widget packed in `column` whole when the column is shorter than the rows with their full gaps
// ask for: the gaps above and below each row shrink evenly (down to none), the rows never do. With room to
// spare every row keeps its full gap, so a large screen shows the column exactly as it is packed.
void fit_row_gaps(tk::Interp& tk, const std::string& column, const std::vector<std::string>& rows) {
  int rows_height = 0;
  for (const std::string& row : rows) rows_height += tk.call_int({"winfo", "reqheight", row});
  const int spare = tk.call_int({"winfo", "height", column}) - rows_height;
  const int gap = std::clamp(spare / (2 * static_cast<int>(rows.size())), 0, kRowGap);
  for (const std::string& row : rows) {
    if (tk.call_int({"dict", "get", tk.call_obj({"pack", "info", row}), "-pady"}) != gap) {
      tk.call({"pack", "configure", row, "-pady", gap});
    }
  }
}

} // namespace

void StatusAgentApp::create_widgets() {
  const theme::Palette& c = COLORS;
  auto frame = [&](const std::string& path, const std::string& bg) {
    tk.call({"frame", path, "-background", bg});
    return path;
  };
  auto pair = [](int a, int b) { return tk::Obj::list({a, b}); };

  std::string main_container = frame(".main", c.bg);
  tk.call({"pack", main_container, "-fill", "both", "-expand", 1, "-padx", 20, "-pady", 20});

  std::string header_frame = frame(main_container + ".header", c.bg);
  tk.call({"pack", header_frame, "-pady", pair(0, 10), "-fill", "x"});
  std::string logo_title_frame = frame(header_frame + ".logo_title", c.bg);
  tk.call({"pack", logo_title_frame, "-expand", 1, "-anchor", "center"});
  main_window->logo_container = logo_title_frame;

  std::string title = logo_title_frame + ".title";
  tk.call({"label", title, "-text", get_string("app_main_title"), "-font", _font(18), "-background", c.bg,
           "-foreground", c.text});
  tk.call({"pack", title, "-side", "left", "-anchor", "w"});
  main_window->title_label = title;
  refresh_logo_image();

  std::string content_frame = frame(main_container + ".content", c.bg);
  tk.call({"pack", content_frame, "-fill", "both", "-expand", 1});

  // A card: a rounded card with a 50-pixel header strip and a content frame below it.
  auto card = [&](const std::string& side_frame, const std::string& header_key, const std::string& text_key) {
    widgets::RoundedCard::Options options;
    options.padding = 0;
    options.name = "card";
    widgets::RoundedCard rounded(tk, style, side_frame, options);
    tk.call({"pack", rounded.path(), "-fill", "both", "-expand", 1});
    std::string strip = frame(rounded.body() + ".strip", c.primary);
    tk.call({strip, "configure", "-height", 50});
    tk.call({"pack", strip, "-fill", "x"});
    tk.call({"pack", "propagate", strip, 0});
    std::string heading = strip + ".title";
    tk.call({"label", heading, "-text", get_string(text_key), "-font", _font(14, "bold"), "-background", c.primary,
             "-foreground", "white", "-borderwidth", 0}); // flat: no border to draw, and whole in the strip
    tk.call({"pack", heading, "-pady", 12, "-padx", 20});
    main_window->headers.emplace_back(header_key, heading);
    std::string content = frame(rounded.body() + ".content", c.card_bg);
    tk.call({"pack", content, "-fill", "both", "-expand", 1, "-padx", 24, "-pady", 24});
    return content;
  };

  std::string left_frame = frame(content_frame + ".left", c.bg);
  tk.call({"pack", left_frame, "-side", "left", "-fill", "both", "-expand", 1, "-padx", pair(0, 20)});
  std::string status_content = card(left_frame, "status_header", "system_status_header");

  int index = 0;
  std::vector<std::string> rows;
  for (const StatusItem& item : kStatusItems) {
    std::string row = frame(status_content + ".row" + std::to_string(index++), c.card_bg);
    tk.call({"pack", row, "-fill", "x", "-pady", kRowGap});
    rows.push_back(row);
    std::string icon = row + ".icon";
    tk.call({"label", icon, "-text", item.icon, "-font", tk::Obj::list({"Segoe UI Emoji", 16}), "-background",
             c.card_bg, "-foreground", c.text_light, "-anchor", "center", "-width", 2});
    tk.call({"pack", icon, "-side", "left", "-padx", pair(0, 6)});
    std::string name = row + ".name";
    tk.call({"label", name, "-text", get_string(item.key), "-font", _font(11), "-background", c.card_bg, "-foreground",
             c.text_light});
    tk.call({"pack", name, "-side", "left"});
    std::string value = row + ".value";
    tk.call(
        {"label", value, "-text", "-", "-font", _font(11, "bold"), "-background", c.card_bg, "-foreground", c.text});
    tk.call({"pack", value, "-side", "left", "-padx", pair(10, 0)});
    main_window->labels.emplace_back(item.key, StatusRow{name, value});
  }
  tk.bind(status_content, "<Configure>",
          [this, status_content, rows](const tk::Interp::Args&) { fit_row_gaps(tk, status_content, rows); });
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const StatusRow& row = main_window->labels[i].second;
    // A value longer than its row's room (a long status text on a narrow card) wraps onto a further line
    // instead of running past the card's edge; the taller row then takes its room from the gaps.
    // The room changes with the row's width and with the name's (a language switch).
    auto rewrap = [this, status_content, rows, frame = rows[i], name = row.name_label,
                   value = row.value_label](const tk::Interp::Args&) {
      // The label's border and inner padding lie around the wrapped text.
      const int room = tk.call_int({"winfo", "width", frame}) - tk.call_int({"winfo", "x", name}) -
                       tk.call_int({"winfo", "width", name}) - 10 - widgets::label_insets(tk, value);
      if (room > 0 && tk.call_int({value, "cget", "-wraplength"}) != room) {
        tk.call({value, "configure", "-wraplength", room, "-justify", "left"});
      }
      fit_row_gaps(tk, status_content, rows);
    };
    tk.bind(rows[i], "<Configure>", rewrap);
    tk.bind(row.name_label, "<Configure>", rewrap);
  }
  if (const StatusRow* version = main_window->find_label("app_version")) {
    tk.call({version->value_label, "configure", "-text", std::string(APP_VERSION)});
  }

  std::string right_frame = frame(content_frame + ".right", c.bg);
  tk.call({"pack", right_frame, "-side", "right", "-fill", "both", "-expand", 1, "-padx", pair(20, 0)});
  std::string actions_content = card(right_frame, "quick_access_header", "quick_access_header");

  struct ButtonConfig {
    const char* key;
    void (StatusAgentApp::*command)();
    const std::string& color;
  };
  const ButtonConfig button_configs[] = {
      {"btn_photobooth_start", &StatusAgentApp::_open_photobooth_start_dialog, c.success},
      {"btn_wifi_connect", &StatusAgentApp::_create_wifi_instructions_dialog, c.primary},
      {"btn_captive_portal", &StatusAgentApp::_open_captive_portal_dialog, c.primary},
      {"btn_internet_test", &StatusAgentApp::start_internet_speed_test, c.primary},
      {"btn_remote_support", &StatusAgentApp::start_remote_support, c.warning},
      {"btn_switch_language", &StatusAgentApp::_open_language_selection_dialog, c.text_light},
      {"btn_help_contact", &StatusAgentApp::show_help_contact, c.text_light},
  };
  auto make_button = [&](const ButtonConfig& config) {
    widgets::ModernButton::Options options;
    options.text = get_string(config.key);
    options.command = [this, command = config.command] { (this->*command)(); };
    options.bg = config.color;
    options.hover_bg = _darken_color(config.color);
    options.name = config.key;
    widgets::ModernButton button(tk, style, actions_content, options);
    main_window->buttons.emplace_back(config.key, button);
    return button.path();
  };
  std::vector<std::string> action_buttons;
  for (const ButtonConfig& config : button_configs) {
    action_buttons.push_back(make_button(config));
    tk.call({"pack", action_buttons.back(), "-fill", "x", "-pady", kRowGap, "-padx", 40});
  }
  action_buttons.push_back(make_button({"btn_service_menu", &StatusAgentApp::_open_service_menu_with_pin, c.primary}));
  tk.call({"pack", action_buttons.back(), "-side", "bottom", "-fill", "x", "-pady", kRowGap, "-padx", 40});
  // The buttons' heights never change: the card's own resizes are all that refit their gaps.
  tk.bind(actions_content, "<Configure>", [this, actions_content, action_buttons](const tk::Interp::Args&) {
    fit_row_gaps(tk, actions_content, action_buttons);
  });
}

void StatusAgentApp::update_gui_status(std::string_view text_key, std::string_view color) {
  gui_thread_.check();
  std::string shown(color);
  if (color == "green") {
    shown = COLORS.success;
  } else if (color == "red") {
    shown = COLORS.danger;
  } else if (color == "orange") {
    shown = COLORS.warning;
  }
  std::string text = text_key.empty() ? std::string() : get_string(text_key);
  if (const StatusRow* row = main_window->find_label("label_status")) {
    tk.call({row->value_label, "configure", "-text", text, "-foreground", shown});
  }
}

} // namespace app
