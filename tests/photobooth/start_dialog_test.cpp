/*
 * Checks the way from the choice of a start mode to the start of the photobooth software. Plain
 * functions pick the warning for an online start and the size of the start dialog; the two dialogs
 * are then opened in a Tk interpreter and worked by tapping their buttons or running their close
 * handler. The warning dialog blocks in its constructor until it is answered, while the start
 * dialog returns at once and reports through the callbacks in PhotoboothStartActions. Those
 * callbacks are replaced by recorders, so the order of events can be compared.
 */
#include "photobooth/gui/online_start_warning_dialog.h"
#include "photobooth/gui/start_dialog.h"
#include "photobooth/online_start.h"

#include "fakes/tk_dialogs.h"
#include "i18n/translations.h"
#include "widgets/shapes.h"
#include "widgets/widget_test.h"

#include <gtest/gtest.h>

namespace {

// The lookup of a dialog given none: the English table.
const i18n::TextLookup english{};

TEST(OnlineStartWarning, ReachabilityFirstThenTheLastSpeedTest) {
  using photobooth::OnlineStartWarning;
  // Without internet the speed test result plays no part, and the flag is false: this warning
  // offers no way on.
  const OnlineStartWarning no_internet{"online_start_no_internet_title", "online_start_no_internet_msg", false};
  EXPECT_EQ(photobooth::online_start_warning(false, true), no_internet);
  EXPECT_EQ(photobooth::online_start_warning(false, std::nullopt), no_internet);
  EXPECT_EQ(photobooth::online_start_warning(true, true), std::nullopt);
  // A failed speed test and a missing one share the title and may both be overruled; the message
  // alone differs.
  EXPECT_EQ(photobooth::online_start_warning(true, false),
            (OnlineStartWarning{"online_start_no_speed_test_title", "online_start_failed_speed_test_msg", true}));
  EXPECT_EQ(photobooth::online_start_warning(true, std::nullopt),
            (OnlineStartWarning{"online_start_no_speed_test_title", "online_start_no_speed_test_msg", true}));
}

TEST(StartDialogSize, FollowsTheScreenWithinItsBounds) {
  using photobooth::StartDialogSize;
  // The figures fit the screen less 80 in each direction, held between 900 and 1080 wide and 448
  // and 545 high. A 1024 wide screen gives 944, and a 600 high one gives 520.
  EXPECT_EQ(photobooth::start_dialog_size(1920, 1080), (StartDialogSize{1080, 545}));
  EXPECT_EQ(photobooth::start_dialog_size(1024, 768), (StartDialogSize{944, 545}));
  // The lower bound wins even where the dialog gets wider than the screen: 720 would be left, 900
  // is used.
  EXPECT_EQ(photobooth::start_dialog_size(800, 600), (StartDialogSize{900, 520}));
  EXPECT_EQ(photobooth::start_dialog_size(640, 480), (StartDialogSize{900, 448}));
}

class WarningDialogTest : public widgets_test::WidgetTest {
protected:
  // Opens a warning over `parent` and runs `answer` on it once it is shown; returns what the dialog gave.
  bool run_warning(bool confirmable, const std::function<void(const std::string&)>& answer,
                   const std::string& parent = "") {
    // Has to be registered before the dialog is built: the constructor returns after the window
    // has closed, so nothing could press a button later.
    fakes::when_dialog_opens(*interp, (parent.empty() ? top : parent) + ".online_start_warning", answer);
    photobooth::OnlineModeStartWarningDialog dialog(*interp, style, parent.empty() ? top : parent, english,
                                                    "online_start_no_speed_test_title",
                                                    "online_start_no_speed_test_msg", confirmable);
    EXPECT_FALSE(interp->window_exists(dialog.path())) << "closed before the constructor returns";
    // The answer lives in the dialog object and can still be read when its window is gone.
    return dialog.result();
  }
  std::string buttons(const std::string& dialog) { return dialog + ".outer.card.buttons"; }
};

TEST_F(WarningDialogTest, StartAnywayIsTheOnlyYes) {
  std::vector<std::string> seen;
  // The widgets exist while the answer runs and no longer afterwards, so their texts are collected
  // here and compared once the dialog has returned.
  EXPECT_TRUE(run_warning(true, [&](const std::string& d) {
    seen.push_back(call({"wm", "title", d}));
    seen.push_back(call({d + ".outer.card.hero.headline", "cget", "-text"}));
    seen.push_back(call({d + ".outer.card.message", "cget", "-text"}));
    // Tk names the window that holds the grab; while the dialog holds it, the application's other
    // windows get no mouse input.
    seen.push_back(call({"grab", "current"}) == d ? "grabbed" : "not grabbed");
    tap(buttons(d) + ".confirm");
  }));
  EXPECT_EQ(seen,
            (std::vector<std::string>{"Online mode without connection test?", "Online mode without connection test?",
                                      english("online_start_no_speed_test_msg"), "grabbed"}));
  EXPECT_FALSE(run_warning(true, [&](const std::string& d) { tap(buttons(d) + ".cancel"); }));
  // The window's close box.
  EXPECT_FALSE(run_warning(true, [&](const std::string& d) {
    // The inner call asks Tk for the handler bound to the close box, and the outer call runs it,
    // as a click on the box would.
    interp->call({interp->call({"wm", "protocol", d, "WM_DELETE_WINDOW"})});
  }));
}

TEST_F(WarningDialogTest, WithoutTheWayOnOnlyCloseIsOffered) {
  std::string caption;
  // Starts as true so that the test fails if the answer is never run.
  bool has_confirm = true;
  EXPECT_FALSE(run_warning(false, [&](const std::string& d) {
    // The caption is a text item drawn on a canvas, found by its tag, hence itemcget and not cget.
    caption = call({buttons(d) + ".cancel", "itemcget", "btn-text", "-text"});
    has_confirm = interp->window_exists(buttons(d) + ".confirm");
    tap(buttons(d) + ".cancel");
  }));
  EXPECT_EQ(caption, "Close");
  EXPECT_FALSE(has_confirm);
}

TEST_F(WarningDialogTest, HeadlineContrastsWithTheWarningColourAndTheDialogStaysRightOfTheOrigin) {
  // A narrow parent at the screen's left edge: centred over it the dialog would start left of 0.
  call({"wm", "geometry", top, "200x200+0+0"});
  // Lets the new geometry take effect before the dialog is placed over its parent.
  settle();
  std::string x, y, fg;
  run_warning(true, [&](const std::string& d) {
    const std::string geometry = call({"wm", "geometry", d});
    const auto plus = geometry.find('+');
    // The geometry reads WIDTHxHEIGHT+X+Y, so x is the text between the two plus signs:
    // 500x300+0+40 gives 0. A place left of the origin would show up with its minus sign.
    x = geometry.substr(plus + 1, geometry.find('+', plus + 1) - plus - 1);
    fg = call({d + ".outer.card.hero.headline", "cget", "-foreground"});
    tap(buttons(d) + ".cancel");
  });
  EXPECT_EQ(x, "0");
  EXPECT_EQ(fg, widgets::_contrasting_text(style.colors.warning));
}

class StartDialogTest : public widgets_test::WidgetTest {
protected:
  std::vector<std::string> events;
  bool check_answer = true;
  bool mode_answer = true;

