#include "widgets/modal_dialog.h"
#include "widgets/message_box_text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>

#include "fakes/tk_dialogs.h"
#include "widget_test.h"

namespace widgets {
namespace {

// The parent modes halve each size before combining: 1001 / 2 = 500 and 301 / 2 = 150, so 10 + 500
// - 150 = 360. `ScreenCentre` subtracts first and cuts afterwards: 1279 / 2 - 175 = 464.5 becomes
// 464. That order shows in the left-screen rows, where -1281 + 640 - 150 = -791, while cutting
// -790.5 at the end would give -790.
TEST(DialogPosition, EachPlacementKeepsItsRounding) {
  struct Case {
    const char* what;
    Placement placement;
    // Left, top, width and height. The screen modes ignore it, so some rows pass a parent far from
    // the expected result.
    Rect parent;
    Size dialog;
    // Left empty in the rows centred on the parent, which do not depend on it.
    Size screen;
    Position expected;
  };
  const Case cases[] = {
      // Odd sizes lose their half pixel; the two rules over the parent agree for every real size.
      {"truncated", Placement::ParentCentreTruncated, {10, 20, 1001, 801}, {301, 201}, {}, {360, 320}},
      {"floored", Placement::ParentCentreFloored, {10, 20, 1001, 801}, {301, 201}, {}, {360, 320}},
      // A parent on a screen left of and above the main one: no clamping.
      {"truncated, left screen", Placement::ParentCentreTruncated, {-1281, -5, 1281, 801}, {300, 200}, {}, {-791, 295}},
      {"floored, left screen", Placement::ParentCentreFloored, {-1281, -5, 1281, 801}, {300, 200}, {}, {-791, 295}},
      {"screen", Placement::ScreenCentre, {500, 500, 10, 10}, {350, 150}, {1279, 799}, {464, 324}},
      // Larger than the screen: -24.5 is cut toward zero, not down to -25.
      {"screen, too small", Placement::ScreenCentre, {}, {350, 150}, {301, 101}, {-24, -24}},
      // The message dialog's sizes; its odd screen halves and negative results are floored.
      {"screen floored", Placement::ScreenCentreFloored, {500, 500, 10, 10}, {800, 430}, {1920, 1080}, {560, 325}},
      {"screen floored, taller", Placement::ScreenCentreFloored, {}, {800, 510}, {1920, 1080}, {560, 285}},
      {"screen floored, odd screen", Placement::ScreenCentreFloored, {}, {800, 430}, {1601, 1201}, {400, 385}},
      {"screen floored, too small", Placement::ScreenCentreFloored, {}, {800, 510}, {640, 480}, {-80, -15}},
      {"screen floored, odd and too small", Placement::ScreenCentreFloored, {}, {351, 151}, {301, 101}, {-25, -25}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dialog_position(c.placement, c.parent, c.dialog, c.screen), c.expected) << c.what;
  }
}

// The last argument says whether the parent is mapped. Mapped: -1281 + 640 - 150 = -791 and -5 +
// 400 - 100 = 295. Unmapped, the parent's rectangle plays no part: 640 - 150 = 490 and 400 - 100 =
// 300.
TEST(DialogPosition, ParentOrScreenFollowsWhetherTheParentIsShown) {
  const Rect parent{-1281, -5, 1281, 801};
  // Mapped: floored over the parent, not kept on the screen.
  EXPECT_EQ(dialog_position(Placement::ParentOrScreenCentreFloored, parent, {301, 201}, {1280, 800}, true),
            (Position{-791, 295}));
  // Not mapped: the screen's centre, each half floored.
  EXPECT_EQ(dialog_position(Placement::ParentOrScreenCentreFloored, parent, {301, 201}, {1281, 801}, false),
            (Position{490, 300}));
  // A dialog larger than the screen keeps its negative corner: 640 - 750 = -110 and 400 - 500 =
  // -100.
  EXPECT_EQ(dialog_position(Placement::ParentOrScreenCentreFloored, parent, {1501, 1001}, {1280, 800}, false),
            (Position{-110, -100}));
}

TEST(KeptOnScreen, MovesByTheLeastThatKeepsTheWindowAndItsTitleBarOnTheScreen) {
  struct Case {
    const char* what;
    Position at;
    Size window;
    // Height of the title bar, which adds to the space the window needs: 100 + 30 + 700 = 830 on a
    // screen of 800 moves it up by 30, to 70.
    int title;
    Position expected;
  } cases[] = {
      {"inside: unchanged", {100, 50}, {400, 300}, 20, {100, 50}},
      {"the PIN pad 16 pixels past the bottom", {453, 32}, {374, 784}, 0, {453, 16}},
      {"past the bottom with a title bar above it", {453, 100}, {374, 700}, 30, {453, 70}},
      {"past the right edge", {1100, 10}, {300, 200}, 0, {980, 10}},
      {"left of and above the screen", {-40, -5}, {300, 200}, 0, {0, 0}},
      {"larger than the screen: its top-left corner on it", {-10, 20}, {1400, 900}, 0, {0, 0}},
  };
  // The top and left edges win when both sides cannot fit. Otherwise the move is just the
  // overhang: 32 + 784 = 816 is 16 too low, and 1100 + 300 = 1400 is 120 too far right.
  for (const Case& c : cases) EXPECT_EQ(kept_on_screen(c.at, c.window, {1280, 800}, c.title), c.expected) << c.what;
}

class ModalDialogTest : public widgets_test::WidgetTest {
protected:
  // The odd width and height make the half-pixel rounding matter in the position check. The settle
  // comes before the grab because Tk refuses a grab on a window that is not yet viewable.
  void SetUp() override {
    WidgetTest::SetUp();
    call({"wm", "geometry", top, "801x601+11+21"});
    settle();
    call({"grab", "set", top});
  }

