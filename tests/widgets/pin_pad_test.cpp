/*
 * Drives the numeric PIN dialog through a real Tk interpreter and checks the text it returns, its
 * look, its grab and what it gives when it is closed or destroyed. The dialog's constructor blocks
 * in a modal loop, so the tests pass their actions to a helper that queues them as a timer before
 * it builds the dialog; the timer then fires inside that loop. The actions tap keys, store what
 * they read in locals captured by reference, and must lead to the dialog closing. The expectations
 * on those locals run after the constructor has returned.
 */
#include "widgets/pin_pad_dialog.h"

#include <gtest/gtest.h>

#include <functional>

#include "theme/colors.h"
#include "widget_test.h"

namespace widgets {
namespace {

using namespace std::chrono_literals;

class PinPadTest : public widgets_test::WidgetTest {
protected:
  void SetUp() override {
    WidgetTest::SetUp();
    // Replaces the position set by the base fixture. Settling lets Tk apply the new geometry
    // before a test opens a dialog over this window.
    call({"wm", "geometry", top, "1400x1000+10+10"});
    settle();
  }

  // Opens the pad; `steps` run inside its modal loop with the dialog's path. A dialog still open after
  // 20 seconds is destroyed, so a broken step fails the test instead of hanging it.
  std::optional<std::string> run_pad(const std::function<void(const std::string&)>& steps,
                                     const std::string& initial_value = {}, i18n::TextLookup getter = {},
                                     const std::string& title_key = "confirm_exit_title",
                                     const std::string& prompt_key = "confirm_exit_prompt") {
    // A test may call this several times; the path of an earlier dialog must not be taken for the
    // new one.
    dialog.clear();
    // Has to be queued before the constructor below, which does not return while the dialog is
    // open.
    interp->after(0, [this, steps] {
      // The dialog is found by the grab it holds, so the helper needs no knowledge of how its path
      // is formed.
      dialog = call({"grab", "current"});
      ASSERT_NE(dialog, "");
      settle();
      steps(dialog);
    });
    const tk::AfterId guard = interp->after(20000, [this] {
      ADD_FAILURE() << "the dialog did not close";
      if (!dialog.empty() && interp->window_exists(dialog)) call({"destroy", dialog});
    });
    NumericPinPadDialog pad(*interp, style, top, title_key, prompt_key, initial_value, std::move(getter));
    // Without this, the guard of a finished run could fire in a later run of the same test, fail
    // it and destroy its dialog.
    interp->after_cancel(guard);
    EXPECT_FALSE(interp->window_exists(dialog)) << "the constructor returns once the dialog is gone";
    return pad.get_pin();
  }

  // Tk's entry `get` returns the stored string, not what `-show` paints. The stars expected by the
  // tests therefore mean that the widget itself holds stars and not the digits.
  std::string display(const std::string& d) { return call({d + ".display", "get"}); }
  // The keys are children of `.keys`, named k0 to k9, clear and back; the OK button sits beside
  // that frame.
  void key(const std::string& d, const std::string& name) { tap(d + ".keys." + name); }
  void ok(const std::string& d) { tap(d + ".ok"); }

