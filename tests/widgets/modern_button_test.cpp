#include "widgets/modern_button.h"

#include <gtest/gtest.h>

#include "theme/colors.h"
#include "widget_test.h"
#include "widgets/shapes.h"

namespace widgets {
namespace {

class ModernButtonTest : public widgets_test::WidgetTest {
protected:
  void SetUp() override {
    WidgetTest::SetUp();
    // An ordinary parent with a background of its own, so the master background is visible in tests.
    call({"frame", frame, "-background", "#202020", "-width", 400, "-height", 300});
    call({"pack", frame});
    // Without this the frame would shrink to fit any child packed into it instead of staying 400 x
    // 300.
    call({"pack", "propagate", frame, 0});
  }

  // A button placed at a fixed size, painted.
  ModernButton make(ModernButton::Options options, int width = 150, int height = 58) {
    ModernButton button(*interp, style, frame, std::move(options));
    call({"place", button.path(), "-x", 0, "-y", 0, "-width", width, "-height", height});
    settle();
    return button;
  }

  // Reads the painted colour, not the stored one, so it also shows whether a repaint took place.
  std::string body(const ModernButton& b) { return item(b.path(), "btn-bg", "fill"); }
  std::string caption_color(const ModernButton& b) { return item(b.path(), "btn-text", "fill"); }

