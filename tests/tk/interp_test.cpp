/*
 * Checks the wrapper around a Tcl/Tk interpreter against real windows: calls go in as lists of
 * words, Tcl errors come back as exceptions, and C++ functions become commands that Tk invokes.
 * The test thread is the GUI thread; posts and timers wait until the event loop is serviced, so a
 * test first sets things up and then lets the loop run. Much of the rest concerns lifetime:
 * commands, kept objects and variables tied to a window must go with it, in the right order, and
 * not when one of its children goes.
 */
#include "tk/interp.h"

#include "fakes/temp_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

using namespace std::chrono_literals;

namespace {

class InterpTest : public ::testing::Test {
protected:
  std::unique_ptr<tk::Interp> interp = std::make_unique<tk::Interp>();
};

TEST_F(InterpTest, PostsFromAnotherThreadRunOnTheGuiThreadInOrder) {
  const auto gui_thread = std::this_thread::get_id();
  std::vector<int> seen;
  std::atomic<bool> all_on_gui{true};
  constexpr int kCount = 500;

  std::thread worker([&, poster = interp->poster()] {
    for (int i = 0; i < kCount; ++i) {
      // `i` is copied because the function runs after the loop has moved on. Only the GUI thread
      // is meant to touch `seen`, so it has no lock. The join below means that all 500 posts are
      // queued before the first one runs.
      poster->post([&, i] {
        if (std::this_thread::get_id() != gui_thread) all_on_gui = false;
        seen.push_back(i);
      });
    }
  });
  worker.join();

  ASSERT_TRUE(interp->run_until([&] { return seen.size() == kCount; }, 5s));
  EXPECT_TRUE(all_on_gui);
  for (int i = 0; i < kCount; ++i) ASSERT_EQ(seen[i], i);
}

TEST(InterpLifetime, PostsAfterShutdownAreDroppedNotRun) {
  std::atomic<int> ran{0};
  std::shared_ptr<tk::Poster> poster;
  {
    // The inner scope ends the interpreter while the shared_ptr outside keeps the poster. From
    // then on post() returns false and the function is not run.
    tk::Interp interp;
    poster = interp.poster();
    // Queued but never serviced before the interpreter goes: must be discarded, not run later.
    std::thread([&] {
      for (int i = 0; i < 20; ++i) poster->post([&] { ++ran; });
    }).join();
  }
  EXPECT_FALSE(poster->post([&] { ++ran; }));

  // A new interpreter on the same thread services the queue; nothing of the old one may run there.
  tk::Interp next;
  next.run_until([] { return false; }, 100ms);
  EXPECT_EQ(ran.load(), 0);
}

TEST_F(InterpTest, CallbackThatDestroysItsOwnWidgetIsSafe) {
  interp->call({"toplevel", ".dlg"});
  auto state = std::make_shared<std::string>(4096, 'x');
  int runs = 0;
  // The last argument makes .dlg the owner window, so the destroy inside the callback deletes the
  // very command that is running. The button's invoke runs it synchronously, so `runs` can be read
  // right after; it grows by 4096 / 4096 = 1.
  std::string cmd = interp->command(
      [&, state](const tk::Interp::Args&) {
        interp->call({"destroy", ".dlg"});
        // The callable and what it captured must still be alive after its owner window is gone.
        runs += static_cast<int>(state->size() / 4096);
      },
      ".dlg");
  interp->call({"button", ".dlg.b", "-command", cmd});
  interp->call({".dlg.b", "invoke"});

  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(interp->window_exists(".dlg"));
  EXPECT_EQ(interp->call({"info", "commands", cmd}), "") << "the command dies with its owner window";
}

TEST_F(InterpTest, OutsideTextTravelsAsOneWordAndRoundTrips) {
  const std::vector<std::string> texts = {
      "[exit]", "$x", "{", "}", "\\", "a \"quoted\" {brace} [cmd] $var \\n", "Ünïcödé ⌫ 📶", "", " ",
  };
  interp->call({"label", ".l"});
  for (const auto& text : texts) {
    // Each text is a word of its own and is not parsed as script. If it were, [exit] would end the
    // process and $x would fail as an unknown variable.
    interp->call({".l", "configure", "-text", text});
    EXPECT_EQ(interp->call({".l", "cget", "-text"}), text);
  }
  // Arguments reach a callback unchanged as well.
  std::vector<std::string> received;
  std::string cmd = interp->command([&](const tk::Interp::Args& args) { received = args; });
  std::vector<tk::Obj> words{cmd};
  for (const auto& text : texts) words.emplace_back(text);
  interp->call(words);
  EXPECT_EQ(received, texts);
  EXPECT_TRUE(interp->window_exists("."));
}

TEST_F(InterpTest, BindingFieldsReachTheCallbackAsOneWordEach) {
  interp->call({"frame", ".f", "-width", 20, "-height", 10});
  interp->call({"pack", ".f"});
  interp->update();
  std::vector<tk::Interp::Args> received;
  const std::string name =
      interp->bind(".f", "<<Probe>>", [&](const tk::Interp::Args& args) { received.push_back(args); }, {"%d", "%W"});
  const std::vector<std::string> data = {"a b", "{open", "close}", "[exit]", "$x \\ \"q\"", "", "%W"};
  // Tk puts the data in place of %d as one list element and does not look at the result again, so
  // the data "%W" arrives as those two characters while the real %W field gives .f.
  for (const auto& text : data) interp->call({"event", "generate", ".f", "<<Probe>>", "-data", text});
  ASSERT_EQ(received.size(), data.size());
  for (size_t i = 0; i < data.size(); ++i) {
    EXPECT_EQ(received[i], (tk::Interp::Args{data[i], ".f"})) << data[i];
  }
  EXPECT_EQ(interp->call({"bind", ".f", "<<Probe>>"}), name + " %d %W") << "the script is a list of plain words";

  // A field must be a single percent code. The script is text that Tcl evaluates at each event, so
  // "[exit]" would run as a command and "%w %h" would arrive as two arguments where one was meant.
  EXPECT_THROW(interp->bind(".f", "<<Probe>>", [](const tk::Interp::Args&) {}, {"[exit]"}), std::invalid_argument);
  EXPECT_THROW(interp->bind(".f", "<<Probe>>", [](const tk::Interp::Args&) {}, {"%w %h"}), std::invalid_argument);
  EXPECT_THROW(interp->bind(".none", "<<Probe>>", [](const tk::Interp::Args&) {}), tk::TclError);
  EXPECT_EQ(tk::Interp::bind_script("::cmd", {"%w", "%h"}), "::cmd %w %h");
}

TEST_F(InterpTest, BoundCommandsDieWithTheWindowAfterItsDestroyBindingRan) {
  interp->call({"toplevel", ".f"});
  interp->call({"frame", ".f.child"});
  std::vector<tk::Interp::Args> destroyed;
  const std::string on_configure = interp->bind(".f", "<Configure>", [](const tk::Interp::Args&) {}, {"%w"});
  const std::string on_destroy =
      interp->bind(".f", "<Destroy>", [&](const tk::Interp::Args& args) { destroyed.push_back(args); }, {"%W", "%T"});
  auto kept = std::make_shared<int>(7);
  std::weak_ptr<int> watch = kept;
  // `kept` is moved in, so the window now holds the only strong reference and `watch` tells when
  // it lets go.
  interp->keep_alive_with(".f", std::move(kept));
  EXPECT_FALSE(watch.expired());

  testing::internal::CaptureStdout();
  interp->call({"destroy", ".f"});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "no binding ran into a deleted command";
  // Tk sends a top-level window the <Destroy> of its children too; its own comes last.
  const std::string destroy_type = "17";
  // Two calls are expected, so the command may go only with the window's own event and not with
  // the first <Destroy> that reaches the binding.
  EXPECT_EQ(destroyed, (std::vector<tk::Interp::Args>{{".f.child", destroy_type}, {".f", destroy_type}}));
  EXPECT_EQ(interp->call({"info", "commands", on_configure}), "");
  EXPECT_EQ(interp->call({"info", "commands", on_destroy}), "");
  EXPECT_TRUE(watch.expired()) << "what the window kept goes with it";
  EXPECT_THROW(interp->keep_alive_with(".f", std::make_shared<int>(1)), tk::TclError);
}

TEST_F(InterpTest, OnDestroyedRunsOnceForTheWindowItselfNotForItsChildren) {
  interp->call({"toplevel", ".f"});
  interp->call({"frame", ".f.child"});
  interp->call({"frame", ".f.child.grandchild"});
  const std::string on_destroy = interp->bind(".f", "<Destroy>", [](const tk::Interp::Args&) {});
  auto kept = std::make_shared<int>(7);
  std::weak_ptr<int> watch = kept;
  interp->keep_alive_with(".f", std::move(kept));
  std::vector<std::string> ran;
  // The text records whether the kept object is still there. The plain "first" expected below
  // means that these functions run before kept objects are released; "second" after it shows that
  // they run in the order they were registered.
  interp->on_destroyed(".f", [&] { ran.push_back(watch.expired() ? "first, kept gone" : "first"); });
  interp->on_destroyed(".f", [&] { ran.push_back("second"); });
  interp->on_destroyed(".f.child", [&] { ran.push_back("child"); });
  // rfind with position 0 tests for a prefix: the script must still begin with the command bound
  // earlier.
  EXPECT_EQ(interp->call({"bind", ".f", "<Destroy>"}).rfind(on_destroy, 0), 0u) << "no binding is replaced";

  interp->call({"destroy", ".f.child.grandchild"});
  EXPECT_TRUE(ran.empty());
  interp->call({"destroy", ".f.child"});
  EXPECT_EQ(ran, (std::vector<std::string>{"child"}));
  interp->call({"destroy", ".f"});
  EXPECT_EQ(ran, (std::vector<std::string>{"child", "first", "second"}));
  EXPECT_THROW(interp->on_destroyed(".f", [] {}), tk::TclError);
}

TEST_F(InterpTest, VariablesAreUnsetWhenTheirWindowIsDestroyed) {
  interp->call({"toplevel", ".d"});
  interp->call({"entry", ".d.e", "-textvariable", "::probe_secret"});
  interp->call({"set", "::probe_secret", "pass phrase"});
  interp->call({"set", "::probe_other", "1"});
  interp->unset_when_destroyed(".d", {"::probe_secret", "::probe_other", "::probe_never_set"});

  testing::internal::CaptureStdout();
  // The entry's <Destroy> also reaches the bindings of its toplevel, so the clean-up has to tell
  // whose event it is; otherwise the variables would vanish with the entry.
  interp->call({"destroy", ".d.e"});
  EXPECT_EQ(interp->call({"info", "exists", "::probe_secret"}), "1") << "a child going leaves them";
  interp->call({"destroy", ".d"});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "a variable never set is no error";
  EXPECT_EQ(interp->call({"info", "exists", "::probe_secret"}), "0");
  EXPECT_EQ(interp->call({"info", "exists", "::probe_other"}), "0");
}

TEST_F(InterpTest, CallIntReadsIntegersAndReportsTclsOwnError) {
  interp->call({"frame", ".f", "-width", 37});
  EXPECT_EQ(interp->call_int({"expr", "6 * 7"}), 42);
  EXPECT_EQ(interp->call_int({".f", "cget", "-width"}), 37);
  EXPECT_EQ(interp->call_int({"set", "::n", " -12 "}), -12);
  EXPECT_EQ(interp->get_int(tk::Obj("0x10")), 16);
  struct Case {
    std::vector<tk::Obj> words;
    std::string message;
  };
  // Tcl's set returns the value it stores, which makes it a way to hand call_int any text.
  // 99999999999 is a whole number but does not fit a 32-bit int, which ends at 2147483647, and so
  // gets a message of its own.
  const std::vector<Case> cases = {
      {{"set", "::n", "abc"}, "expected integer but got \"abc\""},
      {{"set", "::n", "1.5"}, "expected integer but got \"1.5\""},
      {{"set", "::n", ""}, "expected integer but got \"\""},
      {{"set", "::n", "99999999999"}, "integer value too large to represent"},
      {{"winfo", "width", ".none"}, "bad window path name \".none\""},
  };
  for (const Case& c : cases) {
    try {
      interp->call_int(c.words);
      ADD_FAILURE() << "no error for " << c.message;
    } catch (const tk::TclError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  EXPECT_EQ(interp->call({"set", "::n", "after the errors"}), "after the errors") << "the interpreter is fine";
}

TEST_F(InterpTest, ExceptionInCallbackIsPrintedAndTheLoopGoesOn) {
  std::string cmd = interp->command([](const tk::Interp::Args&) { throw std::runtime_error("kaputt\nzweite Zeile"); });
  bool later_ran = false;
  interp->after(0, [&] { interp->call({cmd}); });
  interp->after(5, [&] { later_ran = true; });

  // The capture is closed before anything is expected, so a failure report cannot land in the
  // captured text. The line break in the message comes out as a space, which keeps one error on
  // one line.
  testing::internal::CaptureStdout();
  interp->run_until([&] { return later_ran; }, 2s);
  std::string out = testing::internal::GetCapturedStdout();

  EXPECT_TRUE(later_ran);
  EXPECT_EQ(out, "Fehler in einem Ereignis-Callback: kaputt zweite Zeile\n");
}

TEST_F(InterpTest, TimersRunOnceAndCanBeCancelled) {
  int fired = 0;
  int cancelled = 0;
  // Counted from a start value, because the interpreter may have timers of its own. With `drop`
  // cancelled, `keep` and the idle callback remain, hence pending + 2. Cancelling id 0 changes
  // nothing.
  const std::size_t pending = interp->pending_timers();
  tk::AfterId keep = interp->after(10, [&] { ++fired; });
  tk::AfterId drop = interp->after(10, [&] { ++cancelled; });
  interp->after_cancel(drop);
  interp->after_cancel(0);
  bool idle = false;
  interp->after_idle([&] { idle = true; });
  EXPECT_EQ(interp->pending_timers(), pending + 2);

  interp->run_until([] { return false; }, 100ms);
  EXPECT_EQ(interp->pending_timers(), pending);
  EXPECT_NE(keep, drop);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(cancelled, 0);
  EXPECT_TRUE(idle);
  interp->after_cancel(keep); // already run: ignored
}

TEST_F(InterpTest, TclErrorsBecomeExceptionsWithTheMessage) {
  try {
    interp->call({"no_such_command", "x"});
    FAIL() << "expected an error";
  } catch (const tk::TclError& e) {
    EXPECT_EQ(std::string(e.what()), "invalid command name \"no_such_command\"");
  }
}

TEST_F(InterpTest, MessageBoxesGoToTheHookWhenSet) {
  std::vector<tk::MessageBoxRequest> asked;
  // With a hook set, its return value is the answer: "yes" makes ask_yes_no true, and nobody has
  // to click.
  interp->set_message_box_hook([&](const tk::MessageBoxRequest& r) {
    asked.push_back(r);
    return std::string("yes");
  });
  interp->show_error(".", "Fehler", "Text [exit]");
  EXPECT_TRUE(interp->ask_yes_no(".", "Frage", "Sicher?"));
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].icon, "error");
  EXPECT_EQ(asked[0].message, "Text [exit]");
  EXPECT_EQ(asked[1].type, "yesno");
}

TEST_F(InterpTest, WaitWindowKeepsTheLoopRunning) {
  interp->call({"toplevel", ".modal"});
  std::atomic<bool> posted_ran{false};
  std::thread([poster = interp->poster(), &posted_ran] { poster->post([&posted_ran] { posted_ran = true; }); }).join();
  // This timer ends the wait below, which lasts as long as the window does. Both it and the post
  // can run only if the wait services the event loop.
  interp->after(20, [&] { interp->call({"destroy", ".modal"}); });
  interp->wait_window(".modal");
  EXPECT_TRUE(posted_ran);
}

TEST(InterpLibraries, FindsAnInstalledLayoutBesideTheProgram) {
  const fakes::TempFolder temp{"quorvel-tk"};
  const std::filesystem::path& dir = temp.path();
  std::filesystem::create_directories(dir / "lib" / "tcl8.6");
  std::filesystem::create_directories(dir / "lib" / "tk8.6");
  // The folders alone are not enough; a library counts as found once init.tcl or tk.tcl lies in
  // its folder, and these are written only after this check.
  EXPECT_FALSE(tk::Interp::installed_tcl_library(dir));
  { std::ofstream(dir / "lib" / "tcl8.6" / "init.tcl") << "# init\n"; }
  { std::ofstream(dir / "lib" / "tk8.6" / "tk.tcl") << "# tk\n"; }
  EXPECT_EQ(tk::Interp::installed_tcl_library(dir), dir / "lib" / "tcl8.6");
  EXPECT_EQ(tk::Interp::installed_tk_library(dir), dir / "lib" / "tk8.6");
}

} // namespace
