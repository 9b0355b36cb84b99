/*
 * Runs the message dialog through Tk commands and checks what it shows and what confirming it sets
 * off. The fixture's open() supplies actions that append to one event list, so tests compare both
 * which actions ran and in what order. Confirming a dialog acknowledges the material warning if it
 * is one, then sends a receipt and hands back the focus. After a tap on the button the window is
 * gone and its raise timer cancelled. Tests call settle() between an action and the look at its
 * effect.
 */
#include "photobooth/gui/message_dialog.h"

#include "i18n/translations.h"
#include "widgets/modal_dialog.h"
#include "widgets/widget_test.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Both lookups are dereferenced unchecked, so the language code and the key must exist in the
// table.
std::string language_text(const std::string& code, const std::string& key) {
  return i18n::LANGUAGES().find(code)->find(key)->text;
}

class MessageDialogTest : public widgets_test::WidgetTest {
protected:
  base::SettingsSection settings;
  // Dialogs opened in the same test share this list, so entries add up across them until a test
  // clears it.
  std::vector<std::string> events;

  // Built without a text lookup, as a dialog falls back to the English texts.
  photobooth::PhotoboothMessageDialog open(const std::string& text, bool contacts, long long duration = 0) {
    // The actions capture the fixture, so a dialog must not outlive it; the tests keep theirs as
    // local variables.
    photobooth::MessageDialogActions actions;
    actions.acknowledge_material_warning = [this] { events.push_back("material warning"); };
    actions.send_receipt = [this](const std::string& message) { events.push_back("receipt " + message); };
    actions.restore_focus = [this] { events.push_back("focus restore"); };
    photobooth::PhotoboothMessageDialog dialog(*interp, style, ".", {}, settings, text, duration, contacts,
                                               std::move(actions));
    settle();
    return dialog;
  }
  std::string shown_text(const photobooth::PhotoboothMessageDialog& dialog) {
    // A Tk text widget keeps a newline of its own at the end; "end-1c" stops one character
    // earlier, so the result can be compared with the message exactly.
    return call({dialog.message_text_widget(), "get", "1.0", "end-1c"});
  }
  std::vector<std::string> contact_labels(const photobooth::PhotoboothMessageDialog& dialog) {
    std::vector<std::string> out;
    const std::string contacts = dialog.path() + ".content.contacts";
    // A dialog opened without contact lines has no such frame, and asking Tk for the children of a
    // missing window is an error.
    if (!interp->window_exists(contacts)) return out;
    // Tk returns children in stacking order, which for siblings that were never restacked is the
    // order of their creation.
    for (const auto& child : interp->split_list(interp->call_obj({"winfo", "children", contacts}))) {
      out.push_back(call({child, "cget", "-text"}));
    }
    return out;
  }
};

TEST_F(MessageDialogTest, FramelessOnTopAndSizedByItsContactLines) {
  for (bool contacts : {false, true}) {
    auto dialog = open("Hallo", contacts);
    // 800 wide, 430 high or 510 with contact lines, centred on the screen with the halves floored.
    const int height = contacts ? 510 : 430;
    // On a 1920 by 1080 screen this gives x = 960 - 400 = 560, and y = 540 - 215 = 325 without
    // contact lines or 540 - 255 = 285 with them.
    const widgets::Position at =
        widgets::dialog_position(widgets::Placement::ScreenCentreFloored, {}, {800, height},
                                 {number({"winfo", "screenwidth", "."}), number({"winfo", "screenheight", "."})});
    EXPECT_EQ(call({"wm", "geometry", dialog.path()}),
              "800x" + std::to_string(height) + "+" + std::to_string(at.x) + "+" + std::to_string(at.y));
    EXPECT_EQ(call({"wm", "overrideredirect", dialog.path()}), "1");
    EXPECT_EQ(call({"wm", "attributes", dialog.path(), "-topmost"}), "1");
    EXPECT_EQ(call({"wm", "resizable", dialog.path()}), "0 0");
    // With no grab, other windows stay usable, which is what lets two dialogs be open and
    // confirmed separately.
    EXPECT_EQ(call({"grab", "current"}), "") << "not modal";
    // Without a window manager frame there is no title bar, so the title is checked both as a
    // window property and in the dialog's own header.
    EXPECT_EQ(call({"wm", "title", dialog.path()}), "Message");
    EXPECT_EQ(call({dialog.path() + ".header.title", "cget", "-text"}), "Message");
    EXPECT_EQ(number({"winfo", "height", dialog.path() + ".header"}), 60);
    EXPECT_EQ(dialog.ok_button().text(), "Message Acknowledged");
    EXPECT_EQ(dialog.ok_button().normal_bg(), style.colors.success);
    EXPECT_EQ(interp->window_exists(dialog.path() + ".content.contacts"), contacts);
    // Everything fits: the button lies inside the window.
    const int bottom =
        number({"winfo", "rooty", dialog.ok_button().path()}) + number({"winfo", "height", dialog.ok_button().path()});
    EXPECT_LE(bottom, number({"winfo", "rooty", dialog.path()}) + number({"winfo", "height", dialog.path()}));
    // Tk reports a width of 1 for a widget that has not been laid out, so a larger value shows
    // that the scroll bar really has its place.
    EXPECT_GT(number({"winfo", "width", dialog.path() + ".content.message.scroll"}), 1) << "the scroll bar is shown";
    dialog._acknowledge_message();
  }
  // A geometry that lies partly off the screen is taken as it is.
  auto dialog = open("x", true);
  // "+-80" means 80 pixels beyond the left edge of the screen, whereas a plain "-80" would be
  // measured from the right edge.
  call({"wm", "geometry", dialog.path(), "800x510+-80+-15"});
  settle();
  EXPECT_EQ(call({"wm", "geometry", dialog.path()}), "800x510+-80+-15");
}

