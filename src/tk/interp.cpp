// The interpreter: start-up and shutdown, commands and the windows that own them, bindings, timers and
// the event loop.
#include "tk/interp.h"

#include "base/log.h"
#include "tk/guarded.h"

#include <tk.h>

#include <stdexcept>
#include <thread>

namespace tk {

namespace fs = std::filesystem;

// --- errors at the boundary ----------------------------------------------------------------------------

void report_callback_error(std::string_view where, std::string_view what) {
  // Line breaks inside the message become spaces, so a two-line error "a\nb" still gives one log
  // line ending in "a b".
  std::string line = "Fehler in ";
  line += where;
  line += ": ";
  for (char c : what) line += (c == '\n' || c == '\r') ? ' ' : c;
  base::print_line(line);
}

// --- records behind commands, timers and owner windows -------------------------------------------------

struct Interp::CallbackRecord {
  ResultCallback fn;
};

// Tcl holds the bare address of this record as its callback data, while timers_ owns it. The
// handler must therefore be cancelled or have fired before the record is freed.
struct Interp::TimerRecord {
  Interp* interp;
  AfterId id;
  bool idle;
  // Stays null for an idle call, which Tcl cancels by procedure and data instead of by token.
  Tcl_TimerToken token = nullptr;
  std::function<void()> fn;
};

// Everything that ends with one window. Tk's event handler holds the record's address, so it sits
// behind a unique_ptr in owners_ and does not move when the map changes.
struct Interp::OwnerRecord {
  Interp* interp;
  std::string path;
  std::vector<std::string> commands;
  std::vector<std::shared_ptr<void>> kept{};
  std::vector<std::function<void()>> on_destroyed{};
};

// Leads from the plain C callbacks back into the Interp that registered them. Both records carry
// that pointer because Tcl and Tk pass on only one untyped value.
struct InterpAccess {
  static void owner_destroyed(void* data) {
    auto* owner = static_cast<Interp::OwnerRecord*>(data);
    owner->interp->forget_owner(owner->path);
  }
  static void timer_fired(void* data) {
    auto* timer = static_cast<Interp::TimerRecord*>(data);
    timer->interp->timer_fired(timer->id);
  }
};

namespace {

// Runs a registered callable when Tcl invokes its command. The words after the command name become
// the arguments, so "cb 10 20" yields {"10", "20"}.
int callback_proc(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  // A copy on the stack keeps the callable alive even when it destroys the window that owns its command.
  std::shared_ptr<Interp::ResultCallback> fn = *static_cast<std::shared_ptr<Interp::ResultCallback>*>(data);
  Interp::Args args;
  args.reserve(static_cast<size_t>(objc > 0 ? objc - 1 : 0));
  for (int i = 1; i < objc; ++i) {
    int length = 0;
    const char* bytes = Tcl_GetStringFromObj(objv[i], &length);
    args.emplace_back(bytes, static_cast<size_t>(length));
  }
  std::string result;
  // A callable that throws leaves the result empty, and TCL_OK is still returned, so the calling
  // Tcl script carries on.
  detail::guarded("einem Ereignis-Callback", [&] { result = (*fn)(args); });
  Tcl_SetObjResult(interp, Tcl_NewStringObj(result.data(), static_cast<int>(result.size())));
  return TCL_OK;
}

// Tcl calls this when the command goes, whether deleted by name or along with the interpreter.
// Only the holder is freed; a callable still running survives through the copy in callback_proc.
void callback_deleted(ClientData data) { delete static_cast<std::shared_ptr<Interp::ResultCallback>*>(data); }

void owner_event_proc(ClientData data, XEvent* event) {
  // StructureNotifyMask also reports moves, resizes and mapping, which must not end the ownership.
  if (event->type == DestroyNotify) InterpAccess::owner_destroyed(data);
}

void timer_proc(ClientData data) { InterpAccess::timer_fired(data); }

// Background errors of Tcl-level bindings are printed as one line instead of Tk's error dialog.
int bgerror_proc(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  std::string message = objc > 1 ? Tcl_GetString(objv[1]) : "";
  report_callback_error("einem Tk-Ereignis", message);
  Tcl_ResetResult(interp);
  return TCL_OK;
}

// Shared by all Interp objects, because Tcl_FindExecutable sets up state for the whole process and
// has to run before the first interpreter is created.
std::once_flag process_init;

} // namespace

// --- Interp --------------------------------------------------------------------------------------------

std::optional<fs::path> Interp::installed_tcl_library(const fs::path& program_dir) {
  std::error_code ec;
  fs::path candidate = program_dir / "lib" / "tcl8.6";
  // With the error_code overload a folder that cannot be examined counts as not installed instead
  // of throwing.
  if (fs::is_regular_file(candidate / "init.tcl", ec)) return candidate;
  return std::nullopt;
}

std::optional<fs::path> Interp::installed_tk_library(const fs::path& program_dir) {
  std::error_code ec;
  fs::path candidate = program_dir / "lib" / "tk8.6";
  if (fs::is_regular_file(candidate / "tk.tcl", ec)) return candidate;
  return std::nullopt;
}

// Brings up Tcl, then Tk, then the poster and the background error handler. The calling thread
// becomes the GUI thread, as the poster is bound to it and a Tcl interpreter may be used only by
// the thread that made it.
Interp::Interp(const std::optional<fs::path>& program_dir) {
  std::call_once(process_init, [] { Tcl_FindExecutable(nullptr); });
  interp_ = Tcl_CreateInterp();
  if (!interp_) throw TclError("Tcl interpreter could not be created");

  std::optional<fs::path> tcl_library;
  std::optional<fs::path> tk_library;
  if (program_dir) {
    tcl_library = installed_tcl_library(*program_dir);
    tk_library = installed_tk_library(*program_dir);
  }
  auto set_global = [&](const char* name, const fs::path& value) {
    Tcl_SetVar2Ex(interp_, name, nullptr, Obj(value.generic_string()).get(), TCL_GLOBAL_ONLY);
  };
  // Must be set before Tcl_Init, which looks for init.tcl there; tk_library likewise has to
  // precede Tk_Init.
  if (tcl_library) set_global("tcl_library", *tcl_library);
  if (Tcl_Init(interp_) != TCL_OK) {
    // The message is copied first because it belongs to the interpreter. That is deleted here by
    // hand, since a constructor that throws never gets its destructor run.
    std::string message = Tcl_GetStringResult(interp_);
    Tcl_DeleteInterp(interp_);
    interp_ = nullptr;
    throw TclError("Tcl konnte nicht starten: " + message);
  }
  if (tk_library) set_global("tk_library", *tk_library);
  if (Tk_Init(interp_) != TCL_OK) {
    std::string message = Tcl_GetStringResult(interp_);
    Tcl_DeleteInterp(interp_);
    interp_ = nullptr;
    throw TclError("Tk konnte nicht starten: " + message);
  }
  poster_ = std::make_shared<Poster>(Tcl_GetCurrentThread());

  Tcl_CreateObjCommand(interp_, "::quorvel_bgerror", bgerror_proc, nullptr, nullptr);
  // The empty path names this interpreter itself as the one whose background errors go to the
  // handler.
  call({"interp", "bgerror", "", "::quorvel_bgerror"});
}

// Tears down in dependency order: pending timers, windows, what the owner records still hold, and
// finally the interpreter with its remaining commands.
Interp::~Interp() {
  if (!interp_) return;
  poster_->close();
  // Tcl still holds the addresses of these records, so each handler is withdrawn before clear()
  // frees them.
  for (auto& [id, timer] : timers_) {
    if (timer->idle) {
      Tcl_CancelIdleCall(timer_proc, timer.get());
    } else {
      Tcl_DeleteTimerHandler(timer->token);
    }
  }
  timers_.clear();
  // Destroying the windows first lets every owner record see its DestroyNotify while this object lives.
  if (Tk_MainWindow(interp_)) {
    Tcl_Obj* words[2] = {Tcl_NewStringObj("destroy", -1), Tcl_NewStringObj(".", -1)};
    // Tcl_EvalObjv needs every word to carry a reference for the length of the call; new objects
    // start with none.
    for (auto* w : words) Tcl_IncrRefCount(w);
    Tcl_EvalObjv(interp_, 2, words, TCL_EVAL_GLOBAL);
    for (auto* w : words) Tcl_DecrRefCount(w);
  }
  // What windows still keep alive goes while the interpreter can serve its destructors.
  for (auto& [path, owner] : owners_) {
    // Moving into locals releases the contents at the end of each round. The on_destroyed
    // functions are dropped here, not called; they run only through forget_owner.
    const std::vector<std::shared_ptr<void>> kept = std::move(owner->kept);
    const std::vector<std::function<void()>> on_destroyed = std::move(owner->on_destroyed);
  }
  Tcl_DeleteInterp(interp_);
  owners_.clear();
  interp_ = nullptr;
}

std::string Interp::call(std::initializer_list<Obj> words) { return call(std::vector<Obj>(words)); }

std::string Interp::call(const std::vector<Obj>& words) { return call_obj(words).str(); }

// Evaluates one command from ready-made words, without Tcl parsing them again. A title containing
// spaces, brackets or a dollar sign therefore needs no quoting. The other call variants end up
// here.
Obj Interp::call_obj(const std::vector<Obj>& words) {
  std::vector<Tcl_Obj*> objv;
  objv.reserve(words.size());
  for (const auto& w : words) objv.push_back(w.get());
  // The words are held by `words`; Tcl may not keep the only reference (Tcl_EvalObjv's rule).
  int code = Tcl_EvalObjv(interp_, static_cast<int>(objv.size()), objv.data(), TCL_EVAL_GLOBAL);
  // Taken before the reset below, which empties the interpreter's result; the reset keeps an old
  // result or error from showing up in a later call.
  Obj result = Obj::adopt(Tcl_GetObjResult(interp_));
  if (code != TCL_OK) {
    std::string message = result.str();
    Tcl_ResetResult(interp_);
    throw TclError(message);
  }
  Tcl_ResetResult(interp_);
  return result;
}

int Interp::call_int(std::initializer_list<Obj> words) { return get_int(call_obj(std::vector<Obj>(words))); }

int Interp::call_int(const std::vector<Obj>& words) { return get_int(call_obj(words)); }

// Converts by Tcl's integer rules, so "0x10" gives 16, while "abc" or an empty string throws
// TclError with Tcl's own message.
int Interp::get_int(const Obj& value) {
  int number = 0;
  if (Tcl_GetIntFromObj(interp_, value.get(), &number) != TCL_OK) {
    std::string message = Tcl_GetStringResult(interp_);
    Tcl_ResetResult(interp_);
    throw TclError(message);
  }
  return number;
}

// Splits by Tcl's list rules: "a {b c}" gives "a" and "b c", and an unbalanced brace throws
// TclError.
std::vector<std::string> Interp::split_list(const Obj& list) {
  int count = 0;
  Tcl_Obj** items = nullptr;
  if (Tcl_ListObjGetElements(interp_, list.get(), &count, &items) != TCL_OK) {
    std::string message = Tcl_GetStringResult(interp_);
    Tcl_ResetResult(interp_);
    throw TclError(message);
  }
  std::vector<std::string> out;
  out.reserve(static_cast<size_t>(count));
  // The element array belongs to the list object, so each string is copied out.
  for (int i = 0; i < count; ++i) out.push_back(Obj::adopt(items[i]).str());
  return out;
}

// Adapts a callable without a result to register_command by answering Tcl with an empty string.
// With an empty owner path the command lasts until delete_command or the end of the interpreter.
std::string Interp::command(Callback fn, std::string_view owner_path) {
  return register_command(
      [fn = std::move(fn)](const Args& args) {
        fn(args);
        return std::string();
      },
      owner_path);
}

std::string Interp::register_command(ResultCallback fn, std::string_view owner_path) {
  // The owner is looked up first: a command for a window that does not exist is never created.
  OwnerRecord* owner = owner_path.empty() ? nullptr : &owner_of(std::string(owner_path));
  // The counter only goes up, so a leftover script naming a deleted command cannot reach a newer
  // one.
  std::string name = "::quorvel_cb" + std::to_string(++next_command_);
  // Ownership of the holder passes to the Tcl command; callback_deleted frees it.
  auto* holder = new std::shared_ptr<ResultCallback>(std::make_shared<ResultCallback>(std::move(fn)));
  Tcl_CreateObjCommand(interp_, name.c_str(), callback_proc, holder, callback_deleted);
  if (owner) owner->commands.push_back(name);
  return name;
}

// Finds the record of a window or makes it at first use, installing one destroy handler per
// record. A path without a window throws TclError.
Interp::OwnerRecord& Interp::owner_of(const std::string& path) {
  auto it = owners_.find(path);
  if (it != owners_.end()) return *it->second;
  Tk_Window main = Tk_MainWindow(interp_);
  Tk_Window window = main ? Tk_NameToWindow(interp_, path.c_str(), main) : nullptr;
  if (!window) {
    // Tk_NameToWindow leaves its own error text in the interpreter, which is cleared in favour of
    // the exception.
    Tcl_ResetResult(interp_);
    throw TclError("no window " + path + " to own a command");
  }
  auto record = std::make_unique<OwnerRecord>(OwnerRecord{this, path, {}});
  Tk_CreateEventHandler(window, StructureNotifyMask, owner_event_proc, record.get());
  return *owners_.emplace(path, std::move(record)).first->second;
}

void Interp::keep_alive_with(const std::string& path, std::shared_ptr<void> object) {
  owner_of(path).kept.push_back(std::move(object));
}

void Interp::on_destroyed(const std::string& path, std::function<void()> fn) {
  owner_of(path).on_destroyed.push_back(std::move(fn));
}

void Interp::unset_when_destroyed(const std::string& path, std::vector<std::string> names) {
  // Runs from forget_owner, after the window's commands are gone. With -nocomplain a variable that
  // was never set or is already unset is no error.
  on_destroyed(path, [this, names = std::move(names)] {
    for (const std::string& name : names) call({"unset", "-nocomplain", name});
  });
}

namespace {

void check_fields(const std::vector<std::string>& fields) {
  // Only Tk's own substitutions: Tk quotes what it puts in their place, so each stays one word.
  for (const auto& field : fields) {
    // "%x" passes; "x", "%" and "%x %y" are refused, the last because it would be two fields in
    // one entry.
    if (field.size() != 2 || field[0] != '%') throw std::invalid_argument("not a %-field of a binding: " + field);
  }
}

} // namespace

// Builds the script as a Tcl list, for instance "::quorvel_cb7 %x %y"; Tk fills in the fields at
// each event.
std::string Interp::bind_script(std::string_view command_name, const std::vector<std::string>& fields) {
  check_fields(fields);
  std::vector<std::string> words{std::string(command_name)};
  words.insert(words.end(), fields.begin(), fields.end());
  return Obj::list(words).str();
}

std::string Interp::bind(const std::string& path, std::string_view sequence, Callback fn,
                         const std::vector<std::string>& fields) {
  // Checked before a command is registered: bind_script checks again, but a throw there would come
  // outside the try block below and leave the command behind.
  check_fields(fields);
  std::string name;
  std::string script;
  if (sequence == "<Destroy>") {
    // A window's own commands are deleted before its <Destroy> binding runs, so this one belongs to no
    // window: it is told which window went (%W first) and deletes itself once that is `path`.
    auto own_name = std::make_shared<std::string>();
    name = command([this, path, own_name, fn = std::move(fn)](const Args& args) {
      // A destructor does the deletion so that it also happens when fn throws. The name stays
      // readable meanwhile, as callback_proc holds the callable that owns it.
      struct DeleteWhenGone {
        Interp& interp;
        bool gone;
        const std::string& name;
        ~DeleteWhenGone() {
          if (gone) interp.delete_command(name);
        }
      } cleanup{*this, !args.empty() && args[0] == path, *own_name};
      // The leading %W was added here, so it is taken off again and fn sees just the fields its
      // caller asked for.
      fn(args.empty() ? args : Args(args.begin() + 1, args.end()));
    });
    *own_name = name;
    std::vector<std::string> with_window{"%W"};
    with_window.insert(with_window.end(), fields.begin(), fields.end());
    script = bind_script(name, with_window);
  } else {
    name = command(std::move(fn), path);
    script = bind_script(name, fields);
  }
  try {
    call({"bind", path, sequence, script});
  } catch (...) {
    // No binding refers to the command after a failure. Its name may remain in the owner's list,
    // where deleting it a second time does nothing.
    delete_command(name);
    throw;
  }
  return name;
}

void Interp::delete_command(const std::string& name) { Tcl_DeleteCommand(interp_, name.c_str()); }

void Interp::forget_owner(const std::string& path) {
  auto it = owners_.find(path);
  if (it == owners_.end()) return;
  // Holding the record locally keeps `path` valid, which may be the record's own string, and
  // erasing the entry first means the functions below no longer find the old owner.
  std::unique_ptr<OwnerRecord> record = std::move(it->second);
  owners_.erase(it);
  for (const auto& name : record->commands) Tcl_DeleteCommand(interp_, name.c_str());
  // Each function is guarded on its own, so one that throws does not stop the rest.
  for (auto& fn : record->on_destroyed) detail::guarded("einem Ereignis-Callback", fn);
  // What the window kept alive goes last, with the record, once none of its commands can run any more.
}

AfterId Interp::after(int ms, std::function<void()> fn) {
  AfterId id = ++next_timer_;
  auto record = std::make_unique<TimerRecord>(TimerRecord{this, id, false, nullptr, std::move(fn)});
  // The handler fires only from the event loop, never inside this call, so the record can enter
  // timers_ afterwards. A negative delay counts as zero.
  record->token = Tcl_CreateTimerHandler(ms < 0 ? 0 : ms, timer_proc, record.get());
  timers_.emplace(id, std::move(record));
  return id;
}

AfterId Interp::after_idle(std::function<void()> fn) {
  AfterId id = ++next_timer_;
  auto record = std::make_unique<TimerRecord>(TimerRecord{this, id, true, nullptr, std::move(fn)});
  Tcl_DoWhenIdle(timer_proc, record.get());
  timers_.emplace(id, std::move(record));
  return id;
}

void Interp::after_cancel(AfterId id) {
  auto it = timers_.find(id);
  // An id that has fired or was already cancelled is no longer in the map, so cancelling it has no
  // effect.
  if (it == timers_.end()) return;
  if (it->second->idle) {
    Tcl_CancelIdleCall(timer_proc, it->second.get());
  } else {
    Tcl_DeleteTimerHandler(it->second->token);
  }
  timers_.erase(it);
}

void Interp::timer_fired(AfterId id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  // The callable is moved out and the entry erased before it runs, so it can schedule a new timer
  // or cancel its own id without touching the record in use.
  std::function<void()> fn = std::move(it->second->fn);
  timers_.erase(it);
  if (fn) detail::guarded("einem Zeitgeber", fn);
}

// Returns only once the window is destroyed. Events are handled meanwhile, so other callbacks can
// run before the caller continues.
void Interp::wait_window(const std::string& path) { call({"tkwait", "window", path}); }

bool Interp::window_exists(const std::string& path) {
  // Once the root window is destroyed Tk refuses every winfo question: nothing exists any more.
  if (Tcl_InterpDeleted(interp_) || !Tk_MainWindow(interp_)) return false;
  return call({"winfo", "exists", path}) == "1";
}

// Returns when no main window is left.
void Interp::main_loop() { Tk_MainLoop(); }

// Handles every pending event, so callbacks may run inside this call; update_idletasks limits
// itself to idle work such as redrawing and layout.
void Interp::update() { call({"update"}); }

void Interp::update_idletasks() { call({"update", "idletasks"}); }

// Handles events until `done` holds or the time is up, and returns whether it held. `done` is
// asked first, so a condition already met returns true without handling an event.
bool Interp::run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return done();
    // Handles what is ready without blocking and asks `done` after each event, so no further event
    // runs once it holds. The deadline is looked at between these rounds.
    while (Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT)) {
      if (done()) return true;
    }
    // The short pause keeps the loop from using a whole processor core while it waits.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

} // namespace tk
