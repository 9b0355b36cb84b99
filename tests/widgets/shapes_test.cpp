/*
 * Checks the choice of a readable text colour for a background, the outline points of a rounded
 * rectangle and the canvas polygon drawn from them. The first two are tested on plain values; the
 * drawing needs a Tk interpreter and so runs on the widget fixture under another name.
 */
#include "widgets/shapes.h"

#include <gtest/gtest.h>

#include "widget_test.h"

namespace widgets {
namespace {

TEST(ContrastingText, PicksDarkTextOnlyAboveTheThreshold) {
  struct Case {
    std::string color;
    std::string expected;
  };
  // The grey 0x99 is 153, and 153/255 is exactly 0.6; 0x9a gives about 0.604 and is the first grey
  // to get dark text. An empty colour falls back to white text.
  const std::vector<Case> cases = {
      {"#999999", "#ffffff"}, // luminance exactly 0.6 is not above it
      {"#9a9a9a", "#0f111a"}, {"#fff", "#0f111a"}, {"#ffffff", "#0f111a"}, {"#000000", "#ffffff"},
      {"#f4a261", "#0f111a"}, {"", "#ffffff"},     {"white", "#ffffff"}, // a colour name is not read
  };
  for (const Case& c : cases) EXPECT_EQ(_contrasting_text(c.color), c.expected) << c.color;
}

TEST(RoundedRectPoints, ClampsTheRadiusToHalfTheShorterSide) {
  // The radius 30 is cut to 40 / 2 = 20, so the top edge runs from x = 20 to 80. The 26 numbers
  // are 13 points, the last repeating the first.
  const std::array<double, 26> expected = {20, 0,  80, 0, 100, 0, 100, 20, 100, 20, 100, 40, 80,
                                           40, 20, 40, 0, 40,  0, 20,  0,  20,  0,  0,   20, 0};
  EXPECT_EQ(_rounded_rect_points(0, 0, 100, 40, 30), expected);
}

TEST(RoundedRectPoints, NegativeRadiusOrInvertedRectangleGivesSharpCorners) {
  const auto sharp = _rounded_rect_points(0, 0, 10, 10, -5);
  const std::array<double, 26> expected = {0,  0, 10, 0, 10, 0, 10, 0, 10, 10, 10, 10, 10,
                                           10, 0, 10, 0, 10, 0, 10, 0, 0,  0,  0,  0,  0};
  EXPECT_EQ(sharp, expected);
  const auto inverted = _rounded_rect_points(10, 0, 0, 10, 5);
  EXPECT_EQ(inverted[0], 10) << "x1 + r with r = 0";
}

TEST(RoundedRectPoints, RadiusMayBeFractional) {
  const auto points = _rounded_rect_points(0, 0, 5, 100, 30);
  // The width 5 limits the radius to 2.5, so the top edge starts and ends at the same x: 0 + 2.5
  // and 5 - 2.5.
  EXPECT_DOUBLE_EQ(points[0], 2.5);
  EXPECT_DOUBLE_EQ(points[2], 2.5);
}

using DrawRoundedRect = widgets_test::WidgetTest;

TEST_F(DrawRoundedRect, CreatesOneSmoothPolygonWithTheGivenOptions) {
  call({"canvas", ".t.c"});
  const std::string id =
      _draw_rounded_rect(*interp, ".t.c", 0, 0, 100, 40, 30, {{"fill", "#123456"}, {"outline", ""}, {"tags", "shape"}});
  EXPECT_EQ(items(".t.c"), std::vector<std::string>{id});
  EXPECT_EQ(call({".t.c", "type", id}), "polygon");
  EXPECT_EQ(item(".t.c", id, "smooth"), "true");
  EXPECT_EQ(item(".t.c", id, "splinesteps"), "24");
  EXPECT_EQ(item(".t.c", id, "fill"), "#123456");
  EXPECT_EQ(item(".t.c", id, "tags"), "shape");
  const auto points = _rounded_rect_points(0, 0, 100, 40, 30);
  EXPECT_EQ(coords(".t.c", id), std::vector<double>(points.begin(), points.end()));
}

} // namespace
} // namespace widgets
