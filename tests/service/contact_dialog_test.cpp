// The contact dialog through the main window's button, on the real application.
#include "app/status_agent_app.h"

#include "fakes/fake_system.h"
#include "fakes/temp_folder.h"
#include "fakes/test_agent.h"
#include "fakes/tk_events.h"
#include "service/gui/contact_dialog.h"
#include "widgets/modal_dialog.h"
#include "theme/colors.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

// Runs the real agent over a fake system: start() writes the configuration and builds the agent,
// then one of the open methods returns the dialog's Tk path, from which the tests reach its child
// widgets. Call start() first, since the other methods use the agent and its interpreter.
class ContactDialogTest : public fakes::AgentTest {
protected:
  fakes::FakeSystem* system = new fakes::FakeSystem;

  void start(const std::string& contacts) {
    // The contacts land in [settings] because it is the last section open, so pass whole key =
    // value lines. The temporary stream closes at the end of this statement, so the file is
    // complete before the agent is built.
    std::ofstream(ini) << "[settings]\nlanguage = en\nserver_mode = custom\nserver_url = \napi_key = \n" << contacts;
    testing::internal::CaptureStdout();
    build_agent(*system);
    testing::internal::GetCapturedStdout();
    interp->call({"wm", "geometry", ".", "1280x800+0+0"});
    fakes::settle(*interp);
  }

  void TearDown() override { close_windows(); }

  /// Taps the main window's contact button and returns the dialog it opened.
  std::string open_dialog() {
    fakes::tap(*interp, agent->main_window->find_button("btn_help_contact")->path());
    return opened_dialog();
  }
  /// Opens the dialog as the button does, for a main window that cannot be tapped.
  std::string open_dialog_without_button() {
    agent->show_help_contact();
    return opened_dialog();
  }
  std::string opened_dialog() {
    fakes::settle(*interp);
    const std::string dialog = open_window(".contact_dialog");
    // Only records the failure, because a method that returns a value cannot use ASSERT; the test
    // goes on with an empty path.
    if (dialog.empty()) ADD_FAILURE() << "no contact dialog";
    return dialog;
  }
  std::string text_of(const std::string& path) { return interp->call({path, "cget", "-text"}); }
};

TEST_F(ContactDialogTest, ShowsTheSetContactsInTheirOrderWithTheirBadges) {
  // The file names the e-mail first, yet the phone is expected in row0: the order is the dialog's
  // own. The empty WhatsApp entry gets no row, and the phone loses its outer blanks but keeps the
  // double one inside.
  start("contact_email = help@booth.example\ncontact_whatsapp = \ncontact_phone =   +49 30  1234   \n");
  const std::string dialog = open_dialog();
  const std::string body = dialog + ".outer.card.body";
  EXPECT_EQ(interp->call({"wm", "title", dialog}), "Help and Contact");
  EXPECT_EQ(interp->split_list(interp->call_obj({"winfo", "children", body})),
            (std::vector<std::string>{body + ".row0", body + ".row1"}));
  EXPECT_EQ(text_of(body + ".row0.text.caption"), "Phone Number:");
  EXPECT_EQ(text_of(body + ".row0.text.value"), "+49 30  1234");
  EXPECT_EQ(text_of(body + ".row1.text.value"), "help@booth.example");
  EXPECT_EQ(text_of(body + ".row1.badge.glyph"), "\u2709");
  EXPECT_EQ(interp->call({body + ".row1.badge", "cget", "-background"}),
            theme::_shade_color(agent->COLORS.success, 0.2));
  EXPECT_EQ(interp->call_int({"winfo", "width", body + ".row0.badge"}), 48);
  EXPECT_EQ(interp->call({"grab", "current"}), dialog);
  fakes::save_screenshot(*interp, QUORVEL_SCREENSHOT_DIR, "contact_dialog.png");

  fakes::tap(*interp, dialog + ".outer.card.buttons.close");
  EXPECT_FALSE(interp->window_exists(dialog));
}

TEST_F(ContactDialogTest, WithoutContactsShowsThePlaceholder) {
  // A value of blanks alone counts as not set.
  start("contact_phone =   \n");
  const std::string dialog = open_dialog();
  const std::string body = dialog + ".outer.card.body";
  EXPECT_EQ(interp->split_list(interp->call_obj({"winfo", "children", body})),
            (std::vector<std::string>{body + ".placeholder"}));
  EXPECT_EQ(text_of(body + ".placeholder.label"), "No contact information set.");
  fakes::save_screenshot(*interp, QUORVEL_SCREENSHOT_DIR, "contact_dialog_empty.png");
}

TEST_F(ContactDialogTest, CentresOverAShownParentElseOnTheScreen) {
  using widgets::Placement;
  using widgets::Position;
  // Each half is floored before subtracting: 1280/2 - 501/2 = 640 - 250 = 390, where flooring the
  // whole difference would give 389. The next case shows that the result may be negative: 150 -
  // 250 = -100.
  EXPECT_EQ(widgets::dialog_position(Placement::ParentOrScreenCentreFloored, {0, 0, 1280, 800}, {501, 401},
                                     {1600, 1200}, true),
            (Position{390, 200}));
  EXPECT_EQ(widgets::dialog_position(Placement::ParentOrScreenCentreFloored, {0, 0, 300, 200}, {501, 401}, {1600, 1200},
                                     true),
            (Position{-100, -100}));
  EXPECT_EQ(widgets::dialog_position(Placement::ParentOrScreenCentreFloored, {0, 0, 1280, 800}, {501, 401},
                                     {1600, 1200}, false),
            (Position{550, 400}));

  start("contact_phone = 1\n");
  // A withdrawn parent is not shown, so the dialog centres on the 1600 pixel wide screen, whose
  // half is the 800 below.
  interp->call({"wm", "withdraw", "."});
  fakes::settle(*interp);
  const std::string dialog = open_dialog_without_button();
  fakes::settle(*interp);
  const int width = interp->call_int({"winfo", "width", dialog});
  EXPECT_EQ(interp->call_int({"winfo", "x", dialog}), 800 - width / 2);
}

} // namespace