TEST_F(MessageDialogTest, TheMessageIsShownExactlyAndReadOnly) {
  // Brackets, an unbalanced brace, a dollar sign and a backslash before the line break all mean
  // something to Tcl, so the text survives only if it is passed as a value and never parsed as a
  // script.
  const std::string text =
      "[exit 1] {unbalanced $env(HOME) \\\n"
      "שלום עולם — مرحبا 👋🏽 📞\n" +
      std::string(600, 'x') + " end";
  auto dialog = open(text, false);
  EXPECT_EQ(shown_text(dialog), text);
  EXPECT_EQ(call({dialog.message_text_widget(), "cget", "-state"}), "disabled");
  EXPECT_EQ(call({dialog.message_text_widget(), "cget", "-wrap"}), "word");
  // Had the bracketed part been run as a command, exit would have ended the application and its
  // main window.
  EXPECT_TRUE(interp->window_exists("."));
}

TEST_F(MessageDialogTest, ANulCharacterIsShownAndConfirmedAsTheSameReplacementCharacter) {
  using namespace std::string_literals;
  // The s suffix keeps the full length; as a plain literal the text would end at the first NUL.
  auto dialog = open("Vorher\0Nachher\nZweite\0"s, false);
  EXPECT_EQ(shown_text(dialog), "Vorher\uFFFDNachher\nZweite\uFFFD");
  EXPECT_EQ(dialog.message_text(), shown_text(dialog));
  tap(dialog.ok_button().path());
  settle();
  EXPECT_EQ(events, (std::vector<std::string>{"receipt Nachricht 'Vorher\uFFFDNachher' angezeigt und quittiert.",
                                              "focus restore"}));
}

TEST_F(MessageDialogTest, ContactLines) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> contacts;
    std::vector<std::string> lines;
  };
  // Blank entries give no line, values are trimmed, and if none is left a single notice takes
  // their place. The lines keep the order phone, WhatsApp, e-mail.
  const std::vector<Case> cases = {
      {{}, {"No contact information set."}},
      {{{"contact_phone", "  "}, {"contact_whatsapp", ""}, {"contact_email", " help@booth.example "}},
       {"📧 E-Mail Address: help@booth.example"}},
      {{{"contact_phone", "+49 30 123"}, {"contact_whatsapp", "+49 170 9"}, {"contact_email", "a@b.c"}},
       {"📞 Phone Number: +49 30 123", "💬 WhatsApp Number: +49 170 9", "📧 E-Mail Address: a@b.c"}},
  };
  for (const Case& c : cases) {
    settings.replace({c.contacts.begin(), c.contacts.end()});
    auto dialog = open("Hallo", true);
    EXPECT_EQ(contact_labels(dialog), c.lines);
    // The height follows from contact lines being asked for, not from their number: one line or
    // three, it stays 510.
    EXPECT_EQ(call({"wm", "geometry", dialog.path()}).substr(0, 7), "800x510");
    dialog._acknowledge_message();
  }
}

