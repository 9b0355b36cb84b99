// Background work that hands its result to the GUI thread.
//
// Every worker of the agent (status refresh, Wi-Fi scan and connect, speed test, captive-portal check,
// reporting, remote commands, update check, photobooth start and stop) follows the same road: run on a
// detached thread that does not keep the process alive, print one line when the work throws, and give
// the result to a callable on the GUI thread, unless the main window is gone by then.
//
// Thread rule: a Background is made on the GUI thread and may be copied to and used from any thread.
#pragma once

#include "base/log.h"
#include "tk/interp.h"

#include <atomic>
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
    std::thread([self = *this, prefix = std::move(failure_prefix), work = std::move(work),
                 on_gui = std::move(on_gui)]() mutable {
      using Result = std::invoke_result_t<Work&>;
      try {
        if constexpr (std::is_void_v<Result>) {
          work();
          self.deliver([on_gui = std::move(on_gui)]() mutable { on_gui(); });
        } else {
          Result result = work();
          self.deliver(
              [on_gui = std::move(on_gui), result = std::move(result)]() mutable { on_gui(std::move(result)); });
        }
      } catch (const std::exception& e) {
        base::print_line(prefix + e.what());
      } catch (...) {
        base::print_line(prefix + "unknown error");
      }
    }).detach();
  }

  /// Runs `work()` on a detached thread with nothing to hand back; a throw prints one line.
  template <class Work>
  void run(std::string failure_prefix, Work work) const {
    run(std::move(failure_prefix), std::move(work), [] {});
  }

  /// Posts `fn` to the GUI thread, to run there only while the main window exists. Any thread.
  template <class Fn>
  void deliver(Fn fn) const {
    if (!gui_alive_->load()) return;
    // The poster takes copyable callables only; the box lets results that only move travel too.
    auto box = std::make_shared<Fn>(std::move(fn));
    poster_->post([alive = gui_alive_, box] {
      if (alive->load()) (*box)();
    });
  }

private:
  std::shared_ptr<Poster> poster_;
  std::shared_ptr<const std::atomic<bool>> gui_alive_;
};

} // namespace tk
