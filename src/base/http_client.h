// HTTP and HTTPS over libcurl: GET and POST (JSON or raw bytes), a time-out per request and a deadline on
// the whole exchange, server certificates checked against one CA bundle, redirects followed with the chain recorded,
// and, where a client asks for them, cookies kept between its requests.
//
// Thread rule: one HttpClient is used by one thread at a time; separate clients may run on any threads at
// once. The free functions are safe from any thread.
//
// Nothing here logs: request bodies carry PINs and keys, header values carry cookies.
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace base {

/// Every way an exchange can fail before an answer is in: the one error type callers catch for "no answer".
/// what() says what failed, in libcurl's words ("Failed to connect to 127.0.0.1 port 8000 after 0 ms:
/// Couldn't connect to server").
class HttpTransportError : public std::runtime_error {
public:
  /// A coarse reading of the failure, for tests and for callers that word their own line.
  enum class Kind {
    Url,              ///< empty or malformed URL
    Protocol,         ///< a scheme other than http and https, also as a redirect target
    Connection,       ///< name resolution, connection refused or reset, an answer broken off
    Timeout,          ///< connecting, or waiting for data, took longer than the time-out
    Certificate,      ///< the TLS handshake or the server's certificate was refused
    TooManyRedirects, ///< more redirects than the client follows
    TooLarge,         ///< the answer's body, as announced or as received, is longer than max_body_bytes, or
                      ///< one of its header lines is longer than MAX_HEADER_LINE_BYTES
    Other,
  };
  HttpTransportError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  Kind kind() const { return kind_; }

private:
  Kind kind_;
};

/// An answer whose body is no JSON text, when parsed JSON was asked for.
class HttpJsonError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

/// An answer with a status from 400 to 599, for callers that treat it as a failure
/// (HttpResponse::raise_for_status). The text names the status and the URL.
class HttpStatusError : public std::runtime_error {
public:
  HttpStatusError(int status, const std::string& message) : std::runtime_error(message), status_(status) {}
  int status() const { return status_; }

private:
  int status_;
};

struct HttpHeader {
  std::string name;
  std::string value;
};
using HttpHeaders = std::vector<HttpHeader>;

/// The body bytes a request reads into memory unless its caller chooses fewer.
inline constexpr std::size_t DEFAULT_MAX_BODY_BYTES = 4 * 1024 * 1024;
/// The longest header line of an answer that the client takes (libcurl's own bound); a longer one ends the
/// exchange with a transport error of kind TooLarge that names this limit.
inline constexpr std::size_t MAX_HEADER_LINE_BYTES = 100 * 1024;
/// The deadline of a whole exchange that names none: this many times its `timeout`. Enough for a connection
/// that takes almost the whole time-out and an answer that begins almost a time-out later, since the short
/// answers these exchanges read then arrive at line speed; a peer that trickles its answer, a byte now and
/// then and so never slow enough for the wait bound, is cut there.
inline constexpr int DEFAULT_DEADLINE_FACTOR = 2;

/// What becomes of an answer's body bytes beyond `max_body_bytes`.
enum class BodyBeyondBound {
  /// The transfer ends with a transport error of kind TooLarge.
  Fail,
  /// They are read to the end of the answer, counted and dropped: the call returns once the whole answer is
  /// in, with the first `max_body_bytes` kept.
  Drop,
  /// The transfer ends at the bound, and the answer is returned with the bytes kept so far.
  Cut,
};

struct HttpRequestOptions {
  /// Bounds connecting, and then every wait for data, in the way of "requests" time-outs: a slow but
  /// steady answer may take longer, up to the deadline below. Waits for data are checked in whole seconds
  /// (rounded up), connecting to the millisecond.
  std::chrono::milliseconds timeout{std::chrono::seconds(30)};
  /// Bounds the whole exchange, connecting, sending and every redirect included, to the millisecond;
  /// none: DEFAULT_DEADLINE_FACTOR times `timeout`. Every exchange has this deadline.
  std::optional<std::chrono::milliseconds> total_timeout;
  /// Sent in this order with every request of the exchange. An empty value is sent as an empty header.
  /// A name or value holding a line break is refused (std::invalid_argument).
  HttpHeaders headers;
  /// Follow redirects (at most 30; http and https targets only). When false, a redirect answer is
  /// returned as it came, with its Location header.
  bool follow_redirects = true;
  /// For an https URL, follow redirects to https targets only: a redirect to plain http is a transport
  /// error of kind Protocol, so a body meant for TLS (an API key) never travels in clear.
  bool https_redirects_only = false;
  /// The most body bytes kept, counted after any content encoding is undone. With `beyond_bound` Fail an
  /// answer that announces a longer body, or sends one, ends the transfer with a transport error of kind
  /// TooLarge.
  std::size_t max_body_bytes = DEFAULT_MAX_BODY_BYTES;
  BodyBeyondBound beyond_bound = BodyBeyondBound::Fail;
};

/// The deadline of the whole exchange that `options` ask for: `total_timeout`, else DEFAULT_DEADLINE_FACTOR
/// times `timeout`.
std::chrono::milliseconds exchange_deadline(const HttpRequestOptions& options);

/// One redirect answer that was followed on the way to the final answer.
struct HttpRedirect {
  std::string url; ///< the URL that gave this answer
  int status = 0;  ///< 301, 302, 303, 307 or 308
};

struct HttpResponse {
  int status = 0;
  /// The reason phrase of the status line; empty over HTTP/2.
  std::string reason;
  /// The URL of the final answer, after the redirects.
  std::string url;
  /// The redirects followed, in order; empty when the first answer was final.
  std::vector<HttpRedirect> redirects;
  /// The headers of the final answer, in the order received.
  HttpHeaders headers;
  /// The body bytes, with any content encoding already undone; at most `max_body_bytes` of them.
  std::string body;
  /// How many body bytes arrived, decoded, those beyond `max_body_bytes` included (BodyBeyondBound Drop);
  /// with Cut, those read before the transfer ended.
  std::uint64_t body_bytes_received = 0;
  /// The answer's body is longer than `body` holds: bytes beyond `max_body_bytes` were dropped or never read.
  bool body_cut = false;

  /// The body as UTF-8 text; invalid byte sequences become U+FFFD.
  std::string text() const;
  /// The body parsed as JSON by parse_json_text (base/json_text.h), so with its nesting limit; member order
  /// kept, a UTF-8 byte-order mark skipped. Throws HttpJsonError.
  nlohmann::ordered_json json() const;
  /// The first header of this name (matched without regard to case); none when absent.
  std::optional<std::string> header(std::string_view name) const;
  /// The text of an error answer: "HTTP 404 Client Error: Not Found for url: https://…" ("Server Error"
  /// from 500 on; without ": " and the reason when there is none).
  std::string status_error_text() const;
  /// Throws HttpStatusError with status_error_text() when the status is from 400 to 599.
  void raise_for_status() const;
};

struct HttpClientSettings {
  /// The PEM bundle that server certificates are checked against, and the only one: the system's store is
  /// not consulted. The agent passes ca_bundle_path(program folder). None: libcurl's built-in store (for
  /// peers that speak plain HTTP only). A missing file fails every HTTPS request with a Certificate error.
  std::optional<std::filesystem::path> ca_bundle;
  /// Keep the cookies that answers set and send them with the later requests of this client; off, no
  /// cookie is ever sent. A fresh client starts without cookies either way.
  bool keep_cookies = false;
};

/// One libcurl handle, reused for every request: its open connections (and, with `keep_cookies`, its
/// cookies) carry over from one request to the next. Every request is sent with the options given to that call only.
class HttpClient {
public:
  explicit HttpClient(HttpClientSettings settings = {});
  ~HttpClient();
  HttpClient(HttpClient&&) noexcept;
  HttpClient& operator=(HttpClient&&) noexcept;
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  /// Each of these returns the final answer whatever its status, and throws HttpTransportError when there
  /// is none.
  HttpResponse get(const std::string& url, const HttpRequestOptions& options = {});
  /// POSTs `body` in its compact JSON form (invalid UTF-8 in its strings becomes U+FFFD) with the header
  /// "Content-Type: application/json".
  HttpResponse post_json(const std::string& url, const nlohmann::ordered_json& body,
                         const HttpRequestOptions& options = {});
  /// POSTs a JSON text that the caller has written, as it is, with "Content-Type: application/json".
  HttpResponse post_json_text(const std::string& url, std::string_view json_text,
                              const HttpRequestOptions& options = {});
  /// POSTs raw bytes, with no content type unless `options.headers` names one.
  HttpResponse post_bytes(const std::string& url, std::string_view bytes, const HttpRequestOptions& options = {});

private:
  struct Handle;
  HttpResponse perform(const std::string& url, const std::string_view* body, std::string_view content_type,
                       const HttpRequestOptions& options);

  HttpClientSettings settings_;
  std::unique_ptr<Handle> handle_;
};

/// Initialises libcurl once for the process. The start-up calls it before any thread exists; HttpClient
/// calls it too, so a later call is harmless.
void http_global_init();

/// The file name of the CA bundle installed beside the executable (and copied there in the build folder).
inline constexpr std::string_view CA_BUNDLE_FILENAME = "cacert.pem";
/// The CA bundle of an installation whose executable lives in `program_dir`.
std::filesystem::path ca_bundle_path(const std::filesystem::path& program_dir);

/// Percent-encodes `segment` as one URL path segment: ASCII letters, digits and "-._~" stay, every other
/// byte becomes "%XX" (upper-case hexadecimal), "/" included.
std::string percent_encode_path_segment(std::string_view segment);

/// Resolves `reference` against the absolute URL `base` by the rules of RFC 3986: a reference with a scheme
/// of its own is returned unchanged, "/x" keeps the scheme and host of `base`, "x" replaces its last path
/// segment, "../x" climbs. None when `base` is no absolute URL or the reference cannot be parsed.
std::optional<std::string> resolve_url(std::string_view base, std::string_view reference);

/// The scheme `url` begins with, as written: a letter, then letters, digits, "+", "-" or ".", up to the first
/// ":" (RFC 3986). None when it begins with no scheme.
std::optional<std::string_view> url_scheme(std::string_view url);

/// True for an address whose scheme is http or https (without regard to capitals) and whose authority
/// names a host (after any "user@", without the port; an IPv6 host in brackets). Says nothing about other
/// characters: callers that hand the address on check those by their own rule.
bool is_web_address_with_host(std::string_view url);

} // namespace base
