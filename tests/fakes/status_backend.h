// A status backend of our own on 127.0.0.1 for the tests of the reporting loop and of the command
// confirmation: one endpoint that takes status reports (POST), hands out queued commands (GET with
// "action=get_commands") and takes confirmations (POST whose `action` is "command_executed"), recording
// each. A command is dequeued when a poll hands it out. Each exchange can be made hostile on its own:
// slow, failing, answering with no JSON, redirecting or not answering at all. Any thread.
#pragma once

#include "fakes/loopback_server.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace fakes {

class StatusBackend {
public:
  /// The endpoint's path on the server.
  static constexpr const char* kPath = "/status_receiver.php";

  enum class Exchange { Report, Poll, Confirmation };

  /// One POST the backend took, its body parsed with member order kept (null when it was no JSON).
  struct Received {
    RecordedRequest request;
    nlohmann::ordered_json body;
  };

  /// Plain HTTP.
  StatusBackend();
  /// HTTPS with this certificate.
  explicit StatusBackend(const TlsIdentity& identity);

  /// The status endpoint, for `server_url`.
  std::string endpoint() const { return server_.url(kPath); }
  LoopbackServer& server() { return server_; }

  /// Queues a command record for a later poll (its JSON text as sent).
  void queue_command(const std::string& json_text);
  /// Answers every request of this exchange with `answer` from now on; none restores the normal answer
  /// (200 "OK" for the POSTs, the next queued command or "null" for a poll).
  void answer(Exchange exchange, std::optional<ScriptedAnswer> answer);

  /// Hostile answers.
  static ScriptedAnswer slow(std::chrono::milliseconds delay, std::string body = "OK");
  static ScriptedAnswer silent() { return slow(std::chrono::hours(1)); }
  static ScriptedAnswer failing() { return ScriptedAnswer::text("Internal Server Error", 500); }
  static ScriptedAnswer no_json() { return {200, "<html><body>Maintenance</body></html>", "text/html", {}}; }
  static ScriptedAnswer redirect(const std::string& location) { return ScriptedAnswer::redirect(307, location); }

  std::vector<Received> reports() const;
  std::vector<Received> confirmations() const;
  std::vector<RecordedRequest> polls() const;
  /// Waits until at least `count` reports (or polls) have arrived; false when the time ran out first.
  bool wait_for_reports(std::size_t count, std::chrono::milliseconds timeout) const;
  bool wait_for_polls(std::size_t count, std::chrono::milliseconds timeout) const;
  bool wait_for_confirmations(std::size_t count, std::chrono::milliseconds timeout) const;

private:
  void install();
  ScriptedAnswer on_post(const RecordedRequest& request);
  ScriptedAnswer on_get(const RecordedRequest& request);
  bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) const;

  LoopbackServer server_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::deque<std::string> commands_;
  std::map<Exchange, ScriptedAnswer> overrides_;
  std::vector<Received> reports_;
  std::vector<Received> confirmations_;
  std::vector<RecordedRequest> polls_;
};

} // namespace fakes
