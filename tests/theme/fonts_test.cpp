/*
 * Covers the choice of a font family, the font descriptions handed to Tk and the ttk styling. The
 * first two tests need no theme; the TkThemeTest cases run against a real interpreter and read the
 * results back through ttk::style. Failures are provoked by renaming or replacing Tcl commands
 * inside that interpreter.
 */
#include "theme/gui/fonts.h"

#include <gtest/gtest.h>

#include <memory>

#include "theme/palette.h"
#include "theme/gui/ttk_style.h"
#include "tk/interp.h"

namespace theme {
namespace {

TEST(ChooseFontFamily, FirstInstalledChoiceSpelledAsInTheList) {
  struct Case {
    std::vector<std::string> installed;
    std::optional<std::string> expected;
  };
  // The order of preference decides, not the order of installation: "Segoe UI" wins although
  // "Arial" is installed first. Names match whole and in any case, so "DejaVu Sans" does not stand
  // in for "Sans Serif".
  const std::vector<Case> cases = {
      {{"DejaVu Sans", "arial"}, "Arial"},
      {{"Arial", "Segoe UI"}, "Segoe UI"},
      {{"HELVETICA", "maven pro"}, "Maven Pro"},
      {{"sans serif"}, "Sans Serif"},
      {{"DejaVu Sans", "Liberation Sans"}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(choose_font_family(c.installed), c.expected) << ::testing::PrintToString(c.installed);
  }
}

TEST(Font, DescriptionIsAListWithOptionalWeightAndItalic) {
  struct Case {
    int size;
    std::string weight;
    bool italic;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {16, "bold", false, {"Segoe UI", "16", "bold"}},
      {11, "normal", false, {"Segoe UI", "11"}},
      {10, "", false, {"Segoe UI", "10"}},
      {12, "normal", true, {"Segoe UI", "12", "italic"}},
      {12, "bold", true, {"Segoe UI", "12", "bold", "italic"}},
  };
  // Tcl itself splits the description, which proves that a family with a blank stays one element;
  // without braces, "Segoe UI" would become two.
  tk::Interp interp;
  for (const Case& c : cases) {
    const std::string description = _font("Segoe UI", c.size, c.weight, c.italic);
    EXPECT_EQ(interp.split_list(tk::Obj(description)), c.expected) << description;
  }
  EXPECT_EQ(_font("Segoe UI", 16, "bold"), "{Segoe UI} 16 bold");
  EXPECT_EQ(_font("Arial", 11), "Arial 11");
}

// GoogleTest builds a new fixture object for each test, so every test has its own interpreter and
// a renamed command or changed theme does not reach the next one.
class TkThemeTest : public ::testing::Test {
protected:
  std::unique_ptr<tk::Interp> interp = std::make_unique<tk::Interp>();
  const Palette colors = build_palette_from_properties({});

  // states is a Tcl list of state flags; an empty one asks for the normal state.
  std::string lookup(const std::string& style, const std::string& option, const std::string& states) {
    return interp->call({"ttk::style", "lookup", style, option, states});
  }
};

TEST_F(TkThemeTest, PrepareFontsTakesAnInstalledChoiceOrKeepsSegoeUi) {
  // The expected family is worked out from the same interpreter's list, so the test holds whatever
  // fonts the machine has.
  const auto installed = interp->split_list(interp->call_obj({"font", "families"}));
  EXPECT_EQ(_prepare_fonts(*interp), choose_font_family(installed).value_or("Segoe UI"));
}

TEST_F(TkThemeTest, PrepareFontsKeepsTheDefaultWhenTkCannotBeAsked) {
  // Renaming a Tcl command to the empty string deletes it, so asking for the families fails.
  interp->call({"rename", "font", ""});
  testing::internal::CaptureStdout();
  EXPECT_EQ(_prepare_fonts(*interp), "Segoe UI");
  // Fetching the text also ends the capture. The check above is an EXPECT, which lets the test get
  // here even when it fails.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Warnung: Konnte Schriftarten nicht ermitteln, verwende Standard 'Segoe UI'. Grund: "
            "invalid command name \"font\"\n");
}

TEST_F(TkThemeTest, ThemedStylesTakeThePaletteColoursAndStateMaps) {
  ASSERT_TRUE(_apply_ttk_theme(*interp, colors));
  EXPECT_EQ(interp->call({"ttk::style", "theme", "use"}), "clam");
  struct Case {
    std::string style;
    std::string option;
    std::string states;
    std::string expected;
  };
  // ttk takes the first entry of a state map that matches. "disabled active" must give the subtle
  // text colour, so the disabled entry has to stand before the active one.
  const std::vector<Case> cases = {
      {"TEntry", "-fieldbackground", "", "#3a3b46"},
      {"TEntry", "-background", "", "#3a3b46"},
      {"TEntry", "-fieldbackground", "disabled", "#2e2f38"},
      {"TEntry", "-foreground", "", colors.text},
      {"TEntry", "-foreground", "disabled", colors.text_subtle},
      {"TEntry", "-insertcolor", "", colors.text},
      {"TEntry", "-bordercolor", "", colors.border},
      {"TEntry", "-relief", "", "flat"},
      {"TCheckbutton", "-background", "active", colors.card_bg},
      {"TCheckbutton", "-foreground", "active", colors.text},
      {"TCheckbutton", "-foreground", "disabled active", colors.text_subtle},
      {"TCheckbutton", "-focuscolor", "", colors.primary},
      {"TRadiobutton", "-foreground", "disabled", colors.text_subtle},
      {"TRadiobutton", "-background", "", colors.card_bg},
      {"Vertical.TScrollbar", "-background", "", "#3f4049"},
      {"Vertical.TScrollbar", "-background", "active", colors.primary},
      {"Horizontal.TScrollbar", "-troughcolor", "", colors.card_bg},
      {"Horizontal.TScrollbar", "-arrowcolor", "active", colors.text},
      {"Horizontal.TScrollbar", "-bordercolor", "", colors.border},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lookup(c.style, c.option, c.states), c.expected) << c.style << " " << c.option << " " << c.states;
  }
}

TEST_F(TkThemeTest, RefusedStyleChangesNothing) {
  const std::string before = lookup("TEntry", "-fieldbackground", "");
  interp->call({"rename", "::ttk::style", "::quorvel_test_style"});
  EXPECT_FALSE(_apply_ttk_theme(*interp, colors));
  // The command has to be back before the checks below, because lookup calls ttk::style itself.
  interp->call({"rename", "::quorvel_test_style", "::ttk::style"});
  EXPECT_EQ(lookup("TEntry", "-fieldbackground", ""), before);
  EXPECT_NE(interp->call({"ttk::style", "theme", "use"}), "clam");
}

TEST_F(TkThemeTest, RefusedClamKeepsTheThemeAndStillColoursIt) {
  const std::string theme_before = interp->call({"ttk::style", "theme", "use"});
  // If clam were already in use, keeping the theme and switching to it would look the same.
  ASSERT_NE(theme_before, "clam");
  // A stand-in for a Tk without the theme: "theme use clam" fails, everything else is passed on.
  interp->call({"rename", "::ttk::style", "::quorvel_test_style"});
  // Only the exact words "theme use clam" fail. The plain "theme use" query and the lookups reach
  // the real command, and its result becomes the result of the procedure, so the checks below work
  // with the replacement still in place.
  interp->call({"proc", "::ttk::style", "args",
                "if {$args eq {theme use clam}} {error {theme clam missing}}\n::quorvel_test_style {*}$args"});
  // A missing clam still counts as success, unlike a ttk::style that fails altogether, as in the
  // test above.
  EXPECT_TRUE(_apply_ttk_theme(*interp, colors));
  EXPECT_EQ(interp->call({"ttk::style", "theme", "use"}), theme_before);
  EXPECT_EQ(lookup("TEntry", "-fieldbackground", "disabled"), "#2e2f38");
}

} // namespace
} // namespace theme
