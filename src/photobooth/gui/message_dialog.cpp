#include "photobooth/gui/message_dialog.h"

#include "base/text.h"
#include "base/unicode.h"
#include "i18n/translations.h"
#include "theme/colors.h"
#include "widgets/dialog_frame.h"
#include "widgets/frames.h"
#include "widgets/modal_dialog.h"

#include <utility>

namespace photobooth {

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 430;
constexpr int kHeightWithContacts = 510;
constexpr int kRaiseIntervalMs = 500;
// Comes between the first focus request, made while the dialog is built, and the first repeat
// after kRaiseIntervalMs.
constexpr int kFocusDelayMs = 100;

// The text widget keeps a text only up to its first NUL character, while the receipt would name the whole
// first line: both get the text with each NUL as U+FFFD, so what is confirmed is what was shown.
std::string without_nul_characters(std::string text) {
  // The explicit length 1 matters: a string_view made from "\0" alone would stop at the NUL and be
  // empty, so there would be nothing to search for.
  return base::replace_all(std::move(text), std::string_view("\0", 1), "\uFFFD");
}

} // namespace

std::vector<std::string> message_contact_lines(const base::SettingsSection& settings,
                                               const i18n::TextLookup& language_getter) {
  struct Contact {
    std::string_view icon;
    std::string_view label_key;
    std::string_view setting;
  };
  // The order of the rows is the order of the lines on screen. Each icon carries its own trailing
  // space, so the code that joins the parts adds a space only between label and value.
  static constexpr Contact kContacts[] = {
      {"📞 ", "label_contact_phone", "contact_phone"},
      {"💬 ", "label_contact_whatsapp", "contact_whatsapp"},
      {"📧 ", "label_contact_email", "contact_email"},
  };
  std::vector<std::string> lines;
  for (const Contact& contact : kContacts) {
    // Stripping comes before the test, so a setting that holds only blanks counts as not set. With
    // the label "Phone:", a value of " 0123 " becomes the icon followed by "Phone: 0123".
    const std::string value = base::strip_unicode(settings.get(contact.setting, ""));
    if (value.empty()) continue;
    lines.push_back(std::string(contact.icon) + language_getter(contact.label_key) + " " + value);
  }
  // The result therefore has at least one line, and the dialog needs no case of its own for
  // missing contacts.
  if (lines.empty()) lines.push_back(language_getter("no_contact_info"));
  return lines;
}

// Compares with the warning of each language table, so the match does not depend on the language
// now in use. The comparison is exact: one extra space or line break makes the text an ordinary
// message.
bool is_material_warning_text(std::string_view message_text) {
  for (const auto& [code, table] : i18n::LANGUAGES()) {
    // A table without the key gives a null pointer, and an entry that is a list has no single text
    // to compare; both are passed over and the search goes on.
    const i18n::TextValue* warning = table.find("material_warning_message");
    if (warning && !warning->is_list && warning->text == message_text) return true;
  }
  return false;
}

std::string message_receipt_text(std::string_view message_text) {
  // Only the first line is quoted: "Paper low\nCall us" gives "Nachricht 'Paper low' angezeigt und
  // quittiert."
  return "Nachricht '" + std::string(base::first_line(message_text)) + "' angezeigt und quittiert.";
}

struct PhotoboothMessageDialog::State {
  tk::Interp& interp;
  std::string path;
  i18n::TextLookup language_getter;
  std::string message_text;
  long long duration_seconds = 0;
  bool include_contact_info = false;
  MessageDialogActions actions;
  // The ModalDialog itself is a local of the constructor; this closer is what remains to end the
  // window later.
  widgets::ModalDialog::Closer close{};
  // Holds the most recently booked raise timer; each round of set_always_on_top replaces it.
  std::optional<tk::AfterId> timer_id{};
  std::string message_text_widget{};
  // Optional because the button's command needs a weak reference to a finished State, so the
  // button can be built only afterwards.
  std::optional<widgets::ModernButton> ok_button{};

  void cancel_timer() {
    if (timer_id) interp.after_cancel(*timer_id);
    timer_id.reset();
  }

