// The fixture of the widget tests: a fresh interpreter with the default palette, the chosen font family and
// the themed style, the root window withdrawn, and one shown top-level window `top` to build in. Helpers
// drive widgets with generated pointer events and read canvas items back.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fakes/tk_events.h"
#include "theme/gui/fonts.h"
#include "theme/palette.h"
#include "theme/gui/ttk_style.h"
#include "tk/interp.h"
#include "widgets/style.h"

namespace widgets_test {

class WidgetTest : public ::testing::Test {
protected:
  void SetUp() override {
    interp = std::make_unique<tk::Interp>();
    interp->call({"wm", "withdraw", "."});
    style.colors = theme::build_palette_from_properties({});
    style.font_family = theme::_prepare_fonts(*interp);
    theme::_apply_ttk_theme(*interp, style.colors);
    interp->call({"toplevel", top, "-background", style.colors.bg});
    interp->call({"wm", "geometry", top, "+20+20"});
    park_pointer();
  }

  /// Moves the real pointer to the bottom-right corner of the screen, away from the test windows, so that
  /// it sends them no crossing events of its own.
  void park_pointer() {
    settle();
    const int x = number({"winfo", "screenwidth", top}) - 1 - number({"winfo", "rootx", top});
    const int y = number({"winfo", "screenheight", top}) - 1 - number({"winfo", "rooty", top});
    call({"event", "generate", top, "<Motion>", "-warp", 1, "-x", x, "-y", y});
    settle();
  }

  void TearDown() override { interp.reset(); }

  /// Runs pending events, timers and idle work.
  void settle() {
    interp->update();
    interp->update();
  }

  std::string call(std::initializer_list<tk::Obj> words) { return interp->call(words); }
  int number(std::initializer_list<tk::Obj> words) { return interp->call_int(words); }

  std::string item(const std::string& canvas, const std::string& tag, const std::string& option) {
    return interp->call({canvas, "itemcget", tag, "-" + option});
  }
  std::vector<double> coords(const std::string& canvas, const std::string& tag) {
    std::vector<double> out;
    for (const auto& value : interp->split_list(interp->call_obj({canvas, "coords", tag}))) {
      out.push_back(std::stod(value));
    }
    return out;
  }
  std::vector<std::string> items(const std::string& canvas) {
    return interp->split_list(interp->call_obj({canvas, "find", "all"}));
  }

  void enter(const std::string& path) { call({"event", "generate", path, "<Enter>", "-x", 10, "-y", 10}); }
  void leave(const std::string& path) { call({"event", "generate", path, "<Leave>"}); }
  void press(const std::string& path, int x = 20, int y = 20) {
    call({"event", "generate", path, "<ButtonPress-1>", "-x", x, "-y", y});
  }
  /// A release carries the state of button 1 held, as a real one does; Tk ends its implicit pointer grab
  /// of the press only then.
  void release(const std::string& path, int x = 20, int y = 20) {
    call({"event", "generate", path, "<ButtonRelease-1>", "-x", x, "-y", y, "-state", 256});
  }
  /// A whole tap in the middle of a widget: Enter, press, release, Leave.
  void tap(const std::string& path) { fakes::tap(*interp, path); }

  std::unique_ptr<tk::Interp> interp;
  widgets::Style style;
  const std::string top = ".t";
};

} // namespace widgets_test
