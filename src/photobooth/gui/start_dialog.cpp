#include "photobooth/gui/start_dialog.h"

#include "photobooth/online_start.h"
#include "theme/colors.h"
#include "widgets/dialog_frame.h"
#include "widgets/modal_dialog.h"
#include "widgets/modern_button.h"
#include "widgets/style.h"

#include <algorithm>
#include <utility>

namespace photobooth {

namespace {

// Wraps `label` at `room` pixels; a label that would wrap at nothing keeps its lines.
void rewrap(tk::Interp& interp, const std::string& label, int room) {
  if (room > 0 && interp.call_int({label, "cget", "-wraplength"}) != room) {
    interp.call({label, "configure", "-wraplength", room});
  }
}

} // namespace

struct PhotoboothStartDialog::State {
  tk::Interp& interp;
  const widgets::Style& style;
  i18n::TextLookup language_getter;
  PhotoboothStartActions actions;
  std::unique_ptr<widgets::ModalDialog> dialog;
  std::string path;

  // Only the exact name "online" gives the online hint; any other name, even a misspelt one, gets
  // the offline hint.
  std::string hint(std::string_view mode_name) const {
    return language_getter(mode_name == "online" ? "photobooth_online_runtime_hint"
                                                 : "photobooth_offline_runtime_hint");
  }

  // One card in `parent`, named `name`; returns its outer frame.
  std::string create_mode_card(const std::string& parent, const std::string& name, const std::string& icon,
                               const std::string& title_key, const std::string& hint_text,
                               widgets::ModernButton::Command command, const std::string& accent) {
    const theme::Palette& colors = style.colors;
    const std::string card_bg = theme::_shade_color(colors.card_bg, 0.08);
    const std::string border = theme::_shade_color(card_bg, -0.22);
    const std::string title = language_getter(title_key);

    const std::string card =
        widgets::BorderedCard(interp, style, parent, {.bg = card_bg, .border = border, .name = name}).path();
    interp.call({"grid", "rowconfigure", card, 0, "-weight", 1});
    interp.call({"grid", "columnconfigure", card, 0, "-weight", 1});

    const std::string body = card + ".body";
    interp.call({"frame", body, "-background", card_bg});
    interp.call({"grid", body, "-row", 0, "-column", 0, "-sticky", "nsew", "-padx", 26, "-pady", 22});
    interp.call({"grid", "columnconfigure", body, 0, "-weight", 1});
    // Row 2 stays empty and takes the spare height, so the button sits at the bottom.
    interp.call({"grid", "rowconfigure", body, 2, "-weight", 1});

    const std::string heading = body + ".heading";
    interp.call({"frame", heading, "-background", card_bg});
    interp.call({"grid", heading, "-row", 0, "-column", 0, "-sticky", "w"});
    interp.call({"label", heading + ".icon", "-text", icon, "-font", style.font(32), "-foreground", accent,
                 "-background", card_bg});
    interp.call({"pack", heading + ".icon", "-side", "left"});
    interp.call({"label", heading + ".title", "-text", title, "-font", style.font(16, "bold"), "-foreground",
                 colors.text, "-background", card_bg, "-justify", "left"});
    interp.call({"pack", heading + ".title", "-side", "left", "-padx", tk::Obj::list({16, 0})});

    interp.call({"label", body + ".hint", "-text", hint_text, "-font", style.font(11), "-foreground", colors.text,
                 "-background", card_bg, "-justify", "left", "-wraplength", 430});
    interp.call({"grid", body + ".hint", "-row", 1, "-column", 0, "-sticky", "nw", "-pady", tk::Obj::list({14, 8})});
    // A card narrower than its texts (a small or portrait screen, a long language) wraps the title beside
    // the icon and the hint at the card's width; where there is room the hint keeps its 430 pixels.
    interp.bind(body, "<Configure>", [&interp = interp, body, heading](const tk::Interp::Args&) {
      if (!interp.window_exists(body)) return;
      const int room = interp.call_int({"winfo", "width", body});
      const int title_room = room - interp.call_int({"winfo", "reqwidth", heading + ".icon"}) - 16 -
                             widgets::label_insets(interp, heading + ".title");
      rewrap(interp, heading + ".title", title_room);
      rewrap(interp, body + ".hint", std::min(430, room - widgets::label_insets(interp, body + ".hint")));
    });

    widgets::ModernButton::Options button;
    button.name = "start";
    button.text = title;
    button.command = std::move(command);
    button.bg = accent;
    button.hover_bg = theme::_darken_color(accent);
    button.min_width = 0;
    button.min_height = 78;
    button.anchor = "center";
    button.justify = "center";
    button.wrap_caption = true;
    widgets::ModernButton start(interp, style, body, std::move(button));
    interp.call({"grid", start.path(), "-row", 3, "-column", 0, "-sticky", "ew", "-pady", tk::Obj::list({12, 0})});
    return card;
  }

