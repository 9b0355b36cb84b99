#include "tk/interp.h"

#include "base/log.h"

#include <tk.h>

#include <thread>

namespace tk {

namespace fs = std::filesystem;

// --- Obj -----------------------------------------------------------------------------------------------

Obj::Obj(Tcl_Obj* ptr) : ptr_(ptr) {
  if (ptr_) Tcl_IncrRefCount(ptr_);
}
Obj::Obj(const char* text) : Obj(Tcl_NewStringObj(text, -1)) {}
Obj::Obj(std::string_view text) : Obj(Tcl_NewStringObj(text.data(), static_cast<int>(text.size()))) {}
Obj::Obj(const std::string& text) : Obj(std::string_view(text)) {}
Obj::Obj(int value) : Obj(Tcl_NewIntObj(value)) {}
Obj::Obj(long value) : Obj(Tcl_NewWideIntObj(value)) {}
Obj::Obj(long long value) : Obj(Tcl_NewWideIntObj(value)) {}
Obj::Obj(double value) : Obj(Tcl_NewDoubleObj(value)) {}

Obj Obj::adopt(Tcl_Obj* value) { return Obj(value); }

Obj Obj::list(const std::vector<std::string>& items) {
  Obj result(Tcl_NewListObj(0, nullptr));
  for (const auto& item : items) {
    Tcl_ListObjAppendElement(nullptr, result.ptr_, Tcl_NewStringObj(item.data(), static_cast<int>(item.size())));
  }
  return result;
}

Obj Obj::list(std::initializer_list<Obj> items) {
  Obj result(Tcl_NewListObj(0, nullptr));
  for (const auto& item : items) Tcl_ListObjAppendElement(nullptr, result.ptr_, item.get());
  return result;
}

Obj::Obj(const Obj& other) : Obj(other.ptr_) {}
Obj::Obj(Obj&& other) noexcept : ptr_(other.ptr_) { other.ptr_ = nullptr; }
Obj& Obj::operator=(Obj other) noexcept {
  std::swap(ptr_, other.ptr_);
  return *this;
}
Obj::~Obj() {
  if (ptr_) Tcl_DecrRefCount(ptr_);
}

std::string Obj::str() const {
  if (!ptr_) return {};
  int length = 0;
  const char* bytes = Tcl_GetStringFromObj(ptr_, &length);
  return std::string(bytes, static_cast<size_t>(length));
}

// --- errors at the boundary ----------------------------------------------------------------------------

void report_callback_error(std::string_view where, std::string_view what) {
  std::string line = "Fehler in ";
  line += where;
  line += ": ";
  for (char c : what) line += (c == '\n' || c == '\r') ? ' ' : c;
  base::print_line(line);
}

namespace {

template <typename Fn>
void guarded(std::string_view where, Fn&& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    report_callback_error(where, e.what());
  } catch (...) {
    report_callback_error(where, "unbekannter Fehler");
  }
}

// --- posting from other threads ------------------------------------------------------------------------

// The first member must be the Tcl_Event: Tcl frees the whole block with ckfree once the proc returns 1.
struct PostEvent {
  Tcl_Event header;
  Poster* owner;
  std::function<void()>* fn;
};

int post_event_proc(Tcl_Event* event, int flags) {
  // Posted work runs where the event loop would run an "after 0" timer, not inside "update idletasks".
  if (!(flags & (TCL_TIMER_EVENTS | TCL_WINDOW_EVENTS))) return 0;
  auto* post = reinterpret_cast<PostEvent*>(event);
  std::unique_ptr<std::function<void()>> fn(post->fn);
  post->fn = nullptr;
  if (fn && *fn) guarded("einem übergebenen Aufruf", *fn);
  return 1;
}

int discard_posts_of(Tcl_Event* event, ClientData owner) {
  if (event->proc != post_event_proc) return 0;
  auto* post = reinterpret_cast<PostEvent*>(event);
  if (post->owner != owner) return 0;
  delete post->fn;
  post->fn = nullptr;
  return 1;
}

} // namespace