  /// A dialog over `top` with one frame of a known size as its contents.
  std::unique_ptr<ModalDialog> open(ModalDialog::Options options) {
    auto dialog = std::make_unique<ModalDialog>(*interp, style, top, std::move(options));
    call({"frame", dialog->path() + ".body", "-width", 301, "-height", 201});
    call({"pack", dialog->path() + ".body"});
    return dialog;
  }
};

TEST_F(ModalDialogTest, RunWaitsForTheResultAndGivesTheGrabBack) {
  auto dialog = open({.stem = "probe", .title = "Probe"});
  // Filled inside the callback, because the window is gone by the time `run` returns and could no
  // longer be asked.
  std::map<std::string, std::string> seen;
  fakes::when_dialog_opens(*interp, top + ".probe", [&](const std::string& path) {
    seen["path"] = path;
    seen["grab"] = call({"grab", "current"});
    seen["title"] = call({"wm", "title", path});
    seen["transient"] = call({"wm", "transient", path});
    seen["background"] = call({path, "cget", "-background"});
    // Worked out from the sizes Tk reports while the dialog is open, so the check holds wherever
    // the window manager really put the parent.
    const Position at = dialog_position(Placement::ParentCentreTruncated,
                                        {number({"winfo", "x", top}), number({"winfo", "y", top}),
                                         number({"winfo", "width", top}), number({"winfo", "height", top})},
                                        {number({"winfo", "width", path}), number({"winfo", "height", path})}, {});
    seen["expected_position"] = std::to_string(at.x) + "," + std::to_string(at.y);
    seen["position"] =
        std::to_string(number({"winfo", "x", path})) + "," + std::to_string(number({"winfo", "y", path}));
    // The closer's argument becomes the return value of `run`; without this call the test would
    // wait for ever.
    dialog->closer()("yes");
  });
  EXPECT_EQ(dialog->run(), "yes");
  EXPECT_EQ(seen["path"], dialog->path());
  EXPECT_EQ(seen["grab"], dialog->path());
  EXPECT_EQ(seen["title"], "Probe");
  EXPECT_EQ(seen["transient"], top);
  EXPECT_EQ(seen["background"], style.colors.bg);
  EXPECT_EQ(seen["position"], seen["expected_position"]);
  EXPECT_FALSE(interp->window_exists(dialog->path()));
  EXPECT_EQ(call({"grab", "current"}), top);
}

TEST_F(ModalDialogTest, TheCloseBoxEndsWithoutAResultUnlessReplaced) {
  auto dialog = open({.stem = "probe"});
  fakes::when_dialog_opens(*interp, top + ".probe", [&](const std::string& path) {
    // The protocol query returns the name of the handler command, and calling that name does what
    // a click on the close box would.
    call({call({"wm", "protocol", path, "WM_DELETE_WINDOW"})});
  });
  EXPECT_EQ(dialog->run(), std::nullopt);
  EXPECT_EQ(call({"grab", "current"}), top);

  auto asked = open({.stem = "probe"});
  int requests = 0;
  // Replacing the handler takes away the default closing: the first request only counts, and the
  // second closes with a result.
  asked->on_close_request([&] {
    if (++requests == 2) asked->close("second");
  });
  fakes::when_dialog_opens(*interp, top + ".probe", [&](const std::string& path) {
    // Read once and kept, since the second call removes the window that the query needs.
    const std::string handler = call({"wm", "protocol", path, "WM_DELETE_WINDOW"});
    call({handler});
    EXPECT_TRUE(interp->window_exists(path)) << "the replaced close box decides";
    call({handler});
  });
  EXPECT_EQ(asked->run(), "second");
}

TEST_F(ModalDialogTest, DestroyedWithItsParentEndsWithoutAResult) {
  auto dialog = open({});
  // Empty options give the path component `dialog`. The parent dies too, so there is no earlier
  // holder left to receive the grab.
  fakes::when_dialog_opens(*interp, top + ".dialog", [&](const std::string&) { call({"destroy", top}); });
  EXPECT_EQ(dialog->run(), std::nullopt);
  EXPECT_EQ(call({"grab", "current"}), "");
}

TEST_F(ModalDialogTest, ADialogThatIsNeverShownIsTakenAwayWithItsGrab) {
  std::string path;
  // The exception unwinds the dialog after construction but before `run` or `show`. Its destructor
  // must then remove the window and return the grab, or the application would stay blocked by a
  // window nobody can use.
  try {
    auto dialog = open({.name = "half_built"});
    path = dialog->path();
    EXPECT_EQ(call({"grab", "current"}), path);
    throw std::runtime_error("building failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(path, top + ".half_built");
  EXPECT_FALSE(interp->window_exists(path));
  EXPECT_EQ(call({"grab", "current"}), top);
}

TEST_F(ModalDialogTest, ShowLeavesItOpenOnItsOwnUntilItsCloserRuns) {
  ModalDialog::Closer close;
  // Copied out of the block, because the object is gone when the window is checked.
  std::string path;
  {
    auto dialog = open({.name = "question",
                        .placement = Placement::ScreenCentre,
                        .size = Size{350, 150},
                        .transient = false,
                        .topmost = true,
                        .resizable = false});
    path = dialog->path();
    // The closer works without the dialog object, so it can be stored and called after that object
    // has been destroyed.
    close = dialog->closer();
    dialog->show();
  }
  settle();
  ASSERT_TRUE(interp->window_exists(path)) << "the dialog outlives the object that showed it";
  EXPECT_EQ(call({"grab", "current"}), path);
  EXPECT_EQ(call({"wm", "transient", path}), "");
  EXPECT_EQ(call({"wm", "attributes", path, "-topmost"}), "1");
  EXPECT_EQ(call({"wm", "resizable", path}), "0 0");
  // Half of 350 is 175 and half of 150 is 75. The subtraction is done in floating point and cut
  // once at the end, the same order as `ScreenCentre`.
  const int x = static_cast<int>(number({"winfo", "screenwidth", top}) / 2.0 - 175);
  const int y = static_cast<int>(number({"winfo", "screenheight", top}) / 2.0 - 75);
  EXPECT_EQ(call({"wm", "geometry", path}), "350x150+" + std::to_string(x) + "+" + std::to_string(y));

  close("done");
  EXPECT_FALSE(interp->window_exists(path));
  EXPECT_EQ(call({"grab", "current"}), top);
  close("again"); // the dialog has gone: nothing happens
}

TEST_F(ModalDialogTest, NestedDialogsGiveTheGrabBackStepByStep) {
  auto outer = open({.stem = "outer"});
  std::vector<std::string> grabs;
  fakes::when_dialog_opens(*interp, top + ".outer", [&](const std::string& outer_path) {
    // The inner dialog runs its own event loop inside the outer one's callback, so the two waits
    // unwind in reverse order. It records the outer dialog as the holder to return to, and
    // `inner.run()` has to finish before the outer one is closed.
    ModalDialog inner(*interp, style, outer_path, {.stem = "inner"});
    fakes::when_dialog_opens(*interp, outer_path + ".inner", [&](const std::string& inner_path) {
      grabs.push_back(call({"grab", "current"}) == inner_path ? "inner" : "other");
      inner.close();
    });
    inner.run();
    grabs.push_back(call({"grab", "current"}) == outer_path ? "outer" : "other");
    outer->close();
  });
  outer->run();
  grabs.push_back(call({"grab", "current"}) == top ? "top" : "other");
  EXPECT_EQ(grabs, (std::vector<std::string>{"inner", "outer", "top"}));
}

TEST_F(ModalDialogTest, AWindowThatTookTheGrabLaterKeepsIt) {
  // A question shown on its own over a modal dialog: the modal one closes first and must not take the
  // grab from the question; the question then has nothing to give back to.
  auto modal = open({.stem = "modal"});
  std::string question_path;
  std::string grab_after_modal;
  fakes::when_dialog_opens(*interp, top + ".modal", [&](const std::string& modal_path) {
    // Its parent is the root window, so destroying the modal dialog does not take it along. The
    // object ends with this callback, but the window stays because it has been shown.
    ModalDialog question(*interp, style, ".", {.name = "question"});
    question_path = question.path();
    question.show();
    // Destroys the window directly, so the grab rule is tested on the path that does not go
    // through `close`.
    call({"destroy", modal_path});
  });
  modal->run();
  EXPECT_EQ(call({"grab", "current"}), question_path);
  call({"destroy", question_path});
  EXPECT_EQ(call({"grab", "current"}), "");
}

TEST_F(ModalDialogTest, OnlyAWarnedIconNamesTheDialogWhenItIsRefused) {
  style.window_icon = "no-such-icon.ico";
  testing::internal::CaptureStdout();
  // Each returned dialog is a temporary and is destroyed at the end of its statement. The three
  // names differ, so an unexpected line in the output would show which setting printed it; leaving
  // out the icon setting prints nothing.
  open({.window_icon = WindowIcon::Warn, .icon_warning_name = "Probedialog"});
  open({.window_icon = WindowIcon::Silent, .icon_warning_name = "Stumm"});
  open({.icon_warning_name = "Ohne"});
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Warnung: Konnte Icon 'no-such-icon.ico' für Probedialog nicht laden.\n");
}

TEST_F(ModalDialogTest, CloseReleasesTheGrabBeforeTheWindowGoes) {
  auto dialog = open({.name = "probe"});
  dialog->show();
  ASSERT_EQ(call({"grab", "current"}), dialog->path());
  // Starts with a text that is not a window path, so a Destroy callback that never ran can be told
  // from one that saw no grab.
  std::string grab_while_destroyed = "not destroyed";
  interp->bind(dialog->path(), "<Destroy>", [&](const tk::Interp::Args&) {
    grab_while_destroyed = call({"grab", "current"});
  });
  dialog->close("done");
  EXPECT_NE(grab_while_destroyed, dialog->path());
  EXPECT_NE(grab_while_destroyed, "not destroyed");
  EXPECT_EQ(call({"grab", "current"}), top);
}

TEST_F(ModalDialogTest, AModelessDialogLeavesEveryGrabAlone) {
  // The odd size is far beyond common screens and, with `keep_on_screen` off, the negative corner
  // must stand; `kept_on_screen` would move it to 0,0.
  auto dialog = open({.name = "notice",
                      .placement = Placement::ScreenCentreFloored,
                      .size = Size{4001, 3001},
                      .transient = false,
                      .frameless = true,
                      .background = "#123456",
                      .grab = false,
                      .keep_on_screen = false});
  const std::string path = dialog->path();
  dialog->show();
  settle();
  EXPECT_EQ(call({"grab", "current"}), top);
  EXPECT_EQ(call({"wm", "overrideredirect", path}), "1");
  EXPECT_EQ(call({path, "cget", "-background"}), "#123456");
  // Larger than the screen and not kept on it: its corner lies above and left of the screen's.
  const int x = number({"winfo", "screenwidth", path}) / 2 - 2000;
  const int y = number({"winfo", "screenheight", path}) / 2 - 1500;
  EXPECT_EQ(call({"wm", "geometry", path}), "4001x3001+" + std::to_string(x) + "+" + std::to_string(y));
  // The grab changes hands while it is open; its going gives nothing back.
  call({"grab", "release", top});
  dialog->close();
  EXPECT_EQ(call({"grab", "current"}), "");
}

// A press on the window a dialog was opened from reaches the dialog, which holds the grab; a window
// manager raises the window pressed. The dialog comes back on top; a press inside it raises nothing.
TEST_F(ModalDialogTest, APressBesideTheGrabWindowRaisesItAgain) {
  keep_grab_window_on_top(*interp, ".");
  call({"toplevel", ".menu"});
  call({"wm", "geometry", ".menu", "300x300+40+40"});
  call({"toplevel", ".holder"});
  call({"wm", "geometry", ".holder", "200x100+500+400"});
  settle();
  call({"grab", "set", ".holder"});
  // Where the press lands, and whether it is beside the grab window: on the menu, on the grab window, and on
  // the menu where the menu has been raised over the grab window, inside the grab window's rectangle.
  struct Press {
    const char* place;
    std::string menu_geometry;
    int x;
    int y;
    bool beside;
  };
  for (const Press& press : {Press{"the menu", "300x300+40+40", 100, 100, true},
                             Press{"the grab window", "300x300+40+40", 550, 450, false},
                             Press{"the menu over the grab window", "400x300+450+350", 550, 450, true}}) {
    call({"wm", "geometry", ".menu", press.menu_geometry});
    call({"raise", ".menu"});
    settle();
    // The X server moves and restacks in its own time: the window on top at the place is waited for.
    const std::string on_top = press.beside ? ".menu" : ".holder";
    interp->run_until(
        [&] {
          const std::string window = call({"winfo", "containing", press.x, press.y});
          return !window.empty() && call({"winfo", "toplevel", window}) == on_top;
        },
        std::chrono::seconds(5));
    // Tk hands the press to the grab window with the pointer's place on the screen.
    call({"event", "generate", ".holder", "<ButtonPress-1>", "-rootx", press.x, "-rooty", press.y, "-x", 1, "-y", 1});
    settle();
    const std::vector<std::string> stack = interp->split_list(interp->call_obj({"wm", "stackorder", "."}));
    ASSERT_FALSE(stack.empty());
    EXPECT_EQ(stack.back(), press.beside ? ".holder" : ".menu") << "a press on " << press.place;
  }
  call({"grab", "release", ".holder"});
  call({"destroy", ".menu", ".holder"});
}

// A log excerpt in a message box: whole where it fits; otherwise its first lines go, and a single line too
// long for any screen keeps its end. Each result fits the box's text room on the screen.
using MessageBoxTextTest = widgets_test::WidgetTest;

TEST_F(MessageBoxTextTest, TheExcerptLosesItsFirstLinesUntilTheBoxFits) {
  const std::string head = "Photobooth Software terminated unexpectedly (exit code 1).";
  std::string long_log;
  for (int i = 1; i <= 300; ++i) long_log += "line " + std::to_string(i) + " of a long start log\n";
  long_log += "FATAL: camera not found";
  const std::string one_line = std::string(50000, 'x') + " FATAL: camera not found";
  struct Case {
    const char* what;
    std::string excerpt;
    std::string expected_start;
  } cases[] = {
      {"short", "one\nFATAL: camera not found", head + "\n\none\nFATAL: camera not found"},
      {"empty", "", head},
      {"300 lines", long_log, head + "\n\nline "},
      {"one long line", one_line, head + "\n\n\u2026x"},
  };
  const int screen = number({"winfo", "screenheight", top});
  for (const Case& c : cases) {
    const std::string text = message_box_text_with_excerpt(*interp, top, head, c.excerpt);
    EXPECT_TRUE(text.starts_with(c.expected_start)) << c.what << ": " << text.substr(0, 200);
    if (!c.excerpt.empty()) {
      EXPECT_TRUE(text.ends_with("FATAL: camera not found")) << c.what;
    }
    call({"ttk::label", top + ".measure", "-font", "TkCaptionFont", "-wraplength", "3i", "-text", text});
    EXPECT_LT(number({"winfo", "reqheight", top + ".measure"}), screen - 100) << c.what;
    call({"destroy", top + ".measure"});
  }
  EXPECT_FALSE(interp->window_exists(top + ".message_box_probe"));
}

} // namespace
} // namespace widgets
