/*
 * Checks two building blocks of dialogs, the title band and the bordered card, by creating them in
 * a real window and reading paths, options and positions back from Tk. The layout has to settle
 * before anything is measured, since Tk works out sizes only while it services events.
 */
#include "widgets/dialog_frame.h"

#include <gtest/gtest.h>

#include "widget_test.h"

namespace widgets {
namespace {

using DialogFrameTest = widgets_test::WidgetTest;

TEST_F(DialogFrameTest, TheHeaderBandStaysSixtyPixelsHighWhateverItsTitle) {
  struct Case {
    HeaderBand::Options options;
    std::string borderwidth;
    int title_y; // -1: centred
  };
  const Case cases[] = {
      {{.text = "Message", .font_size = 18}, "1", 15},
      {{.text = "Service Menu", .flat_title = true}, "0", 15},
      {{.text = "Wi-Fi", .centred = true}, "1", -1},
      // A title taller than the band is cut off, not the band grown.
      {{.text = "Tall", .font_size = 60}, "1", 15},
  };
  for (const Case& c : cases) {
    // Every case uses the same path, so the window is destroyed at the end of the loop; Tk refuses
    // to create a widget whose name is taken.
    const std::string window = top + ".window";
    call({"frame", window, "-width", 500, "-height", 300});
    call({"pack", window});
    const HeaderBand band(*interp, style, window, c.options);
    call({"frame", window + ".below", "-height", 100});
    call({"pack", window + ".below"});
    settle();
    EXPECT_EQ(band.path(), window + ".header");
    EXPECT_EQ(band.title(), band.path() + ".title");
    EXPECT_EQ(number({"winfo", "height", band.path()}), 60) << c.options.text;
    EXPECT_EQ(number({"winfo", "width", band.path()}), number({"winfo", "width", window}));
    EXPECT_EQ(call({band.path(), "cget", "-background"}), style.colors.primary);
    EXPECT_EQ(call({band.title(), "cget", "-text"}), c.options.text);
    EXPECT_EQ(call({band.title(), "cget", "-foreground"}), "white");
    EXPECT_EQ(call({band.title(), "cget", "-background"}), style.colors.primary);
    EXPECT_EQ(call({band.title(), "cget", "-font"}), style.font(c.options.font_size, "bold"));
    EXPECT_EQ(call({band.title(), "cget", "-borderwidth"}), c.borderwidth);
    // This is the height the title asks for, not the one it is given. A centred title splits the
    // remaining space, rounded down: one of 25 pixels would sit at (60 - 25) / 2 = 17.
    const int title_height = number({"winfo", "reqheight", band.title()});
    const int expected_y = c.title_y >= 0 ? c.title_y : (60 - title_height) / 2;
    EXPECT_EQ(number({"winfo", "y", band.title()}), expected_y) << c.options.text;
    call({"destroy", window});
  }
}

TEST_F(DialogFrameTest, ABorderedCardHasAOnePixelRingAndItsMargin) {
  const std::string window = top + ".window";
  call({"frame", window, "-width", 400, "-height", 300});
  call({"pack", window});
  // Without this the packer would fit the frame to its content and the 400 by 300 would be lost.
  // The card is then expected to measure 400 - 68 = 332 by 300 - 60 = 240.
  call({"pack", "propagate", window, 0});
  const BorderedCard card(*interp, style, window, {.margin = Size{34, 30}});
  settle();
  EXPECT_EQ(card.path(), window + ".outer.card");
  EXPECT_EQ(call({window + ".outer", "cget", "-background"}), style.colors.bg);
  EXPECT_EQ(call({card.path(), "cget", "-background"}), style.colors.card_bg);
  EXPECT_EQ(call({card.path(), "cget", "-highlightthickness"}), "1");
  EXPECT_EQ(call({card.path(), "cget", "-highlightbackground"}), style.colors.border);
  // Tk draws the ring in highlightcolor while the widget has the focus and in highlightbackground
  // otherwise; equal values keep it the same in both states.
  EXPECT_EQ(call({card.path(), "cget", "-highlightcolor"}), style.colors.border);
  EXPECT_EQ(call({card.path(), "cget", "-borderwidth"}), "0");
  EXPECT_EQ(call({card.path(), "cget", "-relief"}), "flat");
  // The card fills its window but for the margin.
  EXPECT_EQ(number({"winfo", "x", window + ".outer"}), 34);
  EXPECT_EQ(number({"winfo", "y", window + ".outer"}), 30);
  EXPECT_EQ(number({"winfo", "width", card.path()}), 400 - 2 * 34);
  EXPECT_EQ(number({"winfo", "height", card.path()}), 300 - 2 * 30);

  // Without a margin: its own name and colours, and not placed.
  const BorderedCard own(*interp, style, window, {.bg = "#223344", .border = "#556677", .name = "mode"});
  EXPECT_EQ(own.path(), window + ".mode");
  EXPECT_EQ(call({own.path(), "cget", "-background"}), "#223344");
  EXPECT_EQ(call({own.path(), "cget", "-highlightbackground"}), "#556677");
  EXPECT_EQ(call({own.path(), "cget", "-highlightcolor"}), "#556677");
  // An empty answer means that no geometry manager holds the card, so placing it is left to the
  // caller.
  EXPECT_EQ(call({"winfo", "manager", own.path()}), "");
}

} // namespace
} // namespace widgets