TEST_F(MessageDialogTest, ConfirmationKinds) {
  const std::string german_warning = language_text("de", "material_warning_message");
  struct Case {
    std::string text;
    bool contacts;
    std::vector<std::string> events;
  };
  // The warning is recognised by its text in several languages, but only together with contact
  // lines. Other receipts quote the first line: "Bitte Papier nachlegen\r\nDanke" loses the \r as
  // well, and a text that starts with a line break is quoted as ''.
  const std::vector<Case> cases = {
      // Opened in German, confirmed with an English lookup: still the material warning.
      {german_warning, true, {"material warning", "receipt Materialwarnung angezeigt und quittiert.", "focus restore"}},
      {language_text("pl", "material_warning_message"),
       true,
       {"material warning", "receipt Materialwarnung angezeigt und quittiert.", "focus restore"}},
      // Without contact lines the same text is an ordinary message.
      {german_warning,
       false,
       {"receipt Nachricht '" + std::string(german_warning.substr(0, german_warning.find('\n'))) +
            "' angezeigt und quittiert.",
        "focus restore"}},
      {"Bitte Papier nachlegen\r\nDanke",
       true,
       {"receipt Nachricht 'Bitte Papier nachlegen' angezeigt und quittiert.", "focus restore"}},
      {"\nZweite Zeile", false, {"receipt Nachricht '' angezeigt und quittiert.", "focus restore"}},
  };
  for (const Case& c : cases) {
    events.clear();
    auto dialog = open(c.text, c.contacts, 30);
    EXPECT_EQ(dialog.duration_seconds(), 30);
    EXPECT_TRUE(dialog.timer_id());
    tap(dialog.ok_button().path());
    settle();
    EXPECT_EQ(events, c.events) << c.text.substr(0, 30);
    // The dialog object outlives its window and still answers path() and timer_id() after the
    // confirmation.
    EXPECT_FALSE(interp->window_exists(dialog.path()));
    EXPECT_FALSE(dialog.timer_id()) << "the raise timer was cancelled";
  }
}

TEST_F(MessageDialogTest, TwoDialogsRaiseThemselvesAndAreConfirmedOneByOne) {
  auto warning = open(language_text("en", "material_warning_message"), true);
  auto message = open("Server says hello", false);
  EXPECT_NE(warning.path(), message.path());
  // Another window takes the focus; within 500 ms one of the dialogs has taken it back.
  call({"focus", "-force", top});
  // The condition never holds, so events are processed for the full 600 ms, longer than the 500 ms
  // within which a dialog takes the focus back.
  interp->run_until([] { return false; }, 600ms);
  const std::string focus = call({"focus"});
  // Both dialogs raise themselves on their own timers, so either may hold the focus at this
  // moment.
  EXPECT_TRUE(focus == warning.path() || focus == message.path()) << focus;

  tap(message.ok_button().path());
  settle();
  EXPECT_FALSE(interp->window_exists(message.path()));
  ASSERT_TRUE(interp->window_exists(warning.path()));
  interp->run_until([] { return false; }, 600ms);
  EXPECT_EQ(call({"focus"}), warning.path()) << "the one left keeps raising itself";
  EXPECT_TRUE(warning.timer_id());
  tap(warning.ok_button().path());
  settle();
  // The events follow the order of confirmation, not of opening, and each dialog hands back the
  // focus for itself.
  EXPECT_EQ(events, (std::vector<std::string>{"receipt Nachricht 'Server says hello' angezeigt und quittiert.",
                                              "focus restore", "material warning",
                                              "receipt Materialwarnung angezeigt und quittiert.", "focus restore"}));
}

TEST_F(MessageDialogTest, ARefusedIconIsReportedAndTheDialogStillOpens) {
  // The warning is printed while the dialog is being built, so the capture has to start before
  // open().
  testing::internal::CaptureStdout();
  auto dialog = open("x", false);
  std::string printed = testing::internal::GetCapturedStdout();
  // X11 takes no .ico file as a window icon.
  EXPECT_EQ(printed, "Warnung: Konnte Icon 'icon.ico' für PhotoboothMessageDialog nicht laden.\n");
  EXPECT_TRUE(interp->window_exists(dialog.path()));
}

} // namespace
