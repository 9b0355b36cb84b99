// Our C++ face of Tcl/Tk 8.6: one embedded interpreter with Tk loaded, driven through object lists.
//
// Every command is built as a list of words and run with Tcl_EvalObjv, so a text from outside (an SSID,
// a message from the backend, a file name) is always exactly one word and is never parsed as script.
// No function here builds a script by pasting text together.
//
// Thread rule: an Interp and everything it hands out belong to the thread that created it (the GUI
// thread), except Poster, which any thread may use to hand work to the GUI thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tcl.h>

#include "tk/obj.h"
#include "tk/poster.h"

namespace tk {

/// Identifies a pending timer of Interp::after; 0 means none.
using AfterId = std::uint64_t;

/// What a message box asks for; handed to a test's answer hook instead of showing a real box.
struct MessageBoxRequest {
  std::string icon; ///< "info", "warning", "error", "question"
  std::string type; ///< "ok", "yesno", "okcancel"
  std::string title;
  std::string message;
  std::string parent; ///< path of the owner window
};

class Interp {
public:
  using Args = std::vector<std::string>;
  using Callback = std::function<void(const Args&)>;
  using ResultCallback = std::function<std::string(const Args&)>;
  using MessageBoxHook = std::function<std::string(const MessageBoxRequest&)>;

  /// Creates the interpreter and loads Tk. `program_dir` is searched for an installed copy of the Tcl
  /// and Tk script libraries (lib/tcl8.6, lib/tk8.6); without one the system's copy is used.
  /// Throws TclError when Tcl or Tk cannot start (no display, no script library).
  explicit Interp(const std::optional<std::filesystem::path>& program_dir = std::nullopt);
  ~Interp();
  Interp(const Interp&) = delete;
  Interp& operator=(const Interp&) = delete;

  Tcl_Interp* raw() const { return interp_; }

  /// Runs one command given word by word and returns its result. Throws TclError.
  std::string call(std::initializer_list<Obj> words);
  std::string call(const std::vector<Obj>& words);
  /// As call, returning the result as a value (for lists).
  Obj call_obj(const std::vector<Obj>& words);
  /// As call, reading the result as an integer by Tcl's own rules (Tcl_GetIntFromObj), e.g. of
  /// `winfo width`. Throws TclError, with Tcl's message when the result is no integer.
  int call_int(std::initializer_list<Obj> words);
  int call_int(const std::vector<Obj>& words);
  /// Reads `value` as an integer as call_int does (a %-field a binding received, for one).
  int get_int(const Obj& value);
  /// Splits a Tcl list into its elements.
  std::vector<std::string> split_list(const Obj& list);

  /// Registers `fn` as a new Tcl command and returns its unique name. With an owner window path the
  /// command is deleted when that window is destroyed; without one it lives until delete_command.
  /// An exception escaping `fn` is printed as one line and the event loop goes on.
  std::string command(Callback fn, std::string_view owner_path = {});
  void delete_command(const std::string& name);

  /// Binds `sequence` of the window `path` to `fn` and returns the new command's name. `fn` receives the
  /// values of `fields` (Tk's %-codes, such as {"%w", "%h"}) as its arguments, each exactly one argument
  /// whatever it holds. The command is deleted with the window; a "<Destroy>" binding still runs when the
  /// window itself goes (and for its children, where Tk sends them to it). Replaces an earlier binding
  /// of the same sequence. Throws TclError (no such window) and std::invalid_argument (a field that is
  /// no %-code).
  std::string bind(const std::string& path, std::string_view sequence, Callback fn,
                   const std::vector<std::string>& fields = {});
  /// The script of a binding that calls `command_name` with `fields`: a Tcl list, never pasted text. For
  /// bindings of a tag such as "all", whose command must be owned by a window of the caller's choice.
  /// Throws std::invalid_argument for a field that is no %-code.
  static std::string bind_script(std::string_view command_name, const std::vector<std::string>& fields);