Poster::Poster(Tcl_ThreadId gui_thread) : gui_thread_(gui_thread) {}

bool Poster::post(std::function<void()> fn) {
  std::lock_guard lock(mutex_);
  if (!open_) return false;
  auto* event = reinterpret_cast<PostEvent*>(ckalloc(sizeof(PostEvent)));
  event->header.proc = post_event_proc;
  event->header.nextPtr = nullptr;
  event->owner = this;
  event->fn = new std::function<void()>(std::move(fn));
  // Queued under the lock, so close() cannot run between the gate test and the queueing.
  Tcl_ThreadQueueEvent(gui_thread_, &event->header, TCL_QUEUE_TAIL);
  Tcl_ThreadAlert(gui_thread_);
  return true;
}

void Poster::close() {
  {
    std::lock_guard lock(mutex_);
    open_ = false;
  }
  Tcl_DeleteEvents(discard_posts_of, this);
}

bool Poster::is_open() const {
  std::lock_guard lock(mutex_);
  return open_;
}

// --- records behind commands, timers and owner windows -------------------------------------------------

struct Interp::CallbackRecord {
  ResultCallback fn;
};

struct Interp::TimerRecord {
  Interp* interp;
  AfterId id;
  bool idle;
  Tcl_TimerToken token = nullptr;
  std::function<void()> fn;
};

struct Interp::OwnerRecord {
  Interp* interp;
  std::string path;
  std::vector<std::string> commands;
};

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
  guarded("einem Ereignis-Callback", [&] { result = (*fn)(args); });
  Tcl_SetObjResult(interp, Tcl_NewStringObj(result.data(), static_cast<int>(result.size())));
  return TCL_OK;
}

void callback_deleted(ClientData data) { delete static_cast<std::shared_ptr<Interp::ResultCallback>*>(data); }

void owner_event_proc(ClientData data, XEvent* event) {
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

std::once_flag process_init;

} // namespace

// --- Interp --------------------------------------------------------------------------------------------

std::optional<fs::path> Interp::installed_tcl_library(const fs::path& program_dir) {
  std::error_code ec;
  fs::path candidate = program_dir / "lib" / "tcl8.6";
  if (fs::is_regular_file(candidate / "init.tcl", ec)) return candidate;
  return std::nullopt;
}

std::optional<fs::path> Interp::installed_tk_library(const fs::path& program_dir) {
  std::error_code ec;
  fs::path candidate = program_dir / "lib" / "tk8.6";
  if (fs::is_regular_file(candidate / "tk.tcl", ec)) return candidate;
  return std::nullopt;
}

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
  if (tcl_library) set_global("tcl_library", *tcl_library);
  if (Tcl_Init(interp_) != TCL_OK) {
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
  call({"interp", "bgerror", "", "::quorvel_bgerror"});
}

Interp::~Interp() {
  if (!interp_) return;
  poster_->close();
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
    for (auto* w : words) Tcl_IncrRefCount(w);
    Tcl_EvalObjv(interp_, 2, words, TCL_EVAL_GLOBAL);
    for (auto* w : words) Tcl_DecrRefCount(w);
  }
  Tcl_DeleteInterp(interp_);
  owners_.clear();
  interp_ = nullptr;
}

std::string Interp::call(std::initializer_list<Obj> words) { return call(std::vector<Obj>(words)); }

std::string Interp::call(const std::vector<Obj>& words) { return call_obj(words).str(); }

Obj Interp::call_obj(const std::vector<Obj>& words) {
  std::vector<Tcl_Obj*> objv;
  objv.reserve(words.size());
  for (const auto& w : words) objv.push_back(w.get());
  // The words are held by `words`; Tcl may not keep the only reference (Tcl_EvalObjv's rule).
  int code = Tcl_EvalObjv(interp_, static_cast<int>(objv.size()), objv.data(), TCL_EVAL_GLOBAL);
  Obj result = Obj::adopt(Tcl_GetObjResult(interp_));
  if (code != TCL_OK) {
    std::string message = result.str();
    Tcl_ResetResult(interp_);
    throw TclError(message);
  }
  Tcl_ResetResult(interp_);
  return result;
}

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
  for (int i = 0; i < count; ++i) out.push_back(Obj::adopt(items[i]).str());
  return out;
}

