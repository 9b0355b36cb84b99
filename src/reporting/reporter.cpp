#include "reporting/reporter.h"

#include "base/log.h"

#include <exception>
#include <string>
#include <utility>

namespace reporting {

void Reporter::start(std::function<void()> body) {
  stop_event.clear();
  reporting_thread_finished.clear();
  reporting_thread = std::thread([this, body = std::move(body)] {
    try {
      body();
    } catch (const std::exception& e) {
      base::print_line(std::string("Fehler im Statusbericht: ") + e.what());
    }
    reporting_thread_finished.set();
  });
}

bool Reporter::stop(std::chrono::milliseconds timeout) {
  stop_event.set();
  if (!reporting_thread.joinable()) return true;
  // An exchange in progress is finished first; the process does not wait longer than `timeout` for it.
  bool ended = reporting_thread_finished.wait_for(std::chrono::duration<double>(timeout).count());
  if (ended) {
    reporting_thread.join();
  } else {
    reporting_thread.detach();
  }
  return ended;
}

} // namespace reporting
