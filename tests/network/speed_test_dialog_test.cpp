/*
 * Opens the result window of the internet speed test for chosen outcomes and reads its texts,
 * colours, grab and position back through Tcl commands. The tests share a fixture whose open()
 * builds a dialog with a threshold of 2.0 and a retest callback that writes into events, so a
 * started retest leaves a trace to compare. Inner widgets are found by paths built on
 * dialog.path(), so a renamed widget breaks these lookups. A dialog is closed before the next one
 * opens, because an open one holds the input grab.
 */
#include "network/gui/speed_test_result_dialog.h"

#include "i18n/text_lookup.h"
#include "network/gui/wifi_assistant_dialog.h" // both network dialogs in one unit: they share the lookup type
#include "widgets/shapes.h"
#include "widgets/widget_test.h"

#include <gtest/gtest.h>

namespace {

// Pins the language to "en", so expected texts can be written as literals whatever language is set
// elsewhere.
std::string english(std::string_view key, std::span<const i18n::TextArg> args) {
  return i18n::lookup_text("en", key, args).text;
}

class SpeedTestDialogTest : public widgets_test::WidgetTest {
protected:
  std::vector<std::string> events;

  // An empty parent means the fixture's own top window. settle() runs before the dialog is handed
  // back, so that layout and grab are in place when a test reads them.
  network::InternetTestResultDialog open(bool success, double speed, std::optional<std::string> error,
                                         const std::string& parent = "") {
    network::InternetTestResultDialog dialog(*interp, style, parent.empty() ? top : parent, english, success, speed,
                                             2.0, std::move(error), [this] { events.push_back("retest"); });
    settle();
    return dialog;
  }
  std::string text(const std::string& path) { return call({path, "cget", "-text"}); }
  std::string band(const network::InternetTestResultDialog& dialog) { return dialog.path() + ".outer.card.band"; }
  std::string metrics(const network::InternetTestResultDialog& dialog) { return dialog.path() + ".outer.card.metrics"; }
};

TEST_F(SpeedTestDialogTest, EachOutcomeHasItsToneIconAndTexts) {
  struct Case {
    const char* what;
    bool success;
    double speed;
    std::optional<std::string> error;
    std::string tone;
    std::string icon;
    std::string headline;
    std::string detail;
    std::string speed_text; // empty: no metrics
  };
  const std::string warn = "\xE2\x9A\xA0"; // the icon run loses its variation selector
  // The expected detail comes from the same lookup the dialog uses, so these rows check the chosen
  // key and its argument, not the wording. A failure without a reason has to show "?" in place of
  // the missing text.
  const std::vector<Case> cases = {
      {"fast at the threshold", true, 2.0, std::nullopt, style.colors.success, "\xF0\x9F\x9F\xA2",
       "Recommendation: Online mode", english("internet_test_result_ok", std::vector<i18n::TextArg>{2.0}),
       "2.00 Mbit/s"},
      {"slow just below it", true, 1.999, std::nullopt, style.colors.danger, "\xF0\x9F\x94\xB4",
       "Recommendation: Offline mode", english("internet_test_result_slow", std::vector<i18n::TextArg>{1.999}),
       "2.00 Mbit/s"},
      {"failed", false, 0.0, "HTTP 500 Server Error for url: http://x/up", style.colors.danger, warn, "Error",
       english("internet_test_error", std::vector<i18n::TextArg>{"HTTP 500 Server Error for url: http://x/up"}), ""},
      {"failed without a reason", false, 0.0, std::nullopt, style.colors.danger, warn, "Error",
       english("internet_test_error", std::vector<i18n::TextArg>{"?"}), ""},
  };
  for (const Case& c : cases) {
    auto dialog = open(c.success, c.speed, c.error);
    EXPECT_EQ(call({band(dialog), "cget", "-background"}), c.tone) << c.what;
    EXPECT_EQ(call({band(dialog) + ".headline", "cget", "-foreground"}), widgets::_contrasting_text(c.tone));
    // rfind with start 0 is a prefix test: the label must begin with the icon's bytes and may
    // carry more after them.
    EXPECT_EQ(text(band(dialog) + ".icon").rfind(c.icon, 0), 0u) << c.what;
    EXPECT_EQ(text(band(dialog) + ".headline"), c.headline) << c.what;
    EXPECT_EQ(text(band(dialog) + ".detail"), c.detail) << c.what;
    // A failed test has no speed to show, so the metrics widget must be absent, not just blank.
    EXPECT_EQ(interp->window_exists(metrics(dialog)), !c.speed_text.empty()) << c.what;
    if (!c.speed_text.empty()) {
      EXPECT_EQ(text(metrics(dialog) + ".row.speed"), c.speed_text);
      EXPECT_EQ(text(metrics(dialog) + ".row.threshold"), "\xE2\x89\xA5 2.00 Mbit/s");
    }
    EXPECT_EQ(call({"grab", "current"}), dialog.path()) << "modal while open";
    EXPECT_EQ(call({"wm", "title", dialog.path()}), "Test Internet Connection");
    dialog._close();
    EXPECT_FALSE(interp->window_exists(dialog.path()));
  }
  // The slow text rounds like the metric: 1.999 reads 2.00 and still recommends offline mode.
  EXPECT_NE(english("internet_test_result_slow", std::vector<i18n::TextArg>{1.999}).find("2.00"), std::string::npos);
}

TEST_F(SpeedTestDialogTest, RetestClosesTheDialogFirst) {
  auto dialog = open(true, 10.0, std::nullopt);
  // The path is copied first, since the window it names is gone after the tap.
  const std::string path = dialog.path();
  tap(path + ".outer.card.buttons.retest");
  EXPECT_FALSE(interp->window_exists(path));
  EXPECT_EQ(events, std::vector<std::string>{"retest"});
  EXPECT_EQ(call({"grab", "current"}), "");

  // The same events vector is used again: its size staying at 1 shows that the close button did
  // not call the retest callback.
  auto closed = open(false, 0.0, "x");
  tap(closed.path() + ".outer.card.buttons.close");
  EXPECT_FALSE(interp->window_exists(closed.path()));
  EXPECT_EQ(events.size(), 1u) << "close starts nothing";
}

TEST_F(SpeedTestDialogTest, CentredOverAMappedParentElseOnTheScreen) {
  // Odd sizes pin the rounding: 801 / 2 is 400 and 601 / 2 is 300, and the dialog's own half is
  // cut off in the same way before it is subtracted.
  call({"wm", "geometry", top, "801x601+100+50"});
  settle();
  auto over_parent = open(true, 5.0, std::nullopt);
  const int w = number({"winfo", "width", over_parent.path()});
  const int h = number({"winfo", "height", over_parent.path()});
  EXPECT_EQ(number({"winfo", "x", over_parent.path()}), number({"winfo", "rootx", top}) + 801 / 2 - w / 2);
  EXPECT_EQ(number({"winfo", "y", over_parent.path()}), number({"winfo", "rooty", top}) + 601 / 2 - h / 2);
  over_parent._close();

  // The root window of the fixture is withdrawn: the screen's centre, from the size the dialog asks for.
  auto on_screen = open(true, 5.0, std::nullopt, ".");
  const int sw = number({"winfo", "screenwidth", "."});
  const int sh = number({"winfo", "screenheight", "."});
  const std::string geometry = call({"wm", "geometry", on_screen.path()});
  // Halves are cut off separately here too: a screen width of 1280 and a requested width of 501
  // give 640 - 250, so "+390".
  const std::string expected = "+" + std::to_string(sw / 2 - number({"winfo", "reqwidth", on_screen.path()}) / 2) +
                               "+" + std::to_string(sh / 2 - number({"winfo", "reqheight", on_screen.path()}) / 2);
  // Tk reports "WxH+X+Y"; cutting at the first plus sign leaves the position alone to compare.
  EXPECT_EQ(geometry.substr(geometry.find('+')), expected);
}

} // namespace
