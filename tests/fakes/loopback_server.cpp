#include "fakes/loopback_server.h"

#include <httplib.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <strings.h>

namespace fakes {

namespace {

bool iequals(std::string_view a, std::string_view b) {
  // The sizes are compared first because strncasecmp is bounded by a's length alone: "Cookie"
  // would otherwise match "Cookie2", and a shorter b would be read past its end.
  return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string trim_blanks(std::string_view text) {
  std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) {
    return {};
  }
  std::size_t last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

// Splits at each ';' and then at the first '=' of a pair: "a=1; b=x=y; c" gives a -> "1" and b ->
// "x=y", while c, having no '=', is dropped. A repeated name keeps its last value.
std::map<std::string, std::string> parse_cookies(std::string_view header) {
  std::map<std::string, std::string> cookies;
  while (!header.empty()) {
    std::size_t end = header.find(';');
    std::string_view pair = header.substr(0, end);
    if (std::size_t equals = pair.find('='); equals != std::string_view::npos) {
      cookies[trim_blanks(pair.substr(0, equals))] = trim_blanks(pair.substr(equals + 1));
    }
    if (end == std::string_view::npos) {
      break;
    }
    header.remove_prefix(end + 1);
  }
  return cookies;
}

// The server keeps its own references to the certificate and key.
bool use_identity(SSL_CTX& context, const TlsIdentity& identity) {
  // The memory BIO reads the PEM text in place without copying it, so the identity must stay alive
  // while it is parsed.
  BIO* cert_in = BIO_new_mem_buf(identity.certificate_pem.data(), static_cast<int>(identity.certificate_pem.size()));
  X509* certificate = cert_in ? PEM_read_bio_X509(cert_in, nullptr, nullptr, nullptr) : nullptr;
  BIO_free(cert_in);
  BIO* key_in = BIO_new_mem_buf(identity.private_key_pem.data(), static_cast<int>(identity.private_key_pem.size()));
  EVP_PKEY* key = key_in ? PEM_read_bio_PrivateKey(key_in, nullptr, nullptr, nullptr) : nullptr;
  BIO_free(key_in);
  // The certificate goes in first, so that OpenSSL can refuse a key that does not belong to it.
  bool ok = certificate && key && SSL_CTX_use_certificate(&context, certificate) == 1 &&
            SSL_CTX_use_PrivateKey(&context, key) == 1;
  X509_free(certificate);
  EVP_PKEY_free(key);
  return ok;
}

} // namespace

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (iequals(key, name)) {
      return value;
    }
  }
  return std::nullopt;
}

LoopbackServer::LoopbackServer() : server_(std::make_unique<httplib::Server>()) { start(); }

LoopbackServer::LoopbackServer(const TlsIdentity& identity)
    : server_(std::make_unique<httplib::SSLServer>(
          [&identity](SSL_CTX& context) { return use_identity(context, identity); })),
      tls_(true) {
  // A false from use_identity surfaces here as an invalid server. Throwing before start() matters:
  // the destructor does not run for a constructor that throws, so no thread may be running yet.
  if (!server_->is_valid()) {
    throw std::runtime_error("the loopback HTTPS server could not take its certificate");
  }
  start();
}

void LoopbackServer::start() {
  // A client that keeps its connection open holds a worker of the server; a short keep-alive lets the
  // server stop soon after its last client has gone.
  server_->set_keep_alive_timeout(1);
  httplib::Server::Handler handler = [this](const httplib::Request& request, httplib::Response& response) {
    handle(request, response);
  };
  server_->Get(".*", handler);
  server_->Post(".*", handler);
  server_->Put(".*", handler);
  server_->Patch(".*", handler);
  server_->Delete(".*", handler);
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) {
    throw std::runtime_error("the loopback server could not bind a port");
  }
  // The socket already listens: connections made before the loop runs wait in its backlog.
  thread_ = std::thread([this] { server_->listen_after_bind(); });
}

