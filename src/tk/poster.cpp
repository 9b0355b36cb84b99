#include "tk/poster.h"

#include <memory>

#include "tk/guarded.h"

namespace tk {

namespace {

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
  if (fn && *fn) detail::guarded("einem übergebenen Aufruf", *fn);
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

// Tcl's allocator gives every thread that allocates through it a cache of its own (some 16 KB of blocks
// at the first allocation) and frees it only in Tcl_FinalizeThread. The event of a post is such an
// allocation, so a worker thread that posted hands its cache back when it ends; without that, every
// short-lived worker would leave its cache behind for the life of the process.
struct ThreadCacheRelease {
  bool armed = false;
  ~ThreadCacheRelease() {
    if (armed) Tcl_FinalizeThread();
  }
};

void release_tcl_cache_at_thread_end(Tcl_ThreadId gui_thread) {
  if (Tcl_GetCurrentThread() == gui_thread) return;
  thread_local ThreadCacheRelease release;
  release.armed = true;
}

} // namespace

Poster::Poster(Tcl_ThreadId gui_thread) : gui_thread_(gui_thread) { gui_thread_checker_.check(); }

bool Poster::post(std::function<void()> fn) {
  std::lock_guard lock(mutex_);
  if (!open_) return false;
  release_tcl_cache_at_thread_end(gui_thread_);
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
  gui_thread_checker_.check();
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

} // namespace tk
