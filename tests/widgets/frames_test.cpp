/*
 * Builds Tk containers through an interpreter and compares what Tk reports back with values worked
 * out from the palette or the requested size. A test usually creates a widget under the fixture's
 * window, lets the event loop settle, then reads options, canvas coordinates and window sizes. The
 * card tests also send synthetic Configure events, so the drawing can be checked at sizes the
 * window never really has. The scrolling tests depend on one piece of interpreter-wide state, the
 * wheel bindings on Tk's `all` tag, which entering a frame sets and leaving one clears.
 */
#include "widgets/frames.h"

#include <gtest/gtest.h>

#include "widget_test.h"
#include "widgets/shapes.h"

namespace widgets {
namespace {

using FramesTest = widgets_test::WidgetTest;

TEST_F(FramesTest, ModernFrameFillsInOnlyTheMissingDefaults) {
  ModernFrame plain(*interp, style, top);
  EXPECT_EQ(call({plain.path(), "cget", "-background"}), style.colors.card_bg);
  EXPECT_EQ(call({plain.path(), "cget", "-relief"}), "flat");
  EXPECT_EQ(call({plain.path(), "cget", "-borderwidth"}), "0");
  EXPECT_EQ(call({plain.path(), "cget", "-highlightbackground"}), style.colors.border);
  EXPECT_EQ(call({plain.path(), "cget", "-highlightcolor"}), style.colors.border);
  EXPECT_EQ(call({plain.path(), "cget", "-highlightthickness"}), "2");

  // The short form `bg` has to count as `-background`; if it did not, the default card colour
  // could compete with the caller's. An option without a caller's value, such as the highlight
  // thickness, still gets its default.
  ModernFrame own(*interp, style, top, {{"bg", "#123456"}, {"padx", 7}});
  EXPECT_EQ(call({own.path(), "cget", "-background"}), "#123456");
  EXPECT_EQ(call({own.path(), "cget", "-padx"}), "7");
  EXPECT_EQ(call({own.path(), "cget", "-highlightthickness"}), "2");
}

class RoundedCardTest : public widgets_test::WidgetTest {
protected:
  // The holder has a fixed path, so a test can call this once. Its own background makes the
  // inherited outer colour recognisable. The card is placed at an explicit 300 x 200 and the event
  // loop settles before the return, so callers can read final geometry at once.
  RoundedCard make(RoundedCard::Options options = {}) {
    call({"frame", ".t.holder", "-background", "#101010", "-width", 300, "-height", 200});
    call({"pack", ".t.holder"});
    RoundedCard card(*interp, style, ".t.holder", std::move(options));
    call({"place", card.path(), "-x", 0, "-y", 0, "-width", 300, "-height", 200});
    settle();
    return card;
  }
  // Copies the points into the vector type that `coords` is compared with. Because the expected
  // points come from the shared shape function, these tests pin the rectangle and radius passed to
  // it, not the curve itself.
  std::vector<double> outline(double x1, double y1, double x2, double y2, double r) {
    const auto points = _rounded_rect_points(x1, y1, x2, y2, r);
    return {points.begin(), points.end()};
  }
};

TEST_F(RoundedCardTest, DrawsTheCardAroundThePaddedBody) {
  RoundedCard card = make();
  EXPECT_EQ(call({card.path(), "cget", "-background"}), "#101010") << "outer background from the parent";
  EXPECT_EQ(call({card.canvas(), "cget", "-background"}), "#101010");
  EXPECT_EQ(call({card.body(), "cget", "-background"}), style.colors.card_bg);

  // The default padding puts the body 6 pixels in from each side: 300 - 2 * 6 = 288 wide and 200 -
  // 2 * 6 = 188 high. Both the canvas item and the laid-out widget are measured, since the second
  // follows the first only after layout.
  EXPECT_EQ(coords(card.canvas(), card.window_id()), (std::vector<double>{6, 6}));
  EXPECT_EQ(item(card.canvas(), card.window_id(), "width"), "288");
  EXPECT_EQ(item(card.canvas(), card.window_id(), "height"), "188");
  EXPECT_EQ(number({"winfo", "width", card.body()}), 288);
  EXPECT_EQ(number({"winfo", "height", card.body()}), 188);

  // The outline is inset by 2 pixels, so its far corner is 300 - 2 = 298 and 200 - 2 = 198. The
  // radius of 26 is the full one, used when the card is high enough.
  EXPECT_EQ(coords(card.canvas(), "card"), outline(2, 2, 298, 198, 26));
  EXPECT_EQ(item(card.canvas(), "card", "fill"), style.colors.card_bg);
  EXPECT_EQ(item(card.canvas(), "card", "outline"), style.colors.border);
  EXPECT_EQ(item(card.canvas(), "card", "width"), "2.0");
  EXPECT_EQ(item(card.canvas(), "card", "smooth"), "true");
}

TEST_F(RoundedCardTest, RedrawsOnEveryResizeWithTheLimits) {
  RoundedCard card = make();
  // Reported as 1 x 1: treated as 2 x 2, the body at least 1 x 1.
  call({"event", "generate", card.canvas(), "<Configure>", "-width", 1, "-height", 1});
  // 2 - 2 * 6 is negative, hence the floor of 1. Zero would not do as a floor: Tk takes a window
  // item's size of 0 as a request for the widget's natural size.
  EXPECT_EQ(item(card.canvas(), card.window_id(), "width"), "1");
  EXPECT_EQ(item(card.canvas(), card.window_id(), "height"), "1");
  // The far corner is 2 - 2 = 0, before the near corner at 2, and the radius has reached its lower
  // limit of 4.
  EXPECT_EQ(coords(card.canvas(), "card"), outline(2, 2, 0, 0, 4));

  // 6 pixels high: radius max(4, 3) = 4, clamped by the outline to half of the 2 pixels between the insets.
  call({"event", "generate", card.canvas(), "<Configure>", "-width", 100, "-height", 6});
  const auto shape = coords(card.canvas(), "card");
  EXPECT_EQ(shape, outline(2, 2, 98, 4, 4));
  // The first point lies one radius to the right of the left edge: 2 + 1 = 3.
  EXPECT_DOUBLE_EQ(shape[0], 3) << "radius 1";
  // `find` separates ids with spaces, so an answer without one shows that the redraw replaced the
  // earlier polygon instead of stacking a second one on it.
  EXPECT_EQ(call({card.canvas(), "find", "withtag", "card"}).find(' '), std::string::npos) << "one card polygon";
}

TEST_F(RoundedCardTest, NoPaddingLetsTheBodyCoverTheCanvas) {
  RoundedCard card = make({.padding = 0, .name = "main_card"});
  EXPECT_EQ(card.path(), ".t.holder.main_card");
  EXPECT_EQ(coords(card.canvas(), card.window_id()), (std::vector<double>{0, 0}));
  EXPECT_EQ(number({"winfo", "width", card.body()}), 300);
  EXPECT_EQ(number({"winfo", "height", card.body()}), 200);
}

class ScrollableFrameTest : public widgets_test::WidgetTest {
protected:
  // An explicit geometry stops the window from growing to fit its content, so the view stays 300 x
  // 200 and a test can choose content that fits or overflows.
  void SetUp() override {
    WidgetTest::SetUp();
    call({"wm", "geometry", top, "300x200+20+20"});
  }

