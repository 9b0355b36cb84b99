#include "service/gui/service_menu_dialog.h"

#include "service/service_menu.h"
#include "theme/colors.h"
#include "widgets/dialog_frame.h"
#include "widgets/frames.h"
#include "widgets/modal_dialog.h"

namespace service {

using widgets::ModernButton;

// What has to outlast the constructor. The close handler refers to `path` in here, so the object
// stays at one address behind a shared pointer.
struct ServiceMenuDialog::State {
  // Only a reference: the interpreter must outlive this state.
  tk::Interp& interp;
  // Kept so that a language change can look the texts up again.
  i18n::TextLookup text;
  std::string path;
  // The label members hold widget paths, not the texts shown; update_ui_language uses them as Tcl
  // commands.
  std::string title_label{};
  std::string photobooth_group_label{};
  std::string system_group_label{};
  std::string config_group_label{};
  // Each button is stored with its text key, because the translated text alone would not lead back
  // to the key.
  std::vector<std::pair<std::string, ModernButton>> left_photobooth_buttons{};
  std::vector<std::pair<std::string, ModernButton>> left_system_buttons{};
  std::vector<std::pair<std::string, ModernButton>> right_config_buttons{};
};

namespace {

// Returns the path of the new label, which the caller keeps for later translation. `pad_top` sets
// the space above: 10 for the heading that opens a column, 20 for one that follows another group.
std::string add_heading(tk::Interp& interp, const widgets::Style& style, const std::string& column,
                        const std::string& name, const std::string& text, int pad_top) {
  const std::string label = column + "." + name;
  interp.call({"label", label, "-text", text, "-font", style.font(13, "bold"), "-foreground", style.colors.text,
               "-background", style.colors.card_bg, "-anchor", "w"});
  interp.call({"pack", label, "-anchor", "w", "-padx", 10, "-pady", tk::Obj::list({pad_top, 5})});
  return label;
}

void add_buttons(tk::Interp& interp, const widgets::Style& style, const std::string& column,
                 const std::vector<ServiceMenuButton>& table, const i18n::TextLookup& text,
                 std::vector<std::pair<std::string, ModernButton>>& into) {
  into.clear();
  for (const ServiceMenuButton& entry : table) {
    ModernButton button(interp, style, column,
                        {.command = entry.action,
                         .text = text(entry.key),
                         .bg = entry.color,
                         .hover_bg = theme::_darken_color(entry.color),
                         .wrap_caption = true,
                         .name = entry.key});
    interp.call({"pack", button.path(), "-fill", "x", "-padx", 10, "-pady", 8});
    into.emplace_back(entry.key, button);
  }
}

} // namespace

ServiceMenuDialog::ServiceMenuDialog(tk::Interp& interp, const widgets::Style& style, const std::string& parent,
                                     i18n::TextLookup language_getter, ServiceMenuTables tables) {
  const theme::Palette& colors = style.colors;
  const i18n::TextLookup& text = language_getter;

  // The screen is measured through `parent`, so that window must exist already.
  const int screen_width = interp.call_int({"winfo", "screenwidth", parent});
  const int screen_height = interp.call_int({"winfo", "screenheight", parent});
  const MenuGeometry geometry = service_menu_geometry(screen_width, screen_height);

  widgets::ModalDialog dialog(interp, style, parent,
                              {.stem = "service_menu",
                               .title = text("menu_service"),
                               .window_icon = widgets::WindowIcon::Warn,
                               .icon_warning_name = "ServiceMenuDialog",
                               .placement = widgets::Placement::ParentCentreFloored,
                               .size = widgets::Size{geometry.width, geometry.height}});
  // Created as soon as the window has a path, since the close handler and the recorded widget
  // paths below rely on it.
  state_ = std::make_shared<State>(State{.interp = interp, .text = text, .path = dialog.path()});
  const std::string& window = state_->path;
  // Keeps the user from shrinking the window below the minimum that was worked out for this
  // screen.
  interp.call({"wm", "minsize", window, geometry.min_width, geometry.min_height});
  // The close box destroys the menu at once; nothing is asked and the application is not told.
  dialog.on_close_request([&interp, window] {
    // `window` refers to the string inside State, not to a local of the constructor, so it remains
    // usable as long as State lives.
    if (interp.window_exists(window)) interp.call({"destroy", window});
  });

  // Keeps the path of the band's title label, so that the heading can be translated separately
  // from the window title.
  state_->title_label =
      widgets::HeaderBand(interp, style, window, {.text = text("menu_service"), .flat_title = true}).title();

  widgets::ModernFrame content_shell(interp, style, window, {}, "content_shell");
  interp.call({"pack", content_shell.path(), "-fill", "both", "-expand", 1, "-padx", 20, "-pady", 20});
  // The columns go into the scrollable's inner content frame, not into the scrollable itself, so
  // that a long menu can be scrolled.
  widgets::ScrollableFrame scrollable(interp, style, content_shell.path(), colors.card_bg, colors.card_bg, {},
                                      "scroll");
  interp.call({"pack", scrollable.path(), "-fill", "both", "-expand", 1});
  const std::string& content = scrollable.content();
  // Equal weights share out the surplus width evenly between the columns. They do not force equal
  // widths: a column with longer texts can still be wider.
  interp.call({"grid", "columnconfigure", content, 0, "-weight", 1});
  interp.call({"grid", "columnconfigure", content, 1, "-weight", 1});
  interp.call({"grid", "rowconfigure", content, 0, "-weight", 1});

  const std::string left = content + ".left";
  const std::string right = content + ".right";
  interp.call({"frame", left, "-background", colors.card_bg});
  interp.call({"frame", right, "-background", colors.card_bg});
  // The padding is one-sided towards the middle: 10 pixels here and 10 at the left of the other
  // column make a gap of 20, with none at the outer edges.
  interp.call({"grid", left, "-row", 0, "-column", 0, "-sticky", "nsew", "-padx", tk::Obj::list({0, 10}), "-pady", 10});
  interp.call(
      {"grid", right, "-row", 0, "-column", 1, "-sticky", "nsew", "-padx", tk::Obj::list({10, 0}), "-pady", 10});

  // The packer stacks widgets in the order of the calls, so each heading must come directly before
  // its own buttons.
  State& s = *state_;
  s.photobooth_group_label =
      add_heading(interp, style, left, "photobooth_heading", text("service_group_photobooth"), 10);
  add_buttons(interp, style, left, tables.left_column_buttons_photobox, text, s.left_photobooth_buttons);
  s.system_group_label = add_heading(interp, style, left, "system_heading", text("service_group_system"), 20);
  add_buttons(interp, style, left, tables.left_column_buttons_system, text, s.left_system_buttons);
  s.config_group_label = add_heading(interp, style, right, "config_heading", text("service_group_config"), 10);
  add_buttons(interp, style, right, tables.right_column_buttons_config, text, s.right_config_buttons);

  // Ties State to the window, because the close handler may still need it when the
  // ServiceMenuDialog object itself is gone.
  interp.keep_alive_with(window, state_);
  dialog.show();
}

const std::string& ServiceMenuDialog::path() const { return state_->path; }

// Looks up the same keys as the constructor and changes the widgets in place, so the window keeps
// its size and scroll position is not rebuilt. A text key changed in one of the two places must be
// changed in the other.
void ServiceMenuDialog::update_ui_language() {
  State& s = *state_;
  // The dialog object can outlive its window; configuring destroyed widgets would be a Tcl error.
  if (!s.interp.window_exists(s.path)) return;
  s.interp.call({"wm", "title", s.path, s.text("menu_service")});
  s.interp.call({s.title_label, "configure", "-text", s.text("menu_service")});
  s.interp.call({s.photobooth_group_label, "configure", "-text", s.text("service_group_photobooth")});
  s.interp.call({s.system_group_label, "configure", "-text", s.text("service_group_system")});
  s.interp.call({s.config_group_label, "configure", "-text", s.text("service_group_config")});
  // Walks the three groups by pointer, so the stored buttons are configured and no vector is
  // copied.
  for (auto* group : {&s.left_photobooth_buttons, &s.left_system_buttons, &s.right_config_buttons}) {
    for (auto& [key, button] : *group) {
      // Only the text is set here; colours and command are not touched by a language change.
      ModernButton::Changes changes;
      changes.text = s.text(key);
      button.configure(changes);
    }
  }
}

// These accessors return references into State, valid while this object or the interpreter still
// holds it. The label accessors give widget paths, not captions.
const std::string& ServiceMenuDialog::photobooth_group_label() const { return state_->photobooth_group_label; }
const std::string& ServiceMenuDialog::system_group_label() const { return state_->system_group_label; }
const std::string& ServiceMenuDialog::config_group_label() const { return state_->config_group_label; }
const std::string& ServiceMenuDialog::title_label() const { return state_->title_label; }
// The pairs are in table order, the text key first.
const std::vector<std::pair<std::string, ModernButton>>& ServiceMenuDialog::left_photobooth_buttons() const {
  return state_->left_photobooth_buttons;
}
const std::vector<std::pair<std::string, ModernButton>>& ServiceMenuDialog::left_system_buttons() const {
  return state_->left_system_buttons;
}
const std::vector<std::pair<std::string, ModernButton>>& ServiceMenuDialog::right_config_buttons() const {
  return state_->right_config_buttons;
}

} // namespace service