LoopbackServer::~LoopbackServer() {
  {
    // Setting the flag under the mutex keeps a delayed handler from missing the wake-up between
    // testing the flag and going to sleep. Delays and endless bodies must end before the join
    // below can finish.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  // A stop that comes before the accept loop runs is lost, and the loop would then wait for ever: wait
  // until it runs (bounded, in case it never starts).
  for (int i = 0; i < 5000 && !server_->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  server_->stop();
  thread_.join();
}

std::string LoopbackServer::base_url() const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

std::string LoopbackServer::url(std::string_view path_and_query) const {
  return base_url() + std::string(path_and_query);
}

void LoopbackServer::answer(const std::string& method, const std::string& path, Script script) {
  std::lock_guard lock(mutex_);
  scripts_[{method, path}] = std::move(script);
}

void LoopbackServer::answer(const std::string& method, const std::string& path, ScriptedAnswer fixed) {
  answer(method, path, [fixed](const RecordedRequest&) { return fixed; });
}

std::vector<RecordedRequest> LoopbackServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

bool LoopbackServer::wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // The count covers all requests since the start, as the list is never cleared: after three
  // requests, waiting for one more means passing 4.
  return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

void LoopbackServer::handle(const httplib::Request& request, httplib::Response& response) {
  RecordedRequest recorded;
  recorded.method = request.method;
  recorded.target = request.target;
  recorded.path = request.path;
  for (const auto& [name, value] : request.headers) {
    recorded.headers.emplace_back(name, value);
  }
  if (auto cookie = recorded.header("Cookie")) {
    recorded.cookies = parse_cookies(*cookie);
  }
  recorded.body = request.body;
  recorded.client_port = request.remote_port;

  Script script;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(recorded);
    if (auto found = scripts_.find({request.method, request.path}); found != scripts_.end()) {
      script = found->second;
    }
  }
  changed_.notify_all();

  ScriptedAnswer answer = script ? script(recorded) : ScriptedAnswer::text("no script for this request", 404);
  if (answer.delay.count() > 0) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, answer.delay, [&] { return stopping_; });
  }
  response.status = answer.status;
  for (const auto& [name, value] : answer.headers) {
    response.headers.emplace(name, value);
  }
  if (!answer.endless_length && !answer.trickle) {
    response.set_content(answer.body, answer.content_type.c_str());
    return;
  }
  httplib::ContentProviderWithoutLength endless = [this, piece = answer.body](size_t, httplib::DataSink& sink) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return false;
    }
    return sink.write(piece.data(), piece.size());
  };
  if (answer.trickle) {
    endless = [this, piece = answer.body.empty() ? std::string(" ") : answer.body, pause = *answer.trickle](
                  size_t offset, httplib::DataSink& sink) {
      {
        std::unique_lock lock(mutex_);
        if (changed_.wait_for(lock, pause, [&] { return stopping_; })) return false;
      }
      return sink.write(&piece[offset % piece.size()], 1);
    };
  }
  if (answer.endless_length.value_or(0) == 0) {
    response.set_content_provider(answer.content_type, endless);
  } else {
    response.set_content_provider(
        static_cast<size_t>(*answer.endless_length), answer.content_type,
        [endless](size_t offset, size_t, httplib::DataSink& sink) { return endless(offset, sink); });
  }
}

EndlessAnswerPeer::EndlessAnswerPeer(std::string head, std::string filler)
    : head_(std::move(head)), filler_(std::move(filler)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 8) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (listener_ >= 0) ::close(listener_);
    throw std::runtime_error("the endless-answer peer could not listen");
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

EndlessAnswerPeer::~EndlessAnswerPeer() {
  stopping_ = true;
  thread_.join();
  ::close(listener_);
}

std::string EndlessAnswerPeer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void EndlessAnswerPeer::serve() {
  while (!stopping_) {
    pollfd waiting{listener_, POLLIN, 0};
    if (::poll(&waiting, 1, 50) <= 0) continue;
    const int connection = ::accept(listener_, nullptr, nullptr);
    if (connection < 0) continue;
    answer(connection);
    ::close(connection);
  }
}

void EndlessAnswerPeer::answer(int connection) {
  // The request's head, up to its blank line (a bounded read: nothing here sends more).
  std::string request;
  char buffer[4096];
  while (!stopping_ && request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
    pollfd readable{connection, POLLIN, 0};
    if (::poll(&readable, 1, 50) <= 0) continue;
    const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
    if (got <= 0) return;
    request.append(buffer, static_cast<std::size_t>(got));
  }
  auto send_all = [&](const std::string& bytes) {
    for (std::size_t sent = 0; sent < bytes.size();) {
      if (stopping_) return false;
      pollfd writable{connection, POLLOUT, 0};
      if (::poll(&writable, 1, 50) <= 0) continue;
      const ssize_t put = ::send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (put <= 0) return false;
      sent += static_cast<std::size_t>(put);
    }
    return true;
  };
  if (!send_all(head_)) return;
  while (send_all(filler_)) {
  }
}

int refused_port() {
  int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  if (socket < 0) {
    throw std::runtime_error("no socket for a refused port");
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // Port 0 in the zeroed address lets the kernel choose a free port, which getsockname then reads
  // back. Without a listen call, the socket never accepts connections.
  bool ok = ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  ::close(socket);
  if (!ok) {
    throw std::runtime_error("could not bind a port to refuse");
  }
  return ntohs(address.sin_port);
}

} // namespace fakes
