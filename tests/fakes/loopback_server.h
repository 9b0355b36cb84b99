// A scripted, recording HTTP(S) peer on 127.0.0.1 with an ephemeral port, for tests of everything that talks
// to a server: the HTTP client, the photobooth's local interface, the status backend, the update manifest.
// Scripts answer by method and path; every request is recorded (method, raw target, headers, cookies,
// body) for the test to read back. Any thread; guarded by `mutex_`.
#pragma once

#include "fakes/tls_identity.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace fakes {

struct RecordedRequest {
  std::string method;
  std::string target; ///< path and query exactly as sent, not decoded
  std::string path;   ///< the path, decoded
  /// Headers by name (sorted without regard to case; the arrival order is not kept).
  std::vector<std::pair<std::string, std::string>> headers;
  std::map<std::string, std::string> cookies; ///< from the Cookie header
  std::string body;                           ///< raw bytes
  int client_port = 0;                        ///< tells the connections apart

  /// The first header of this name, matched without regard to case.
  std::optional<std::string> header(std::string_view name) const;
};

struct ScriptedAnswer {
  int status = 200;
  std::string body;
  std::string content_type = "text/plain";
  std::vector<std::pair<std::string, std::string>> headers; ///< Set-Cookie, Location...
  /// Waits this long before answering (cut short when the server stops).
  std::chrono::milliseconds delay{0};
  /// Sends `body` over and over without end, until the client goes away or the server stops, under a
  /// Content-Length of this many bytes; 0 announces none (the body would end with the connection).
  std::optional<std::uint64_t> endless_length{};
  /// Sends the body one byte at a time with this pause before each, over and over without end (as
  /// `endless_length` announces it, none when that is unset), until the client goes away or the server stops:
  /// an answer always just fast enough never to count as stalled.
  std::optional<std::chrono::milliseconds> trickle{};

  static ScriptedAnswer text(std::string body, int status = 200) { return {status, std::move(body), "text/plain", {}}; }
  static ScriptedAnswer json(std::string body, int status = 200) {
    return {status, std::move(body), "application/json", {}};
  }
  static ScriptedAnswer redirect(int status, std::string location) {
    return {status, "", "text/plain", {{"Location", std::move(location)}}};
  }
};

class LoopbackServer {
public:
  using Script = std::function<ScriptedAnswer(const RecordedRequest&)>;

  /// Plain HTTP.
  LoopbackServer();
  /// HTTPS with this certificate.
  explicit LoopbackServer(const TlsIdentity& identity);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int port() const { return port_; }
  /// "http://127.0.0.1:<port>" (https for a TLS server), no trailing slash.
  std::string base_url() const;
  /// base_url() followed by `path_and_query`.
  std::string url(std::string_view path_and_query) const;

  /// Answers requests of this method and exact path (the query is not compared) with `script`, replacing an
  /// earlier script. Unscripted requests get 404.
  void answer(const std::string& method, const std::string& path, Script script);
  void answer(const std::string& method, const std::string& path, ScriptedAnswer fixed);

  /// Every request received so far, in arrival order.
  std::vector<RecordedRequest> requests() const;
  /// Waits until at least `count` requests have arrived; false when the time ran out first.
  bool wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const;

private:
  void start();
  void handle(const httplib::Request& request, httplib::Response& response);

  std::unique_ptr<httplib::Server> server_;
  bool tls_ = false;
  int port_ = 0;
  std::thread thread_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool stopping_ = false;
  std::map<std::pair<std::string, std::string>, Script> scripts_;
  std::vector<RecordedRequest> requests_;
};

/// A bare TCP peer on 127.0.0.1 for answers no HTTP server would send: it takes one connection at a time,
/// reads the request's head, sends `head` and then `filler` over and over until the client goes away or
/// the peer is destroyed (a header line without end, say).
class EndlessAnswerPeer {
public:
  EndlessAnswerPeer(std::string head, std::string filler);
  ~EndlessAnswerPeer();
  EndlessAnswerPeer(const EndlessAnswerPeer&) = delete;
  EndlessAnswerPeer& operator=(const EndlessAnswerPeer&) = delete;

  /// "http://127.0.0.1:<port>" followed by `path`.
  std::string url(std::string_view path) const;

private:
  void serve();
  void answer(int connection);

  std::string head_;
  std::string filler_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

/// A loopback port where nothing listens (bound once, then closed): connecting to it is refused.
int refused_port();

} // namespace fakes