  // The caller must hold a shared reference during this call, because `actions` is still read
  // after the window, and with it the window's own reference, has gone.
  void acknowledge() {
    // Both conditions are needed: the same warning text shown without contact lines is confirmed
    // like an ordinary message, with its first line in the receipt and no bookkeeping.
    if (include_contact_info && is_material_warning_text(message_text)) {
      if (actions.acknowledge_material_warning) actions.acknowledge_material_warning();
      if (actions.send_receipt) actions.send_receipt("Materialwarnung angezeigt und quittiert.");
    } else if (actions.send_receipt) {
      actions.send_receipt(message_receipt_text(message_text));
    }
    // Stopped before the window closes, so that no pending raise is left over. The receipt has
    // been sent by now, which means the window stays up while send_receipt blocks.
    cancel_timer();
    close(std::nullopt);
    // Comes after the close, since the callback is meant to run when this window no longer lies on
    // top.
    if (actions.restore_focus) actions.restore_focus();
  }
};

PhotoboothMessageDialog::PhotoboothMessageDialog(tk::Interp& interp, const widgets::Style& style,
                                                 const std::string& parent, i18n::TextLookup language_getter,
                                                 const base::SettingsSection& settings, std::string message_text,
                                                 long long duration_seconds, bool include_contact_info,
                                                 MessageDialogActions actions) {
  const theme::Palette& colors = style.colors;
  const std::string title = language_getter("photobooth_message");
  // Modeless and frameless, above every window; centred on the screen and, alone of the dialogs, not kept
  // on it.
  widgets::ModalDialog dialog(interp, style, parent,
                              {.stem = "photobooth_message",
                               .title = title,
                               .window_icon = widgets::WindowIcon::Warn,
                               .icon_warning_name = "PhotoboothMessageDialog",
                               .placement = widgets::Placement::ScreenCentreFloored,
                               .size = widgets::Size{kWidth, include_contact_info ? kHeightWithContacts : kHeight},
                               .transient = false,
                               .topmost = true,
                               .frameless = true,
                               .resizable = false,
                               .background = colors.card_bg,
                               .grab = false,
                               .keep_on_screen = false});
  const std::string& path = dialog.path();
  state_ = std::make_shared<State>(State{.interp = interp,
                                         .path = path,
                                         .language_getter = std::move(language_getter),
                                         .message_text = without_nul_characters(std::move(message_text)),
                                         .duration_seconds = duration_seconds,
                                         .include_contact_info = include_contact_info,
                                         .actions = std::move(actions),
                                         .close = dialog.closer()});
  State& s = *state_;
  interp.keep_alive_with(path, state_);
  widgets::HeaderBand(interp, style, path, {.text = title, .font_size = 18});

  const std::string content =
      widgets::ModernFrame(interp, style, path, {{"highlightbackground", colors.border}, {"highlightthickness", 2}},
                           "content")
          .path();
  interp.call({"pack", content, "-fill", "both", "-expand", 1, "-padx", 20, "-pady", 20});
  interp.call({"grid", "columnconfigure", content, 0, "-weight", 1});
  interp.call({"grid", "rowconfigure", content, 0, "-weight", 1});
  interp.call({"grid", "rowconfigure", content, 1, "-weight", 0});
  interp.call({"grid", "rowconfigure", content, 2, "-weight", 0});

  // The message: read-only, word-wrapped, with a scroll bar that is always there. The bar is packed
  // first so that a text wider than the frame cannot squeeze it out.
  const std::string message = content + ".message";
  interp.call({"frame", message, "-background", colors.card_bg});
  interp.call({"grid", message, "-row", 0, "-column", 0, "-sticky", "nsew", "-padx", 10, "-pady", 10});
  s.message_text_widget = message + ".text";
  const std::string scroll = message + ".scroll";
  interp.call({"text",
               s.message_text_widget,
               "-font",
               style.font(16, "bold"),
               "-foreground",
               colors.text,
               "-background",
               colors.card_bg,
               "-wrap",
               "word",
               "-height",
               10,
               "-relief",
               "flat",
               "-borderwidth",
               0,
               "-highlightthickness",
               0,
               "-yscrollcommand",
               tk::Obj::list({scroll, "set"})});
  interp.call(
      {"ttk::scrollbar", scroll, "-orient", "vertical", "-command", tk::Obj::list({s.message_text_widget, "yview"})});
  interp.call({"pack", scroll, "-side", "right", "-fill", "y"});
  interp.call({"pack", s.message_text_widget, "-side", "left", "-fill", "both", "-expand", 1});
  interp.call({s.message_text_widget, "insert", "1.0", s.message_text});
  interp.call({s.message_text_widget, "configure", "-state", "disabled"});

  int button_row = 1;
  if (include_contact_info) {
    const std::string contacts = content + ".contacts";
    interp.call({"frame", contacts, "-background", colors.card_bg});
    interp.call({"grid", contacts, "-row", 1, "-column", 0, "-sticky", "ew", "-padx", 10, "-pady",
                 tk::Obj::list({tk::Obj(0), tk::Obj(10)})});
    int index = 0;
    for (const std::string& line : message_contact_lines(settings, s.language_getter)) {
      const std::string label = contacts + ".line" + std::to_string(index++);
      interp.call({"label", label, "-text", line, "-font", style.font(12), "-foreground", colors.text, "-background",
                   colors.card_bg, "-anchor", "w", "-justify", "left"});
      interp.call({"pack", label, "-anchor", "w"});
    }
    button_row = 2;
  }

  const std::string buttons = content + ".buttons";
  interp.call({"frame", buttons, "-background", colors.card_bg});
  interp.call({"grid", buttons, "-row", button_row, "-column", 0, "-sticky", "s", "-pady",
               tk::Obj::list({tk::Obj(0), tk::Obj(10)})});
  widgets::ModernButton::Options ok;
  ok.text = s.language_getter("material_warning_button");
  ok.bg = colors.success;
  ok.hover_bg = theme::_darken_color(colors.success);
  // Centred: the caption of a wide touch button reads oddly at its left edge.
  ok.anchor = "center";
  ok.name = "ok";
  ok.command = [weak = std::weak_ptr<State>(state_)] {
    if (auto state = weak.lock()) PhotoboothMessageDialog(std::move(state))._acknowledge_message();
  };
  s.ok_button.emplace(interp, style, buttons, std::move(ok));
  interp.call({"pack", s.ok_button->path(), "-side", "bottom", "-pady", tk::Obj::list({tk::Obj(10), tk::Obj(0)})});
  dialog.show();

  _set_always_on_top();
  interp.after(kFocusDelayMs, [weak = std::weak_ptr<State>(state_)] {
    auto state = weak.lock();
    if (state && state->interp.window_exists(state->path)) state->interp.call({"focus", "-force", state->path});
  });
}