  /// Keeps `object` alive until the window `path` is destroyed (state that a window's widgets share, or a
  /// guard whose destructor acts when the window goes). Throws TclError when there is no such window.
  void keep_alive_with(const std::string& path, std::shared_ptr<void> object);
  /// Runs `fn` once when the window `path` itself is destroyed, not when one of its children is; while
  /// it runs, what the window keeps alive still lives. Unlike a "<Destroy>" binding it replaces nothing:
  /// every `fn` given for a window runs, in the order given. Throws TclError when there is no such window.
  void on_destroyed(const std::string& path, std::function<void()> fn);
  /// Unsets the global Tcl variables `names` once the window `path` is destroyed, so that what its
  /// widgets showed or took in (a pass-phrase, for one) does not stay behind in the interpreter.
  void unset_when_destroyed(const std::string& path, std::vector<std::string> names);

  /// The thread-safe hand-off to this interpreter's thread.
  std::shared_ptr<Poster> poster() const { return poster_; }
  /// Queues `fn` for the GUI thread (the event loop's "after 0"). Any thread.
  bool post(std::function<void()> fn) { return poster_->post(std::move(fn)); }

  /// Runs `fn` once after `ms` milliseconds on the event loop.
  AfterId after(int ms, std::function<void()> fn);
  /// Runs `fn` once when the event loop is next idle.
  AfterId after_idle(std::function<void()> fn);
  /// Cancels a pending timer; a timer that has run or an id of 0 is ignored.
  void after_cancel(AfterId id);
  /// The timers of after and after_idle that have neither run nor been cancelled.
  std::size_t pending_timers() const { return timers_.size(); }

  /// Runs the event loop until `path` is destroyed (the modal wait of the dialogs). Posted callables
  /// and timers keep running meanwhile.
  void wait_window(const std::string& path);
  bool window_exists(const std::string& path);

  /// Runs the event loop until the last main window is destroyed.
  void main_loop();
  /// Processes pending events and idle work once, without waiting.
  void update();
  void update_idletasks();
  /// Processes events until `done` returns true or `timeout` passes; returns `done()`. For tests and
  /// for short bounded waits on the GUI thread.
  bool run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout);

  // Message boxes (Tk's standard dialog, or the answer hook when one is set); tk/dialogs.cpp.
  std::string message_box(const MessageBoxRequest& request);
  void show_info(const std::string& parent, const std::string& title, const std::string& message);
  void show_warning(const std::string& parent, const std::string& title, const std::string& message);
  void show_error(const std::string& parent, const std::string& title, const std::string& message);
  bool ask_yes_no(const std::string& parent, const std::string& title, const std::string& message);
  /// Answers every message box with the hook instead of showing it (tests).
  void set_message_box_hook(MessageBoxHook hook) { message_box_hook_ = std::move(hook); }

  /// Finds the installed Tcl and Tk script libraries below `program_dir`, if any.
  static std::optional<std::filesystem::path> installed_tcl_library(const std::filesystem::path& program_dir);
  static std::optional<std::filesystem::path> installed_tk_library(const std::filesystem::path& program_dir);

private:
  struct CallbackRecord;
  struct TimerRecord;
  struct OwnerRecord;
  friend struct InterpAccess;

  std::string register_command(ResultCallback fn, std::string_view owner_path);
  OwnerRecord& owner_of(const std::string& path);
  void forget_owner(const std::string& path);
  void timer_fired(AfterId id);

  Tcl_Interp* interp_ = nullptr;
  std::shared_ptr<Poster> poster_;
  std::uint64_t next_command_ = 0;
  AfterId next_timer_ = 0;
  std::map<AfterId, std::unique_ptr<TimerRecord>> timers_;
  std::map<std::string, std::unique_ptr<OwnerRecord>> owners_;
  MessageBoxHook message_box_hook_;
};

/// Prints one line about an exception that reached a Tcl boundary, so the event loop can go on.
void report_callback_error(std::string_view where, std::string_view what);

} // namespace tk
