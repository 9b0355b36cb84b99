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
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <tcl.h>

namespace tk {

/// A Tcl or Tk command failed; what() is the interpreter's error message.
class TclError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

/// An owned reference to a Tcl value.
class Obj {
public:
  Obj() = default;
  Obj(const char* text);
  Obj(std::string_view text);
  Obj(const std::string& text);
  Obj(int value);
  Obj(long value);
  Obj(long long value);
  Obj(double value);
  /// Takes a reference to an existing value.
  static Obj adopt(Tcl_Obj* value);
  /// A Tcl list whose elements are the given texts, each one element.
  static Obj list(const std::vector<std::string>& items);
  static Obj list(std::initializer_list<Obj> items);

  Obj(const Obj& other);
  Obj(Obj&& other) noexcept;
  Obj& operator=(Obj other) noexcept;
  ~Obj();

  Tcl_Obj* get() const { return ptr_; }
  std::string str() const;

private:
  explicit Obj(Tcl_Obj* ptr); // takes a new reference
  Tcl_Obj* ptr_ = nullptr;
};

/// Identifies a pending timer of Interp::after; 0 means none.
using AfterId = std::uint64_t;

/// What a message box asks for; handed to a test's answer hook instead of showing a real box.
struct MessageBoxRequest {
  std::string icon;    ///< "info", "warning", "error", "question"
  std::string type;    ///< "ok", "yesno", "okcancel"
  std::string title;
  std::string message;
  std::string parent;  ///< path of the owner window
};

class Interp;

/// Hands callables to the GUI thread's event loop. Any thread. After the interpreter is gone (or while
/// it shuts down) posts are dropped, not run.
class Poster {
public:
  explicit Poster(Tcl_ThreadId gui_thread);
  /// Queues `fn` to run on the GUI thread, in posting order; returns false when it was dropped.
  bool post(std::function<void()> fn);
  /// Closes the gate and discards what is still queued. GUI thread only.
  void close();
  bool is_open() const;

private:
  mutable std::mutex mutex_;
  Tcl_ThreadId gui_thread_;
  bool open_ = true;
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
  /// Splits a Tcl list into its elements.
  std::vector<std::string> split_list(const Obj& list);

  /// Registers `fn` as a new Tcl command and returns its unique name. With an owner window path the
  /// command is deleted when that window is destroyed; without one it lives until delete_command.
  /// An exception escaping `fn` is printed as one line and the event loop goes on.
  std::string command(Callback fn, std::string_view owner_path = {});
  std::string command_with_result(ResultCallback fn, std::string_view owner_path = {});
  void delete_command(const std::string& name);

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

  // Message boxes (Tk's standard dialog, or the answer hook when one is set).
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