  // Set by the timer in run_pad and kept after the window is gone, so a test can still compare
  // against it.
  std::string dialog;
};

// 1, 2, 3 show three stars and backspace leaves two; 0 and 9 then follow the remaining 12, which
// gives 1209.
TEST_F(PinPadTest, DigitsBackspaceAndOkReturnTheTypedText) {
  std::vector<std::string> shown;
  const auto pin = run_pad([&](const std::string& d) {
    shown.push_back(display(d));
    for (const char* k : {"k1", "k2", "k3"}) key(d, k);
    shown.push_back(display(d));
    key(d, "back");
    shown.push_back(display(d));
    key(d, "k0");
    key(d, "k9");
    ok(d);
  });
  EXPECT_EQ(pin, "1209");
  EXPECT_EQ(shown, (std::vector<std::string>{"", "***", "**"}));
}

TEST_F(PinPadTest, ClearEmptiesAndBackspaceOnEmptyStaysEmpty) {
  std::vector<std::string> shown;
  const auto pin = run_pad([&](const std::string& d) {
    key(d, "k5");
    key(d, "k6");
    key(d, "clear");
    shown.push_back(display(d));
    key(d, "back");
    shown.push_back(display(d));
    key(d, "k7");
    ok(d);
  });
  EXPECT_EQ(pin, "7");
  EXPECT_EQ(shown, (std::vector<std::string>{"", ""}));
}

// An empty optional means that the dialog was left without confirming, so a confirmed empty entry
// has to stay distinct from it.
TEST_F(PinPadTest, OkWithNothingTypedIsTheEmptyTextNotNone) {
  const auto pin = run_pad([&](const std::string& d) { ok(d); });
  ASSERT_TRUE(pin.has_value());
  EXPECT_EQ(*pin, "");
}

TEST_F(PinPadTest, ClosingTheWindowGivesNoValueEvenAfterDigits) {
  const auto pin = run_pad([&](const std::string& d) {
    key(d, "k4");
    key(d, "k2");
    // Asks Tk for the command registered for the window manager's close request and runs it, which
    // needs no real click on the title bar. It is called as a single word, so the handler must be
    // a plain command name without arguments.
    const std::string close_handler = call({"wm", "protocol", d, "WM_DELETE_WINDOW"});
    call({close_handler});
  });
  EXPECT_FALSE(pin.has_value());
}

TEST_F(PinPadTest, DestroyedWithItsParentGivesNoValue) {
  const auto pin = run_pad([&](const std::string& d) {
    key(d, "k4");
    // Neither OK nor the close handler runs here; the modal wait has to end because the window is
    // gone.
    call({"destroy", top});
  });
  EXPECT_FALSE(pin.has_value());
}

// Each run builds a new dialog from 4711, so the edits do not add up: OK alone returns 4711, key 8
// gives 47118, backspace 471 and clear the empty text.
TEST_F(PinPadTest, InitialValueIsShownMaskedAndEditedInPlace) {
  std::string shown;
  EXPECT_EQ(run_pad(
                [&](const std::string& d) {
                  shown = display(d);
                  ok(d);
                },
                "4711"),
            "4711");
  EXPECT_EQ(shown, "****");
  EXPECT_EQ(run_pad(
                [&](const std::string& d) {
                  key(d, "k8");
                  ok(d);
                },
                "4711"),
            "47118")
      << "digits are appended to the initial value";
  EXPECT_EQ(run_pad(
                [&](const std::string& d) {
                  key(d, "back");
                  ok(d);
                },
                "4711"),
            "471");
  EXPECT_EQ(run_pad(
                [&](const std::string& d) {
                  key(d, "clear");
                  ok(d);
                },
                "4711"),
            "");
}

// Widget options can be read only while the dialog exists, so the steps collect them as strings
// and the comparisons follow after it has closed.
TEST_F(PinPadTest, LayoutTextsAndColours) {
  std::map<std::string, std::string> seen;
  run_pad([&](const std::string& d) {
    seen["title"] = call({"wm", "title", d});
    seen["transient"] = call({"wm", "transient", d});
    seen["prompt"] = call({d + ".prompt", "cget", "-text"});
    seen["show"] = call({d + ".display", "cget", "-show"});
    seen["state"] = call({d + ".display", "cget", "-state"});
    seen["width"] = call({d + ".display", "cget", "-width"});
    seen["readonlybackground"] = call({d + ".display", "cget", "-readonlybackground"});
    seen["foreground"] = call({d + ".display", "cget", "-foreground"});
    seen["insertofftime"] = call({d + ".display", "cget", "-insertofftime"});
    for (const char* name : {"k1", "k3", "clear", "k0", "back"}) {
      const tk::Obj info = interp->call_obj({"grid", "info", d + ".keys." + name});
      // Builds "row,column padx sticky|". The closing bar makes an empty sticky value visible: k3
      // in row 0, column 2 gives "0,2 5 |".
      seen[name] = call({"dict", "get", info, "-row"}) + "," + call({"dict", "get", info, "-column"}) + " " +
                   call({"dict", "get", info, "-padx"}) + " " + call({"dict", "get", info, "-sticky"}) + "|";
    }
    seen["clear_text"] = item(d + ".keys.clear", "btn-text", "text");
    seen["back_text"] = item(d + ".keys.back", "btn-text", "text");
    seen["ok_text"] = item(d + ".ok", "btn-text", "text");
    // The resting colours must be read before the Enter events below, which change the fill.
    seen["k1_body"] = item(d + ".keys.k1", "btn-bg", "fill");
    seen["clear_body"] = item(d + ".keys.clear", "btn-bg", "fill");
    seen["back_body"] = item(d + ".keys.back", "btn-bg", "fill");
    seen["ok_body"] = item(d + ".ok", "btn-bg", "fill");
    seen["k1_anchor"] = item(d + ".keys.k1", "btn-text", "anchor");
    seen["k1_height"] = call({d + ".keys.k1", "cget", "-height"});
    seen["ok_height"] = call({d + ".ok", "cget", "-height"});
    // A generated event is handled before the call returns, so the hover colour can be read at
    // once.
    enter(d + ".keys.k1");
    seen["k1_hover"] = item(d + ".keys.k1", "btn-bg", "fill");
    enter(d + ".ok");
    seen["ok_hover"] = item(d + ".ok", "btn-bg", "fill");

    // Centred on the parent with whole-pixel halves; the geometry names the position only.
    const int x = number({"winfo", "x", top}) + number({"winfo", "width", top}) / 2 - number({"winfo", "width", d}) / 2;
    // Each size is halved and rounded down on its own. With the parent at 10 and 1000 high, a pad
    // 501 high belongs at 10 + 500 - 250 = 260; halving the difference instead would give 259.
    const int y =
        number({"winfo", "y", top}) + number({"winfo", "height", top}) / 2 - number({"winfo", "height", d}) / 2;
    seen["position"] = std::to_string(number({"winfo", "x", d})) + "," + std::to_string(number({"winfo", "y", d}));
    seen["expected_position"] = std::to_string(x) + "," + std::to_string(y);
    ok(d);
  });
  EXPECT_EQ(seen["title"], "Exit Application");
  EXPECT_EQ(seen["transient"], top);
  EXPECT_EQ(seen["prompt"], "Please enter the Service PIN to exit the application:");
  EXPECT_EQ(seen["show"], "*");
  EXPECT_EQ(seen["state"], "readonly");
  EXPECT_EQ(seen["width"], "10");
  EXPECT_EQ(seen["readonlybackground"], style.colors.card_bg);
  EXPECT_EQ(seen["foreground"], style.colors.text_light);
  EXPECT_EQ(seen["insertofftime"], "0");
  EXPECT_EQ(seen["k1"], "0,0 5 |");
  EXPECT_EQ(seen["k3"], "0,2 5 |");
  EXPECT_EQ(seen["clear"], "3,0 5 |");
  EXPECT_EQ(seen["k0"], "3,1 5 |");
  EXPECT_EQ(seen["back"], "3,2 5 |");
  EXPECT_EQ(seen["clear_text"], "C");
  EXPECT_EQ(seen["back_text"], "\u232B");
  EXPECT_EQ(seen["ok_text"], "OK");
  EXPECT_EQ(seen["k1_body"], style.colors.primary);
  EXPECT_EQ(seen["clear_body"], style.colors.danger);
  EXPECT_EQ(seen["back_body"], style.colors.warning);
  EXPECT_EQ(seen["ok_body"], style.colors.success);
  EXPECT_EQ(seen["k1_anchor"], "center");
  EXPECT_EQ(seen["k1_height"], "98");
  EXPECT_EQ(seen["ok_height"], "108");
  EXPECT_EQ(seen["k1_hover"], theme::_shade_color(style.colors.primary, -0.2)) << "the pad's own, darker hover";
  EXPECT_EQ(seen["ok_hover"], NumericPinPadDialog::_darken_color(style.colors.success));
  EXPECT_EQ(seen["position"], seen["expected_position"]);
}

// The lookup returns the key itself in angle brackets, so each text reveals which key was asked
// for. Title and prompt keys come from the caller, while the OK key is the dialog's own.
TEST_F(PinPadTest, TextsComeFromTheGivenLookup) {
  std::map<std::string, std::string> seen;
  const auto pin = run_pad(
      [&](const std::string& d) {
        seen["title"] = call({"wm", "title", d});
        seen["prompt"] = call({d + ".prompt", "cget", "-text"});
        seen["ok"] = item(d + ".ok", "btn-text", "text");
        ok(d);
      },
      "", [](std::string_view key, std::span<const i18n::TextArg>) { return "<" + std::string(key) + ">"; },
      "menu_service", "ask_service_pin");
  EXPECT_EQ(pin, "");
  EXPECT_EQ(seen["title"], "<menu_service>");
  EXPECT_EQ(seen["prompt"], "<ask_service_pin>");
  EXPECT_EQ(seen["ok"], "<pin_pad_ok>");
}

TEST_F(PinPadTest, TakesTheGrabAndGivesAnEarlierOneBack) {
  // Gives the parent the grab first, so that there is an earlier holder to restore once the dialog
  // closes.
  call({"grab", "set", top});
  std::string during;
  run_pad([&](const std::string& d) {
    during = call({"grab", "current"});
    ok(d);
  });
  EXPECT_EQ(during, dialog);
  EXPECT_EQ(call({"grab", "current"}), top);
}

TEST_F(PinPadTest, TimersKeepRunningWhileTheDialogIsOpen) {
  bool ran = false;
  run_pad([&](const std::string& d) {
    // The steps return with the dialog still open; only this second timer closes it, so the modal
    // loop must go on serving timers. The path is copied because the callback outlives this call.
    interp->after(30, [&, d] {
      ran = true;
      ok(d);
    });
  });
  EXPECT_TRUE(ran);
}

} // namespace
} // namespace widgets