// The accessors read the shared State, not the window, so they still answer after the window has
// closed. The references they return last as long as the State does.
const std::string& PhotoboothMessageDialog::path() const { return state_->path; }
const std::string& PhotoboothMessageDialog::message_text() const { return state_->message_text; }
long long PhotoboothMessageDialog::duration_seconds() const { return state_->duration_seconds; }
bool PhotoboothMessageDialog::include_contact_info() const { return state_->include_contact_info; }
std::optional<tk::AfterId> PhotoboothMessageDialog::timer_id() const { return state_->timer_id; }
const std::string& PhotoboothMessageDialog::message_text_widget() const { return state_->message_text_widget; }
// The optional is filled before the constructor returns, so it can be dereferenced without a test.
const widgets::ModernButton& PhotoboothMessageDialog::ok_button() const { return *state_->ok_button; }

void PhotoboothMessageDialog::_set_always_on_top() {
  State& s = *state_;
  if (s.interp.window_exists(s.path)) {
    s.interp.call({"raise", s.path});
    s.interp.call({"wm", "attributes", s.path, "-topmost", 1});
    s.interp.call({"focus", "-force", s.path});
    s.timer_id = s.interp.after(kRaiseIntervalMs, [weak = std::weak_ptr<State>(state_)] {
      if (auto state = weak.lock()) PhotoboothMessageDialog(std::move(state))._set_always_on_top();
    });
    return;
  }
  s.cancel_timer();
}

void PhotoboothMessageDialog::_acknowledge_message() {
  // The state stays alive through the window's end, which releases the window's own reference.
  std::shared_ptr<State> keep = state_;
  keep->acknowledge();
}

} // namespace photobooth
