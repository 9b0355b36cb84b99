/*
 * Both constructors register the same two handlers, which record each request and then choose its
 * answer. A test queues commands or sets overrides, then blocks in one of the waits until the
 * handlers have recorded enough. The queue, the overrides and the records share one mutex, and
 * each recorded request wakes the waiters.
 */
#include "fakes/status_backend.h"

namespace fakes {

StatusBackend::StatusBackend() { install(); }

StatusBackend::StatusBackend(const TlsIdentity& identity) : server_(identity) { install(); }

void StatusBackend::install() {
  // The handlers keep `this`, so the object has to stay at one address while the server can call
  // them.
  server_.answer("POST", kPath, [this](const RecordedRequest& request) { return on_post(request); });
  server_.answer("GET", kPath, [this](const RecordedRequest& request) { return on_get(request); });
}

ScriptedAnswer StatusBackend::slow(std::chrono::milliseconds delay, std::string body) {
  ScriptedAnswer answer = ScriptedAnswer::text(std::move(body));
  answer.delay = delay;
  return answer;
}

void StatusBackend::queue_command(const std::string& json_text) {
  std::lock_guard lock(mutex_);
  commands_.push_back(json_text);
}

void StatusBackend::answer(Exchange exchange, std::optional<ScriptedAnswer> answer) {
  std::lock_guard lock(mutex_);
  if (answer) {
    overrides_[exchange] = std::move(*answer);
  } else {
    overrides_.erase(exchange);
  }
}

ScriptedAnswer StatusBackend::on_post(const RecordedRequest& request) {
  Received received{request, nlohmann::ordered_json::parse(request.body, nullptr, false)};
  // The parse does not throw on bad JSON but returns a discarded value; null replaces it, so tests
  // read an ordinary value.
  if (received.body.is_discarded()) received.body = nullptr;
  bool confirmation = received.body.is_object() && received.body.value("action", "") == "command_executed";
  Exchange exchange = confirmation ? Exchange::Confirmation : Exchange::Report;
  std::lock_guard lock(mutex_);
  (confirmation ? confirmations_ : reports_).push_back(std::move(received));
  // Recording comes before the override lookup, so a request that gets a slow or failing answer
  // still counts for the waits.
  changed_.notify_all();
  if (auto found = overrides_.find(exchange); found != overrides_.end()) return found->second;
  return ScriptedAnswer::text("OK");
}

ScriptedAnswer StatusBackend::on_get(const RecordedRequest& request) {
  std::lock_guard lock(mutex_);
  polls_.push_back(request);
  changed_.notify_all();
  // An override returns before the queue is touched: a command queued meanwhile stays there for
  // the first normal poll after the override is lifted.
  if (auto found = overrides_.find(Exchange::Poll); found != overrides_.end()) return found->second;
  if (request.target.find("action=get_commands") == std::string::npos) return ScriptedAnswer::text("no action", 400);
  if (commands_.empty()) return ScriptedAnswer::json("null");
  std::string command = std::move(commands_.front());
  commands_.pop_front();
  return ScriptedAnswer::json(std::move(command));
}

std::vector<StatusBackend::Received> StatusBackend::reports() const {
  std::lock_guard lock(mutex_);
  return reports_;
}

std::vector<StatusBackend::Received> StatusBackend::confirmations() const {
  std::lock_guard lock(mutex_);
  return confirmations_;
}

std::vector<RecordedRequest> StatusBackend::polls() const {
  std::lock_guard lock(mutex_);
  return polls_;
}

// `done` runs with `mutex_` held, so it reads the vectors directly. Calling `reports()` or
// `polls()` inside it would lock the same mutex twice.
bool StatusBackend::wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, done);
}

bool StatusBackend::wait_for_reports(std::size_t count, std::chrono::milliseconds timeout) const {
  return wait_until([&] { return reports_.size() >= count; }, timeout);
}

bool StatusBackend::wait_for_polls(std::size_t count, std::chrono::milliseconds timeout) const {
  return wait_until([&] { return polls_.size() >= count; }, timeout);
}

bool StatusBackend::wait_for_confirmations(std::size_t count, std::chrono::milliseconds timeout) const {
  return wait_until([&] { return confirmations_.size() >= count; }, timeout);
}

} // namespace fakes