  // Opens a dialog whose callbacks log to events and answer with check_answer and mode_answer.
  // Both answers are read when a callback runs, so a test can set them at any time before it taps.
  // The callbacks hold the fixture's pointer, so the dialog must not outlive the test.
  photobooth::PhotoboothStartDialog open() {
    photobooth::PhotoboothStartActions actions;
    actions.confirm_online_start = [this](const std::string& dialog) {
      // Records whether the dialog's window is still there while the check runs, since a refused
      // check has to leave it open.
      events.push_back(std::string("check ") + (interp->window_exists(dialog) ? "over the open dialog" : "?"));
      return check_answer;
    };
    actions.configure_mode = [this](std::string_view mode) {
      events.push_back("mode " + std::string(mode));
      return mode_answer;
    };
    actions.start_software = [this] { events.push_back("start"); };
    photobooth::PhotoboothStartDialog dialog(*interp, style, top, english, std::move(actions));
    settle();
    return dialog;
  }
  std::string card(const photobooth::PhotoboothStartDialog& d, const std::string& name) {
    return d.path() + ".outer.options." + name;
  }
};

TEST_F(StartDialogTest, TwoCardsWithTheirTextsAndTheWindowSizedToTheScreen) {
  auto dialog = open();
  // The expected size is worked out from the screen the test runs on, so it holds on a display of
  // any size.
  const auto size =
      photobooth::start_dialog_size(number({"winfo", "screenwidth", top}), number({"winfo", "screenheight", top}));
  EXPECT_EQ(number({"winfo", "width", dialog.path()}), size.width);
  EXPECT_EQ(number({"winfo", "height", dialog.path()}), size.height);
  EXPECT_EQ(call({"wm", "minsize", dialog.path()}), "900 448");
  EXPECT_EQ(call({"wm", "title", dialog.path()}), "Select Photobooth Start Mode");
  EXPECT_EQ(call({"grab", "current"}), dialog.path());
  EXPECT_EQ(call({card(dialog, "online") + ".body.heading.title", "cget", "-text"}), "Start in Online Mode");
  EXPECT_EQ(call({card(dialog, "online") + ".body.hint", "cget", "-text"}), english("photobooth_online_runtime_hint"));
  EXPECT_EQ(call({card(dialog, "offline") + ".body.heading.title", "cget", "-text"}), "Start in Offline Mode");
  EXPECT_EQ(dialog._build_mode_hint("offline"), english("photobooth_offline_runtime_hint"));
  // A mode that is neither of the two gets the offline hint.
  EXPECT_EQ(dialog._build_mode_hint("standby"), english("photobooth_offline_runtime_hint"));
  EXPECT_EQ(call({card(dialog, "online") + ".body.heading.icon", "cget", "-foreground"}), style.colors.success);

  // Equal columns, also after a resize, with the buttons at the bottom of their cards.
  for (const char* geometry : {"", "1000x500"}) {
    // The empty text stands for the size the dialog opened with, so the first round checks it
    // untouched.
    if (*geometry) call({"wm", "geometry", dialog.path(), geometry});
    settle();
    EXPECT_EQ(number({"winfo", "width", card(dialog, "online")}), number({"winfo", "width", card(dialog, "offline")}));
    for (const char* name : {"online", "offline"}) {
      const std::string body = card(dialog, name) + ".body";
      // The y of a widget counts from the top of its parent, so y plus height is the button's
      // lower edge inside the body. A button at 160 with a height of 40 ends flush in a body of
      // 200.
      const int bottom = number({"winfo", "y", body + ".start"}) + number({"winfo", "height", body + ".start"});
      EXPECT_EQ(bottom, number({"winfo", "height", body})) << name << " " << geometry;
    }
  }
}

TEST_F(StartDialogTest, OnlineGoesThroughTheCheckAndTheModeBeforeTheWindowCloses) {
  struct Case {
    const char* card;
    bool check;
    bool mode;
    std::vector<std::string> events;
    bool stays_open;
  };
  // Each refusal ends the sequence and leaves the window open. Both offline rows have a check that
  // would refuse, which shows that the offline way never asks it.
  const std::vector<Case> cases = {
      {"online", false, true, {"check over the open dialog"}, true},
      {"online", true, false, {"check over the open dialog", "mode online"}, true},
      {"online", true, true, {"check over the open dialog", "mode online", "start"}, false},
      {"offline", false, false, {"mode offline"}, true},
      {"offline", false, true, {"mode offline", "start"}, false},
  };
  for (const Case& c : cases) {
    // The log belongs to the fixture and would otherwise carry the events of the previous row.
    events.clear();
    check_answer = c.check;
    mode_answer = c.mode;
    auto dialog = open();
    tap(card(dialog, c.card) + ".body.start");
    EXPECT_EQ(events, c.events) << c.card;
    EXPECT_EQ(interp->window_exists(dialog.path()), c.stays_open) << c.card;
    if (c.stays_open) {
      // After a refusal the dialog must hold the grab again, even if another dialog took it in
      // between.
      EXPECT_EQ(call({"grab", "current"}), dialog.path());
      // Its close box starts nothing.
      events.clear();
      interp->call({interp->call({"wm", "protocol", dialog.path(), "WM_DELETE_WINDOW"})});
      EXPECT_FALSE(interp->window_exists(dialog.path()));
      EXPECT_TRUE(events.empty());
    }
  }
}

TEST_F(StartDialogTest, TheStartRunsOnceTheWindowIsGone) {
  // Starts as true, so a start that never happens fails the test as well.
  bool open_at_start = true;
  photobooth::PhotoboothStartActions actions;
  std::string path;
  actions.configure_mode = [](std::string_view) { return true; };
  // The path is captured by reference because it is known only after the dialog has been built
  // from these actions.
  actions.start_software = [&] { open_at_start = interp->window_exists(path); };
  photobooth::PhotoboothStartDialog dialog(*interp, style, top, english, std::move(actions));
  path = dialog.path();
  dialog._start_offline_mode();
  EXPECT_FALSE(open_at_start);
}

} // namespace