  // `content_height` is compared with a view 200 pixels high: 50 fits, 1000 overflows. The settle
  // lets the scrollbar decision take effect before the test looks.
  ScrollableFrame make(int content_height) {
    ScrollableFrame frame(*interp, style, top, style.colors.card_bg, style.colors.card_bg);
    call({"pack", frame.path(), "-fill", "both", "-expand", 1});
    call({"frame", frame.content() + ".block", "-height", content_height, "-width", 50, "-background", "#445566"});
    call({"pack", frame.content() + ".block"});
    settle();
    return frame;
  }

  // `winfo manager` is empty for a widget no geometry manager holds, so this tells a removed
  // scrollbar from one that is in the grid.
  bool scrollbar_shown(const ScrollableFrame& frame) { return call({"winfo", "manager", frame.scrollbar()}) == "grid"; }
  // Canvas coordinate of the view's top edge, which is the distance scrolled in pixels.
  int view_top(const ScrollableFrame& frame) {
    return static_cast<int>(std::stod(call({frame.canvas(), "canvasy", 0})));
  }
  // The event goes to the canvas, yet a binding on `all` still receives it, because Tk's default
  // binding tags for a widget include `all`.
  void wheel_delta(const ScrollableFrame& frame, int delta) {
    call({"event", "generate", frame.canvas(), "<MouseWheel>", "-delta", delta});
  }
  void wheel_button(const ScrollableFrame& frame, int button) {
    call({"event", "generate", frame.canvas(), "<Button-" + std::to_string(button) + ">"});
  }
};

TEST_F(ScrollableFrameTest, ShortContentHasNoScrollbarAndIgnoresTheWheel) {
  ScrollableFrame frame = make(50);
  EXPECT_FALSE(scrollbar_shown(frame));
  EXPECT_EQ(number({"winfo", "width", frame.canvas()}), 300) << "the canvas takes the freed width";
  EXPECT_EQ(number({"winfo", "width", frame.content()}), 300) << "the content spans the view";
  // Entering first matters: the wheel must be ignored because the content fits, not because no
  // binding was set.
  enter(frame.path());
  wheel_delta(frame, -120);
  wheel_button(frame, 5);
  EXPECT_EQ(view_top(frame), 0);
}

TEST_F(ScrollableFrameTest, TallContentShowsTheScrollbarAndTheWheelScrollsByUnits) {
  ScrollableFrame frame = make(1000);
  ASSERT_TRUE(scrollbar_shown(frame));
  EXPECT_EQ(number({"winfo", "width", frame.content()}), number({"winfo", "width", frame.canvas()}));
  EXPECT_LT(number({"winfo", "width", frame.canvas()}), 300);
  // A unit is a tenth of the visible height when a canvas has no scroll increment; a view of 200
  // pixels moves by 20.
  const int unit = number({"winfo", "height", frame.canvas()}) / 10; // the canvas's default unit
  ASSERT_GT(unit, 0);

  enter(frame.path());
  struct Step {
    std::string what;
    int delta; // 0: use the button
    int button;
    int units; // expected movement
  };
  // The position carries over from step to step, so the downward steps come first to give the
  // upward ones room: 2, 3, 2, 2, 2, 3, 2 units from the top. A delta is divided by 120 and cut
  // toward zero, so 60 and -60 both give no movement.
  const std::vector<Step> steps = {
      {"delta -240: two units down", -240, 0, 2},   {"delta -120: one unit down", -120, 0, 1},
      {"delta 120: one unit up", 120, 0, -1},       {"delta 60: too fine to scroll", 60, 0, 0},
      {"delta -60: too fine to scroll", -60, 0, 0}, {"button 5: one unit down", 0, 5, 1},
      {"button 4: one unit up", 0, 4, -1},
  };
  for (const Step& step : steps) {
    const int before = view_top(frame);
    if (step.button) {
      wheel_button(frame, step.button);
    } else {
      wheel_delta(frame, step.delta);
    }
    EXPECT_EQ(view_top(frame) - before, step.units * unit) << step.what;
  }

  leave(frame.path());
  const int before = view_top(frame);
  wheel_delta(frame, -120);
  EXPECT_EQ(view_top(frame), before) << "after Leave the wheel does nothing";
  for (const char* event : {"<MouseWheel>", "<Button-4>", "<Button-5>"}) {
    EXPECT_EQ(call({"bind", "all", event}), "") << event;
  }
}

TEST_F(ScrollableFrameTest, ContentWiderAndTallerThanTheViewIsNarrowedToIt) {
  // A dialog fills its window before the window is first shown: the scroll bar then appears while the
  // first layout is still running, and the content must still end where the view ends.
  call({"toplevel", ".wide"});
  call({"wm", "geometry", ".wide", "300x200+20+20"});
  ScrollableFrame frame(*interp, style, ".wide", style.colors.card_bg, style.colors.card_bg);
  call({"pack", frame.path(), "-fill", "both", "-expand", 1});
  // The block asks for 500 pixels in a window of 300, so the content's width must come from the
  // canvas and not from its child.
  call({"frame", frame.content() + ".block", "-height", 1000, "-width", 500});
  call({"pack", frame.content() + ".block"});
  settle();
  ASSERT_TRUE(scrollbar_shown(frame));
  EXPECT_EQ(number({"winfo", "width", frame.content()}), number({"winfo", "width", frame.canvas()}));
  // `.wide` is a child of the root window, so destroying `top` would not remove it.
  call({"destroy", ".wide"});
}

TEST_F(ScrollableFrameTest, ShrinkingContentRemovesTheScrollbarAndReturnsToTheTop) {
  ScrollableFrame frame = make(1000);
  enter(frame.path());
  // Three units down. The view has to be away from the top, or the later check for a return to 0
  // would prove nothing.
  wheel_delta(frame, -360);
  ASSERT_GT(view_top(frame), 0);
  call({frame.content() + ".block", "configure", "-height", 40});
  settle();
  EXPECT_FALSE(scrollbar_shown(frame));
  EXPECT_EQ(view_top(frame), 0);

  call({frame.content() + ".block", "configure", "-height", 900});
  settle();
  EXPECT_TRUE(scrollbar_shown(frame)) << "and it comes back into its cell";
  EXPECT_EQ(call({"dict", "get", interp->call_obj({"grid", "info", frame.scrollbar()}), "-column"}), "1");
}

TEST_F(ScrollableFrameTest, EnteringAnotherFrameTakesTheWheelAndAnyLeaveDropsIt) {
  ScrollableFrame first = make(1000);
  // Never packed: the bindings are set on entering and need no layout.
  ScrollableFrame second(*interp, style, top);
  enter(first.path());
  const std::string first_binding = call({"bind", "all", "<MouseWheel>"});
  enter(second.path());
  EXPECT_NE(call({"bind", "all", "<MouseWheel>"}), first_binding);
  // The bindings carry no owner: leaving the first frame drops the ones the second had just set.
  leave(first.path());
  EXPECT_EQ(call({"bind", "all", "<MouseWheel>"}), "") << "leaving any frame removes the binding";
}

TEST_F(ScrollableFrameTest, DestroyedWhileHoldingTheWheelLeavesNoBinding) {
  ScrollableFrame frame = make(1000);
  enter(frame.path());
  ASSERT_NE(call({"bind", "all", "<Button-4>"}), "");
  // Output is captured because a handler still bound to the dead frame could report its error
  // there; the generated button event would trigger such a handler.
  testing::internal::CaptureStdout();
  call({"destroy", frame.path()});
  call({"event", "generate", top, "<Button-4>"});
  settle();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(call({"bind", "all", "<Button-4>"}), "");
}

TEST_F(ScrollableFrameTest, EmptyBackgroundsFollowTheParent) {
  call({"frame", ".t.p", "-background", "#123456"});
  ScrollableFrame frame(*interp, style, ".t.p", "", "");
  EXPECT_EQ(call({frame.path(), "cget", "-background"}), "#123456");
  EXPECT_EQ(call({frame.canvas(), "cget", "-background"}), "#123456");
  EXPECT_EQ(call({frame.content(), "cget", "-background"}), "#123456");
  EXPECT_EQ(call({frame.path(), "cget", "-highlightthickness"}), "0");

  // Directly on a top-level window an empty frame colour becomes the palette's background. The two
  // colours are independent: the canvas keeps the one it was given.
  ScrollableFrame on_top(*interp, style, top, "", "#654321", {{"padx", 3}});
  EXPECT_EQ(call({on_top.path(), "cget", "-background"}), style.colors.bg);
  EXPECT_EQ(call({on_top.canvas(), "cget", "-background"}), "#654321");
  EXPECT_EQ(call({on_top.path(), "cget", "-padx"}), "3");
}

} // namespace
} // namespace widgets
