// Draws every widget in the default palette and saves screenshots into the build folder
// (screenshots/widgets.png, screenshots/pin_pad.png) for a look by eye. Skipped without ImageMagick's import.
#include <gtest/gtest.h>

#include <filesystem>

#include "fakes/screenshot.h"
#include "widget_test.h"
#include "widgets/frames.h"
#include "widgets/modern_button.h"
#include "widgets/pin_pad_dialog.h"

namespace widgets {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class Gallery : public widgets_test::WidgetTest {
protected:
  // The check comes before the base set-up, so a skipped run opens no window. `GTEST_SKIP` returns
  // from here and the test body does not run.
  void SetUp() override {
    if (!fakes::can_take_screenshots()) GTEST_SKIP() << "ImageMagick's import is not installed";
    WidgetTest::SetUp();
    fs::create_directories(dir);
  }

  // Sizes above 12 are bold, so the titles at 16 stand out from lines at 11 or 12. An empty `fg`
  // means the palette's text colour.
  void label(const std::string& path, const std::string& text, const std::string& bg, int size = 12,
             const std::string& fg = {}) {
    call({"label", path, "-text", text, "-font", style.font(size, size > 12 ? "bold" : "normal"), "-background", bg,
          "-foreground", fg.empty() ? style.colors.text : fg});
  }

  // Screenshot of a top-level window after a short run of the event loop.
  void shoot(const std::string& window, const std::string& name) {
    // `wm frame` gives the id of the outermost window, including the window manager's decoration
    // where there is one.
    fakes::save_screenshot(*interp, dir, name, call({"wm", "frame", window}));
    EXPECT_TRUE(fs::exists(dir / name)) << dir / name;
    std::printf("screenshot: %s\n", (dir / name).c_str());
  }

  // The folder comes from a macro defined at build time, so the location does not depend on the
  // working directory.
  const fs::path dir = QUORVEL_SCREENSHOT_DIR;
};

TEST_F(Gallery, EveryWidgetInTheDefaultPalette) {
  const auto& c = style.colors;
  // Widgets are placed at fixed coordinates in two columns 560 pixels wide, at x = 20 and x = 600.
  // The right one ends at 1160, which leaves the same margin of 20 as on the left.
  call({"wm", "geometry", top, "1180x760+0+0"});
  call({"wm", "title", top, "widgets"});

  RoundedCard card(*interp, style, top);
  call({"place", card.path(), "-x", 20, "-y", 20, "-width", 560, "-height", 440});
  const std::string body = card.body();
  label(body + ".title", "Rounded card", c.card_bg, 16);
  // The pair is passed as one Tcl list: 12 pixels above the title and 6 below.
  call({"pack", body + ".title", "-anchor", "w", "-padx", 16, "-pady", tk::Obj::list({12, 6})});

  // Takes the options by value so that the caption can be filled in here. Just the hovered and
  // pressed buttons are kept by the caller, whose paths are needed for the pointer events.
  auto button = [&](const std::string& text, ModernButton::Options options) {
    options.text = text;
    ModernButton b(*interp, style, body, std::move(options));
    call({"pack", b.path(), "-fill", "x", "-padx", 16, "-pady", 4});
    return b;
  };
  button("▶  Primary, caption west", {});
  button("Success, centred", {.anchor = "center", .justify = "center", .bg = c.success});
  ModernButton hovered = button("Warning, hovered", {.anchor = "e", .bg = c.warning});
  ModernButton pressed = button("Danger, pressed", {.bg = c.danger});
  button("Disabled", {.state = "disabled"});
  // Buttons paint from a timer, so the event loop runs before the pointer events change their
  // looks.
  settle();
  // No Leave or release follows, so both looks stay until the screenshot, a state one real pointer
  // could not produce.
  enter(hovered.path());
  enter(pressed.path());
  press(pressed.path());

  ModernFrame frame(*interp, style, top, {{"padx", 12}, {"pady", 12}});
  call({"place", frame.path(), "-x", 600, "-y", 20, "-width", 560, "-height", 160});
  label(frame.path() + ".title", "Modern frame", c.card_bg, 16);
  label(frame.path() + ".line", "A flat panel with a two-pixel border.", c.card_bg, 11, c.text_light);
  call({"pack", frame.path() + ".title", frame.path() + ".line", "-anchor", "w"});

  ScrollableFrame scroll(*interp, style, top, c.card_bg, c.card_bg);
  call({"place", scroll.path(), "-x", 600, "-y", 200, "-width", 560, "-height", 260});
  const std::string content = scroll.content();
  label(content + ".title", "Scrollable frame with themed widgets", c.card_bg, 16);
  call({"pack", content + ".title", "-anchor", "w", "-padx", 12, "-pady", 8});
  call({"ttk::entry", content + ".entry"});
  call({content + ".entry", "insert", 0, "Entry text"});
  call({"ttk::entry", content + ".disabled"});
  call({content + ".disabled", "insert", 0, "Disabled entry"});
  // Disabled after the insertion, because a disabled entry ignores `insert`.
  call({content + ".disabled", "state", "disabled"});
  call({"ttk::checkbutton", content + ".check", "-text", "Check button"});
  call({"ttk::radiobutton", content + ".radio", "-text", "Radio button", "-value", 1});
  for (const char* child : {".entry", ".disabled", ".check", ".radio"}) {
    call({"pack", content + child, "-anchor", "w", "-fill", "x", "-padx", 12, "-pady", 4});
  }
  // Eight lines below the four controls make the content taller than the view of 260 pixels, so
  // the scrollbar is in the picture; the check before the screenshot confirms it.
  for (int i = 0; i < 8; ++i) {
    const std::string path = content + ".line" + std::to_string(i);
    label(path, "Line " + std::to_string(i + 1) + " of the content that overflows the view", c.card_bg, 11,
          c.text_subtle);
    call({"pack", path, "-anchor", "w", "-padx", 12});
  }

  // Placed without a width or height, so Tk uses the size the button itself requests.
  ModernButton wide(*interp, style, top, {.text = "Wide button on the window, default size"});
  call({"place", wide.path(), "-x", 20, "-y", 480});
  RoundedCard flat(*interp, style, top, {.padding = 0});
  call({"place", flat.path(), "-x", 600, "-y", 480, "-width", 560, "-height", 120});
  label(flat.body() + ".l", "Card with padding 0 (as in the main window)", c.card_bg, 12);
  call({"pack", flat.body() + ".l", "-padx", 12, "-pady", 12, "-anchor", "w"});
  settle();
  EXPECT_EQ(call({"winfo", "manager", scroll.scrollbar()}), "grid");

  shoot(top, "widgets.png");
}

TEST_F(Gallery, PinPad) {
  call({"wm", "geometry", top, "1300x860+0+0"});
  settle();
  // Queued after the settle, which would otherwise run it before the pad exists, and before the
  // pad opens, because `get_pin` does not return while the pad waits. The pad holds the grab,
  // which is how its path is found. Destroying it ends the wait without a PIN.
  interp->after(0, [this] {
    const std::string d = call({"grab", "current"});
    tap(d + ".keys.k1");
    tap(d + ".keys.k2");
    enter(d + ".keys.k5");
    shoot(d, "pin_pad.png");
    call({"destroy", d});
  });
  // A time limit: if the pad is still waiting after 20 seconds, destroying its parent ends the
  // test instead of letting it hang.
  interp->after(20000, [this] { call({"destroy", top}); });
  NumericPinPadDialog pad(*interp, style, top, "confirm_exit_title", "confirm_exit_prompt");
  EXPECT_FALSE(pad.get_pin().has_value());
}

} // namespace
} // namespace widgets
