// Background work that hands its result to the GUI thread.
//
// Every worker of the agent (status refresh, Wi-Fi scan and connect, speed test, captive-portal check,
// reporting, remote commands, update check, photobooth start and stop) follows the same road: run on a
// detached thread that does not keep the process alive, and give the result to a callable on the GUI
// thread, unless the main window is gone by then. A failure is either printed as one line on the worker
// or handed to a callable on the GUI thread as well.
//
// Thread rule: a Background is made on the GUI thread and may be copied to and used from any thread.
#pragma once

#include "base/log.h"
#include "tk/interp.h"

#include <atomic>
#include <concepts>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

namespace tk {

class Background {
public:
  /// `gui_alive` is false from the moment the main window is destroyed; results are dropped from then on.
  Background(std::shared_ptr<Poster> poster, std::shared_ptr<const std::atomic<bool>> gui_alive)
      : poster_(std::move(poster)), gui_alive_(std::move(gui_alive)) {}

  /// True while results still reach the GUI thread.
  bool gui_alive() const { return gui_alive_->load() && poster_->is_open(); }

  /// Runs `work()` on a detached thread. When it returns, `on_gui(result)` (or `on_gui()` for work
  /// without a result) is posted to the GUI thread and runs there while the main window exists. When
  /// `work` throws, one line `failure_prefix + what()` is printed and nothing is posted.
  template <class Work, class OnGui>
  void run(std::string failure_prefix, Work work, OnGui on_gui) const {
    start(std::move(work), std::move(on_gui), [prefix = std::move(failure_prefix)](std::exception_ptr error) {
      try {
        std::rethrow_exception(error);
      } catch (const std::exception& e) {
        base::print_line(prefix + e.what());
      } catch (...) {
        base::print_line(prefix + "unknown error");
      }
    });
  }

  /// Runs `work()` on a detached thread with nothing to hand back; a throw prints one line.
  template <class Work>
  void run(std::string failure_prefix, Work work) const {
    run(std::move(failure_prefix), std::move(work), [] {});
  }

  /// Runs `work()` on a detached thread and posts `on_gui` as above. When `work` throws, what it threw
  /// goes to `on_failure(exception)` instead, posted to the GUI thread in the same way; nothing is printed.
  template <class Work, class OnGui, class OnFailure>
  requires std::invocable<Work&> && std::invocable<OnFailure&, std::exception_ptr>
  void run(Work work, OnGui on_gui, OnFailure on_failure) const {
    start(std::move(work), std::move(on_gui),
          [self = *this, on_failure = std::move(on_failure)](std::exception_ptr error) mutable {
            self.deliver([on_failure = std::move(on_failure), error]() mutable { on_failure(error); });
          });
  }

  /// Posts `fn` to the GUI thread, to run there only while the main window exists. Returns whether it
  /// was handed over: false when the main window is gone or the GUI thread takes no more work, and `fn`
  /// will never run. A handed-over `fn` still does not run when the main window goes before its turn.
  /// Any thread.
  template <class Fn>
  bool deliver(Fn fn) const {
    if (!gui_alive_->load()) return false;
    // The poster takes copyable callables only; the box lets results that only move travel too.
    auto box = std::make_shared<Fn>(std::move(fn));
    return poster_->post([alive = gui_alive_, box] {
      if (alive->load()) (*box)();
    });
  }

  /// Runs `fn` at once when called on the GUI thread; from any other thread hands it over as deliver
  /// does and returns without waiting for it.
  template <class Fn>
  void on_gui(Fn fn) const {
    if (poster_->on_gui_thread()) {
      fn();
    } else {
      deliver(std::move(fn));
    }
  }

private:
  // The worker: `work`, then `on_gui` with its result delivered, or `on_failure` with what it threw,
  // called on the worker thread.
  template <class Work, class OnGui, class OnFailure>
  void start(Work work, OnGui on_gui, OnFailure on_failure) const {
    std::thread([self = *this, work = std::move(work), on_gui = std::move(on_gui),
                 on_failure = std::move(on_failure)]() mutable {
      using Result = std::invoke_result_t<Work&>;
      std::exception_ptr error;
      try {
        if constexpr (std::is_void_v<Result>) {
          work();
          self.deliver([on_gui = std::move(on_gui)]() mutable { on_gui(); });
        } else {
          Result result = work();
          self.deliver(
              [on_gui = std::move(on_gui), result = std::move(result)]() mutable { on_gui(std::move(result)); });
        }
      } catch (...) {
        error = std::current_exception();
      }
      if (error) on_failure(std::move(error));
    }).detach();
  }

  std::shared_ptr<Poster> poster_;
  std::shared_ptr<const std::atomic<bool>> gui_alive_;
};

} // namespace tk