  // Runs the steps in a fixed order, each one only if those before it agreed. The caller's shared
  // pointer keeps the State alive while the dialog closes.
  static void start_in_mode(const std::shared_ptr<State>& self, std::string_view mode_name, bool check_online) {
    State& s = *self;
    // When the check is wanted, a missing callback counts as a refusal, so an online start cannot
    // slip through unconfirmed. The callback is handed this window's path, as the dialog is still
    // open.
    if (check_online && !(s.actions.confirm_online_start && s.actions.confirm_online_start(s.path))) return;
    // Comes after the confirmation, so a declined online start leaves the configuration untouched.
    // A missing callback or a false answer stops here with the dialog still open.
    if (!s.actions.configure_mode || !s.actions.configure_mode(mode_name)) return;
    // Gone before the start, so that the start's boxes and the push behind concern the main window.
    std::function<void()> start = s.actions.start_software;
    // `start` is a copy made beforehand, so the call below does not depend on what closing does to
    // the State.
    s.dialog->close();
    // Unlike the two earlier callbacks, this one may be missing: the mode is then configured and
    // the dialog closed, but nothing is started.
    if (start) start();
  }
};

PhotoboothStartDialog::PhotoboothStartDialog(tk::Interp& interp, const widgets::Style& style, const std::string& parent,
                                             i18n::TextLookup language_getter, PhotoboothStartActions actions) {
  const theme::Palette& colors = style.colors;
  const StartDialogSize size = start_dialog_size(interp.call_int({"winfo", "screenwidth", parent}),
                                                 interp.call_int({"winfo", "screenheight", parent}));
  const std::string title = language_getter("photobooth_start_dialog_title");

  widgets::ModalDialog::Options options;
  options.stem = "photobooth_start";
  options.title = title;
  options.window_icon = widgets::WindowIcon::Warn;
  options.icon_warning_name = "PhotoboothStartDialog";
  options.placement = widgets::Placement::ParentCentreFloored;
  options.size = widgets::Size{size.width, size.height};
  auto dialog = std::make_unique<widgets::ModalDialog>(interp, style, parent, std::move(options));
  const std::string path = dialog->path();
  state_ = std::make_shared<State>(State{.interp = interp,
                                         .style = style,
                                         .language_getter = std::move(language_getter),
                                         .actions = std::move(actions),
                                         .dialog = std::move(dialog),
                                         .path = path});
  State& s = *state_;
  interp.call({"wm", "minsize", path, std::min(size.width, START_DIALOG_MIN_SIZE.width),
               std::min(size.height, START_DIALOG_MIN_SIZE.height)});

  const std::string outer = path + ".outer";
  interp.call({"frame", outer, "-background", colors.bg});
  interp.call({"pack", outer, "-fill", "both", "-expand", 1, "-padx", 44, "-pady", 36});

  const std::string header_bg = theme::_shade_color(colors.primary, 0.1);
  const std::string header = outer + ".header";
  interp.call({"frame", header, "-background", header_bg, "-padx", 28, "-pady", 22});
  interp.call({"pack", header, "-side", "top", "-fill", "x"});
  interp.call({"label", header + ".title", "-text", title, "-font", style.font(20, "bold"), "-foreground", "white",
               "-background", header_bg, "-anchor", "w"});
  interp.call({"pack", header + ".title", "-fill", "x"});

  // The footer is packed before the cards so that a short window squeezes the cards, never the footer.
  interp.call({"label", outer + ".footer", "-text", s.language_getter("btn_photobooth_start"), "-font", style.font(10),
               "-foreground", colors.text_light, "-background", colors.bg, "-anchor", "center"});
  interp.call({"pack", outer + ".footer", "-side", "bottom", "-pady", tk::Obj::list({14, 0})});

  const std::string area = outer + ".options";
  interp.call({"frame", area, "-background", colors.bg});
  interp.call({"pack", area, "-side", "top", "-fill", "both", "-expand", 1, "-pady", tk::Obj::list({24, 0})});
  for (int column : {0, 1}) {
    interp.call({"grid", "columnconfigure", area, column, "-weight", 1, "-uniform", "photobooth_mode"});
  }
  interp.call({"grid", "rowconfigure", area, 0, "-weight", 1});

  std::weak_ptr<State> weak = state_;
  struct Card {
    const char* name;
    const char* icon;
    const char* title_key;
    const char* mode;
    std::string accent;
  };
  const Card cards[] = {
      {"online", "\xF0\x9F\x8C\x90", "start_online_mode", "online", colors.success},
      {"offline", "\xF0\x9F\x92\xBE", "start_offline_mode", "offline", theme::_shade_color(colors.danger, 0.3)},
  };
  int column = 0;
  for (const Card& c : cards) {
    const bool online = std::string_view(c.mode) == "online";
    const std::string card = s.create_mode_card(
        area, c.name, c.icon, c.title_key, s.hint(c.mode),
        [weak, online] {
          if (auto state = weak.lock()) {
            PhotoboothStartDialog dialog(std::move(state));
            if (online) {
              dialog._start_online_mode();
            } else {
              dialog._start_offline_mode();
            }
          }
        },
        c.accent);
    interp.call({"grid", card, "-row", 0, "-column", column++, "-sticky", "nsew", "-padx", 10});
  }

  interp.keep_alive_with(path, state_);
  s.dialog->show();
}

const std::string& PhotoboothStartDialog::path() const { return state_->path; }
std::string PhotoboothStartDialog::_build_mode_hint(std::string_view mode_name) const {
  return state_->hint(mode_name);
}
void PhotoboothStartDialog::_start_online_mode() { State::start_in_mode(state_, "online", true); }
void PhotoboothStartDialog::_start_offline_mode() { State::start_in_mode(state_, "offline", false); }

} // namespace photobooth