  const std::string frame = ".t.f";
};

TEST_F(ModernButtonTest, DefaultsFollowTheBodyColourAndTheParent) {
  ModernButton b(*interp, style, frame);
  EXPECT_EQ(b.normal_bg(), style.colors.primary);
  EXPECT_EQ(b.hover_bg(), theme::_shade_color(style.colors.primary, -0.12));
  EXPECT_EQ(b.active_bg(), theme::_shade_color(style.colors.primary, -0.2));
  EXPECT_EQ(b.text_color(), _contrasting_text(style.colors.primary));
  // Disabled colours move 60 percent of the way toward the surrounding colour, so they depend on
  // the parent as well as on the button.
  EXPECT_EQ(b.disabled_bg(), theme::_blend_colors(style.colors.primary, "#202020", 0.6));
  EXPECT_EQ(b.disabled_fg(), theme::_blend_colors(b.text_color(), "#202020", 0.6));
  EXPECT_EQ(b.cget("bg"), "#202020") << "the canvas shows the parent's background around the body";
  EXPECT_EQ(b.cget("highlightthickness"), "0");
  EXPECT_EQ(b.cget("borderwidth"), "0");
  EXPECT_EQ(b.cget("cursor"), "hand2");
  EXPECT_EQ(b.cget("height"), "58");
  EXPECT_EQ(b.cget("state"), "normal");
  EXPECT_EQ(b.cget("text"), "");
  EXPECT_EQ(b.cget("command"), "");

  // On a top-level window the surrounding colour is the palette's, whatever the window's own background.
  call({".t", "configure", "-background", "#ff0000"});
  // The parent was just turned red, so a button that asked the window for its colour would show it
  // here.
  ModernButton on_top(*interp, style, top);
  EXPECT_EQ(on_top.cget("bg"), style.colors.bg);
  EXPECT_EQ(on_top.disabled_bg(), theme::_blend_colors(style.colors.primary, style.colors.bg, 0.6));

  // A colour name cannot be read: white caption, shades passed through.
  ModernButton named(*interp, style, frame, {.bg = "white"});
  EXPECT_EQ(named.text_color(), "#ffffff");
  EXPECT_EQ(named.hover_bg(), "white");
  EXPECT_EQ(named.disabled_bg(), "white");
}

TEST_F(ModernButtonTest, FirstPaintComesFromATimerAndDrawsThreeItems) {
  ModernButton b(*interp, style, frame, {.text = "Start"});
  // The constructor just queues the paint, which leaves time to place the button before anything
  // is drawn.
  EXPECT_TRUE(items(b.path()).empty()) << "nothing is drawn before the 0 ms timer";
  call({"place", b.path(), "-x", 0, "-y", 0, "-width", 150, "-height", 58});
  settle();
  // Items come in drawing order, so the border lies over the body and the caption lies on top of
  // both.
  const auto drawn = items(b.path());
  ASSERT_EQ(drawn.size(), 3u);
  EXPECT_EQ(item(b.path(), drawn[0], "tags"), "btn-bg");
  EXPECT_EQ(item(b.path(), drawn[1], "tags"), "btn-border");
  EXPECT_EQ(item(b.path(), drawn[2], "tags"), "btn-text");

  // The outline keeps 1 pixel from each edge of the 150 x 58 canvas. The radius is the smaller of
  // 22 and half the height, 29.
  const auto points = _rounded_rect_points(1, 1, 149, 57, 22);
  const std::vector<double> outline(points.begin(), points.end());
  EXPECT_EQ(coords(b.path(), "btn-bg"), outline);
  EXPECT_EQ(coords(b.path(), "btn-border"), outline);
  // Two polygons share one outline: the body has just a fill and the border just a line, so each
  // can be recoloured without the other.
  EXPECT_EQ(item(b.path(), "btn-bg", "outline"), "");
  EXPECT_EQ(item(b.path(), "btn-border", "fill"), "");
  EXPECT_EQ(item(b.path(), "btn-border", "outline"), theme::_shade_color(style.colors.primary, -0.3));
  EXPECT_EQ(item(b.path(), "btn-border", "width"), "1.0");
  EXPECT_EQ(item(b.path(), "btn-text", "text"), "Start");
  EXPECT_EQ(item(b.path(), "btn-text", "anchor"), "w");
  EXPECT_EQ(item(b.path(), "btn-text", "justify"), "left");
  EXPECT_EQ(item(b.path(), "btn-text", "font"), style.font(12, "bold"));
  const auto at = coords(b.path(), "btn-text");
  ASSERT_EQ(at.size(), 2u);
  // The caption starts 26 pixels plus a third of the radius from the edge, about 33.3. Vertically
  // it is centred: 58 / 2 = 29.
  EXPECT_DOUBLE_EQ(at[0], 26 + 22 / 3.0);
  EXPECT_DOUBLE_EQ(at[1], 29);
}

// The anchor is compared as a whole and without regard to case: `e` mirrors `w`, at 200 - 33.3 =
// 166.7, while `ne` matches neither and is centred at 100 although it contains an e.
TEST_F(ModernButtonTest, CaptionPlacementFollowsTheAnchor) {
  struct Case {
    std::string anchor;
    double x;
    std::string item_anchor;
  };
  // 200 x 60 pixels: radius min(22, 30) = 22.
  const std::vector<Case> cases = {
      {"w", 26 + 22 / 3.0, "w"},       {"W", 26 + 22 / 3.0, "w"}, {"e", 200 - 26 - 22 / 3.0, "e"},
      {"E", 200 - 26 - 22 / 3.0, "e"}, {"ne", 100, "center"},     {"center", 100, "center"},
  };
  for (const Case& c : cases) {
    ModernButton b = make({.anchor = c.anchor}, 200, 60);
    const auto at = coords(b.path(), "btn-text");
    ASSERT_EQ(at.size(), 2u);
    EXPECT_DOUBLE_EQ(at[0], c.x) << c.anchor;
    EXPECT_DOUBLE_EQ(at[1], 30) << c.anchor;
    EXPECT_EQ(item(b.path(), "btn-text", "anchor"), c.item_anchor) << c.anchor;
    // The next button goes to the same place in the same parent, so the old one is removed first.
    call({"destroy", b.path()});
  }
}

// A wrapping button packed across a column: a caption that fits is drawn as without wrapping; one wider than
// the body wraps inside it, and the button grows to the wrapped caption's height, and back when it widens.
TEST_F(ModernButtonTest, AWrappedCaptionStaysInsideAndTheButtonGrowsWithIt) {
  const std::string long_caption = "Réinitialiser le compteur d'impressions et de sessions";
  for (const bool wrapped : {false, true}) {
    ModernButton b(*interp, style, frame, {.text = wrapped ? long_caption : "Short", .wrap_caption = true});
    call({"pack", b.path(), "-fill", "x"});
    settle();
    settle();
    const int width = number({"winfo", "width", b.path()});
    const int height = number({"winfo", "height", b.path()});
    const auto box = interp->split_list(interp->call_obj({b.path(), "bbox", "btn-text"}));
    ASSERT_EQ(box.size(), 4u);
    EXPECT_GE(std::stoi(box[0]), 0);
    EXPECT_LE(std::stoi(box[2]), width) << "the caption reaches past the body";
    EXPECT_LE(std::stoi(box[3]), height);
    EXPECT_EQ(item(b.path(), "btn-text", "width") != "0", wrapped);
    EXPECT_EQ(height > 58, wrapped) << "a wrapped caption needs a taller button";
    if (wrapped) {
      call({"pack", "forget", b.path()});
      call({"place", b.path(), "-x", 0, "-y", 0, "-width", 1000});
      call({frame, "configure", "-width", 1000});
      settle();
      settle();
      EXPECT_EQ(number({"winfo", "reqheight", b.path()}), 58) << "wide enough again, the caption takes one line";
    }
    call({"destroy", b.path()});
  }
}

TEST_F(ModernButtonTest, LaidOutSmallerThanItsMinimumItIsDrawnAtTheMinimum) {
  // 40 x 20 is below the minimum, so the outline is the one for 150 x 58 and runs beyond the
  // visible area.
  ModernButton b = make({}, 40, 20);
  const auto points = _rounded_rect_points(1, 1, 149, 57, 22);
  EXPECT_EQ(coords(b.path(), "btn-bg"), std::vector<double>(points.begin(), points.end()));
}

TEST_F(ModernButtonTest, PointerLooksUseTheDerivedShades) {
  ModernButton b = make({.bg = "#393944"});
  // Each channel is scaled and cut, not rounded. For 12 percent darker, 0x39 = 57 gives 50.16, so
  // 0x32, and 0x44 = 68 gives 59.84, so 0x3b. For 20 percent, 45.6 gives 0x2d and 54.4 gives 0x36.
  EXPECT_EQ(b.hover_bg(), "#32323b");
  EXPECT_EQ(b.active_bg(), "#2d2d36");
  const std::string caption = caption_color(b);
  EXPECT_EQ(body(b), "#393944");
  enter(b.path());
  EXPECT_EQ(body(b), theme::_shade_color("#393944", -0.12));
  press(b.path());
  EXPECT_EQ(body(b), theme::_shade_color("#393944", -0.2));
  release(b.path());
  EXPECT_EQ(body(b), theme::_shade_color("#393944", -0.12)) << "released over it: hover again";
  leave(b.path());
  EXPECT_EQ(body(b), "#393944");
  EXPECT_EQ(caption_color(b), caption) << "the caption colour never changes with the pointer";
  EXPECT_EQ(item(b.path(), "btn-border", "outline"), theme::_shade_color("#393944", -0.3));
}

TEST_F(ModernButtonTest, ClickRunsTheCommandOnceAfterTheRepaint) {
  int runs = 0;
  std::string body_seen;
  // The command needs the button to read its colour, but the button does not exist while its
  // options are being built. The pointer is set before the first click.
  ModernButton* self = nullptr;
  ModernButton b = make({.command = [&] {
    ++runs;
    body_seen = body(*self);
  }});
  self = &b;
  enter(b.path());
  press(b.path());
  EXPECT_EQ(runs, 0) << "a press alone does nothing";
  // The release clears the press, repaints and then calls the command. A repaint after the command
  // would be too late for one that destroys the button.
  release(b.path());
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(body_seen, b.hover_bg()) << "the command runs after the repaint";
  release(b.path());
  EXPECT_EQ(runs, 1) << "a second release without a press does nothing";
}

TEST_F(ModernButtonTest, ClicksThatDoNotEndOnTheButtonRunNothing) {
  int runs = 0;
  ModernButton b = make({.command = [&] { ++runs; }});

  // Press, drag off (Leave), release elsewhere.
  enter(b.path());
  press(b.path());
  leave(b.path());
  EXPECT_EQ(body(b), b.normal_bg());
  // The point 300, 200 lies outside the 150 x 58 button. Two separate rules stop the command:
  // leaving cancels the press, and a release must hit the button.
  release(b.path(), 300, 200);
  EXPECT_EQ(runs, 0);

  // Press, leave, come back, release on the button: leaving cancelled the press.
  enter(b.path());
  press(b.path());
  leave(b.path());
  enter(b.path());
  EXPECT_EQ(body(b), b.hover_bg());
  release(b.path());
  EXPECT_EQ(runs, 0);

  // Press, release at a point outside the button without a Leave in between: the hit test decides.
  enter(b.path());
  press(b.path());
  release(b.path(), 300, 200);
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(body(b), b.normal_bg()) << "not inside: rest colour even though still hovering";
}

TEST_F(ModernButtonTest, DisabledButtonIgnoresThePointerButLeaveClearsHover) {
  int runs = 0;
  ModernButton b = make({.command = [&] { ++runs; }, .state = "disabled"});
  EXPECT_EQ(b.cget("state"), "disabled");
  EXPECT_EQ(body(b), b.disabled_bg());
  EXPECT_EQ(caption_color(b), b.disabled_fg());
  enter(b.path());
  press(b.path());
  release(b.path());
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(body(b), b.disabled_bg());
  EXPECT_EQ(caption_color(b), b.disabled_fg());
  // Painting from the flags shows what the disabled spell left behind: had Enter set the hover
  // flag, the button would come back in its hover colour.
  b.configure({.state = "normal"});
  EXPECT_EQ(body(b), b.normal_bg()) << "Enter while disabled set no hover flag";
  EXPECT_EQ(caption_color(b), b.text_color());

  enter(b.path());
  // Disabled while hovering, the reverse order: Leave is the one pointer event that still has an
  // effect then, otherwise the button would stay lit after the pointer had gone.
  b.configure({.state = "disabled"});
  leave(b.path());
  b.configure({.state = "normal"});
  EXPECT_EQ(body(b), b.normal_bg()) << "Leave while disabled cleared the hover flag";
}

TEST_F(ModernButtonTest, DisabledBetweenPressAndReleaseKeepsThePressUntilLeave) {
  int runs = 0;
  ModernButton b = make({.command = [&] { ++runs; }});
  enter(b.path());
  press(b.path());
  b.configure({.state = "disabled"});
  // The disabled button ignores this release altogether, so the press flag stays set, unlike in
  // the enabled case, where a release clears it.
  release(b.path());
  EXPECT_EQ(runs, 0);
  leave(b.path()); // disabled: clears only the hover flag, the press stays
  b.configure({.state = "normal"});
  enter(b.path());
  EXPECT_EQ(body(b), b.normal_bg()) << "a held press hides the hover colour";
  release(b.path());
  EXPECT_EQ(runs, 1) << "the press survived the disabled spell";
}

TEST_F(ModernButtonTest, ConfigureBgReDerivesHoverAndPressedButNotDisabledColours) {
  // A hover colour of the caller's own, so that the later check can tell derived shades from kept
  // ones.
  ModernButton b = make({.bg = "#393944", .hover_bg = "#ff00ff"});
  const std::string disabled_bg = b.disabled_bg();
  const std::string disabled_fg = b.disabled_fg();
  const std::string text_color = b.text_color();
  EXPECT_FALSE(b.configure({.bg = "#2ec4b6"}).has_value());
  EXPECT_EQ(b.normal_bg(), "#2ec4b6");
  EXPECT_EQ(b.hover_bg(), theme::_shade_color("#2ec4b6", -0.12)) << "the own hover colour is replaced";
  EXPECT_EQ(b.active_bg(), theme::_shade_color("#2ec4b6", -0.2));
  // The disabled pair and the caption colour were fixed at construction. A caller who changes `bg`
  // and wants a matching caption has to pass `fg` too.
  EXPECT_EQ(b.disabled_bg(), disabled_bg);
  EXPECT_EQ(b.disabled_fg(), disabled_fg);
  EXPECT_EQ(b.text_color(), text_color);
  EXPECT_EQ(body(b), "#2ec4b6");

  // The derived shades are set first and the explicit ones after them, so one call can change the
  // body and keep a chosen hover colour.
  b.configure({.bg = "#111111", .hover_bg = "#abcdef"});
  EXPECT_EQ(b.hover_bg(), "#abcdef") << "a hover colour given with bg wins";
  enter(b.path());
  EXPECT_EQ(body(b), "#abcdef");

  // Changes just the normal caption; the disabled caption is not derived again.
  b.configure({.fg = "#00ff00"});
  EXPECT_EQ(caption_color(b), "#00ff00");
  EXPECT_EQ(b.disabled_fg(), disabled_fg);
  EXPECT_EQ(body(b), "#abcdef") << "a repaint keeps the hover look";
}

TEST_F(ModernButtonTest, ConfigureTextAndStateRepaintsTwiceAndKeepsTheDisabledLook) {
  ModernButton b = make({.text = "Test"});
  // A repaint deletes the items and draws new ones, and Tk does not reuse ids within a canvas, so
  // the growth of the last id divided by three is the number of repaints.
  const auto before = std::stoi(items(b.path()).back());
  b.configure({.text = "Testing...", .state = "disabled"});
  EXPECT_EQ(std::stoi(items(b.path()).back()), before + 6) << "two repaints of three items each";
  EXPECT_EQ(b.cget("text"), "Testing...");
  EXPECT_EQ(item(b.path(), "btn-text", "text"), "Testing...");
  EXPECT_EQ(body(b), b.disabled_bg());

  // A caption animated while disabled keeps both disabled colours.
  b.configure({.text = "Testing.."});
  EXPECT_EQ(body(b), b.disabled_bg());
  EXPECT_EQ(caption_color(b), b.disabled_fg());

  // Comparing the ids catches even a repaint that would look the same.
  const auto now = items(b.path());
  EXPECT_FALSE(b.configure({}).has_value());
  EXPECT_EQ(items(b.path()), now) << "configure without options does not repaint";
}

TEST_F(ModernButtonTest, ConfigureHandsOtherOptionsToTheCanvas) {
  ModernButton b = make({.text = "Old"});
  // The answer has a value just when options went to the canvas; for a plain option change Tk's
  // answer is an empty string. Calls that touch nothing but the button's own options return no
  // value.
  const auto answer = b.configure({.canvas_options = {{"cursor", "arrow"}}});
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(*answer, "");
  EXPECT_EQ(b.cget("cursor"), "arrow");

  // Options only construction knows are unknown to the canvas: the error comes after the own options.
  int runs = 0;
  // The steps run in the order store, canvas, repaint. When the canvas throws, the new caption and
  // command are already stored but the old caption is still on screen.
  EXPECT_THROW(b.configure({.text = "New", .command = [&] { ++runs; }, .canvas_options = {{"active_bg", "#000000"}}}),
               tk::TclError);
  EXPECT_EQ(b.cget("text"), "New");
  EXPECT_EQ(item(b.path(), "btn-text", "text"), "Old") << "no repaint after the canvas refused";
  EXPECT_NE(b.cget("command"), "");
  call({b.cget("command")});
  EXPECT_EQ(runs, 1) << "cget(\"command\") names a command that runs the button's command";
}

TEST_F(ModernButtonTest, ConfigureFontChangesThePreferredHeight) {
  ModernButton b(*interp, style, frame, {.pady = 30});
  const int linespace = number({"font", "metrics", style.font(12, "bold"), "-linespace"});
  // The preferred height is the line height plus the padding above and below, 2 * 30 = 60, and at
  // least 58. A line height of 20 would give 80.
  EXPECT_EQ(b.cget("height"), std::to_string(std::max(58, linespace + 60)));
  const std::string big = style.font(40, "bold");
  b.configure({.font = big});
  const int big_linespace = number({"font", "metrics", big, "-linespace"});
  // The height is measured again with the new font; keeping the old one would cut off the larger
  // caption.
  EXPECT_EQ(b.cget("height"), std::to_string(std::max(58, big_linespace + 60)));
}

TEST_F(ModernButtonTest, BurstOfResizesCostsOneRepaint) {
  ModernButton b = make({});
  const auto last = std::stoi(items(b.path()).back());
  for (int width : {160, 170, 180}) {
    // Synthetic events arrive at once, without the event loop running in between, so all three
    // fall before the next idle moment.
    call({"event", "generate", b.path(), "<Configure>", "-width", width, "-height", 58});
  }
  EXPECT_EQ(std::stoi(items(b.path()).back()), last) << "the repaint waits for idle time";
  // Runs idle callbacks but no timers or input, so the one new paint can be put down to the
  // resizes.
  interp->update_idletasks();
  EXPECT_EQ(std::stoi(items(b.path()).back()), last + 3);
  EXPECT_EQ(items(b.path()).size(), 3u);
}

TEST_F(ModernButtonTest, CommandThatDestroysItsOwnWindowIsSafe) {
  call({"toplevel", ".dlg"});
  int runs = 0;
  {
    ModernButton b(*interp, style, ".dlg", {.command = [&] {
      ++runs;
      // The window goes while the button's release handler is still on the stack, so that handler
      // must not use the canvas after the command returns. The inner block then ends the button
      // object, whose window no longer exists.
      call({"destroy", ".dlg"});
    }});
    call({"pack", b.path()});
    tap(b.path());
  }
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(interp->window_exists(".dlg"));
  // Gives anything still queued for the dead window a chance to run within this test.
  settle();
}

TEST_F(ModernButtonTest, HandleThatOutlivesItsWindowAndItsPendingRepaintIsHarmless) {
  testing::internal::CaptureStdout();
  ModernButton b(*interp, style, frame, {.text = "gone"});
  call({"event", "generate", b.path(), "<Configure>", "-width", 200, "-height", 58});
  call({"destroy", b.path()}); // both the 0 ms timer and the idle repaint are still queued
  settle();
  // The caption comes from the handle's own state, since the canvas can no longer be asked.
  EXPECT_EQ(b.cget("text"), "gone");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "no error line from a late repaint";
}

} // namespace
} // namespace widgets