std::string Interp::command(Callback fn, std::string_view owner_path) {
  return register_command(
      [fn = std::move(fn)](const Args& args) {
        fn(args);
        return std::string();
      },
      owner_path);
}

std::string Interp::command_with_result(ResultCallback fn, std::string_view owner_path) {
  return register_command(std::move(fn), owner_path);
}

std::string Interp::register_command(ResultCallback fn, std::string_view owner_path) {
  std::string name = "::quorvel_cb" + std::to_string(++next_command_);
  auto* holder = new std::shared_ptr<ResultCallback>(std::make_shared<ResultCallback>(std::move(fn)));
  Tcl_CreateObjCommand(interp_, name.c_str(), callback_proc, holder, callback_deleted);

  if (!owner_path.empty()) {
    std::string path(owner_path);
    auto it = owners_.find(path);
    if (it == owners_.end()) {
      Tk_Window window = Tk_NameToWindow(interp_, path.c_str(), Tk_MainWindow(interp_));
      if (!window) {
        Tcl_ResetResult(interp_);
        Tcl_DeleteCommand(interp_, name.c_str());
        throw TclError("no window " + path + " to own a command");
      }
      auto record = std::make_unique<OwnerRecord>(OwnerRecord{this, path, {}});
      Tk_CreateEventHandler(window, StructureNotifyMask, owner_event_proc, record.get());
      it = owners_.emplace(path, std::move(record)).first;
    }
    it->second->commands.push_back(name);
  }
  return name;
}

void Interp::delete_command(const std::string& name) { Tcl_DeleteCommand(interp_, name.c_str()); }

void Interp::forget_owner(const std::string& path) {
  auto it = owners_.find(path);
  if (it == owners_.end()) return;
  std::unique_ptr<OwnerRecord> record = std::move(it->second);
  owners_.erase(it);
  for (const auto& name : record->commands) Tcl_DeleteCommand(interp_, name.c_str());
}

AfterId Interp::after(int ms, std::function<void()> fn) {
  AfterId id = ++next_timer_;
  auto record = std::make_unique<TimerRecord>(TimerRecord{this, id, false, nullptr, std::move(fn)});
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
  std::function<void()> fn = std::move(it->second->fn);
  timers_.erase(it);
  if (fn) guarded("einem Zeitgeber", fn);
}

void Interp::wait_window(const std::string& path) { call({"tkwait", "window", path}); }

bool Interp::window_exists(const std::string& path) {
  // Once the root window is destroyed Tk refuses every winfo question: nothing exists any more.
  if (!Tk_MainWindow(interp_)) return false;
  return call({"winfo", "exists", path}) == "1";
}

void Interp::main_loop() { Tk_MainLoop(); }

void Interp::update() { call({"update"}); }

void Interp::update_idletasks() { call({"update", "idletasks"}); }

bool Interp::run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return done();
    while (Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT)) {
      if (done()) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

std::string Interp::message_box(const MessageBoxRequest& request) {
  if (message_box_hook_) return message_box_hook_(request);
  std::vector<Obj> words{"tk_messageBox", "-icon", request.icon, "-type", request.type,
                         "-title", request.title, "-message", request.message};
  if (!request.parent.empty()) {
    words.emplace_back("-parent");
    words.emplace_back(request.parent);
  }
  return call(words);
}

void Interp::show_info(const std::string& parent, const std::string& title, const std::string& message) {
  message_box({"info", "ok", title, message, parent});
}

void Interp::show_warning(const std::string& parent, const std::string& title, const std::string& message) {
  message_box({"warning", "ok", title, message, parent});
}

void Interp::show_error(const std::string& parent, const std::string& title, const std::string& message) {
  message_box({"error", "ok", title, message, parent});
}

bool Interp::ask_yes_no(const std::string& parent, const std::string& title, const std::string& message) {
  return message_box({"question", "yesno", title, message, parent}) == "yes";
}

} // namespace tk
