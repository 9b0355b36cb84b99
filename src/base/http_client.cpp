#include "base/http_client.h"

#include "base/json_text.h"
#include "base/path_text.h"
#include "base/text.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace base {

static_assert(MAX_HEADER_LINE_BYTES == CURL_MAX_HTTP_HEADER);

namespace {

// Every handle speaks these, for the first request and for every redirect: a link to file: or any other
// scheme must never make the agent read local files or talk to other services.
constexpr const char* ALLOWED_PROTOCOLS = "http,https";
constexpr long MAX_REDIRECTS = 30;

struct SlistFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistFree>;

struct UrlFree {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

struct CurlFree {
  void operator()(char* text) const { curl_free(text); }
};

HttpTransportError::Kind kind_of(CURLcode code) {
  using Kind = HttpTransportError::Kind;
  switch (code) {
  case CURLE_URL_MALFORMAT:
    return Kind::Url;
  case CURLE_UNSUPPORTED_PROTOCOL:
    return Kind::Protocol;
  case CURLE_COULDNT_RESOLVE_PROXY:
  case CURLE_COULDNT_RESOLVE_HOST:
  case CURLE_COULDNT_CONNECT:
  case CURLE_WEIRD_SERVER_REPLY:
  case CURLE_PARTIAL_FILE:
  case CURLE_GOT_NOTHING:
  case CURLE_SEND_ERROR:
  case CURLE_RECV_ERROR:
  case CURLE_HTTP2:
  case CURLE_HTTP2_STREAM:
    return Kind::Connection;
  case CURLE_OPERATION_TIMEDOUT:
    return Kind::Timeout;
  case CURLE_SSL_CONNECT_ERROR:
  case CURLE_PEER_FAILED_VERIFICATION:
  case CURLE_SSL_CERTPROBLEM:
  case CURLE_SSL_CIPHER:
  case CURLE_SSL_CACERT_BADFILE:
  case CURLE_SSL_ISSUER_ERROR:
  case CURLE_SSL_CRL_BADFILE:
  case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
  case CURLE_SSL_INVALIDCERTSTATUS:
  case CURLE_USE_SSL_FAILED:
    return Kind::Certificate;
  case CURLE_TOO_MANY_REDIRECTS:
    return Kind::TooManyRedirects;
  default:
    return Kind::Other;
  }
}

// What one exchange collects through libcurl's callbacks. Every answer starts with its status line; an
// answer that another one follows was a redirect that libcurl followed.
struct Exchange {
  CURL* curl = nullptr;
  HttpResponse response;
  std::size_t max_body_bytes = 0;
  BodyBeyondBound beyond_bound = BodyBeyondBound::Fail;
  bool too_large = false;
  bool cut = false; // the transfer was ended at the bound on purpose (BodyBeyondBound::Cut)
  bool have_answer = false;
  bool headers_done = false; // the blank line after the headers of the answer now arriving has come
  bool interim = false;      // inside a 1xx answer, whose headers belong to no one
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  HttpResponse& response = exchange->response;
  const std::size_t length = size * count;
  const std::size_t room = exchange->max_body_bytes - response.body.size();
  const std::size_t kept = std::min(length, room);
  if (length > room) {
    if (exchange->beyond_bound == BodyBeyondBound::Fail) {
      exchange->too_large = true;
      return 0; // libcurl ends the transfer with a write error
    }
    response.body_cut = true;
  }
  try {
    response.body.append(data, kept);
  } catch (...) {
    return 0; // libcurl ends the transfer with a write error
  }
  if (length > room && exchange->beyond_bound == BodyBeyondBound::Cut) {
    response.body_bytes_received += kept;
    exchange->cut = true;
    return 0; // libcurl ends the transfer with a write error, which perform() reads as the end
  }
  response.body_bytes_received += length;
  return length;
}

void start_answer(Exchange& exchange, std::string_view status_line) {
  exchange.headers_done = false;
  // "HTTP/1.1 302 Found", "HTTP/2 200"
  std::size_t space = status_line.find(' ');
  std::string_view rest = space == std::string_view::npos ? std::string_view() : status_line.substr(space + 1);
  int status = 0;
  std::size_t digits = 0;
  while (digits < rest.size() && digits < 3 && rest[digits] >= '0' && rest[digits] <= '9') {
    status = status * 10 + (rest[digits] - '0');
    ++digits;
  }
  if (status >= 100 && status < 200) {
    exchange.interim = true;
    return;
  }
  exchange.interim = false;
  HttpResponse& response = exchange.response;
  if (exchange.have_answer) {
    response.redirects.push_back({response.url, response.status});
  }
  exchange.have_answer = true;
  response.status = status;
  response.reason = trim(rest.substr(digits));
  response.headers.clear();
  response.body.clear();
  response.body_bytes_received = 0;
  response.body_cut = false;
  // While an answer's headers arrive, the effective URL is the one that answer came from.
  char* url = nullptr;
  curl_easy_getinfo(exchange.curl, CURLINFO_EFFECTIVE_URL, &url);
  response.url = url ? url : "";
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  std::string_view line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
    line.remove_suffix(1);
  }
  try {
    if (line.starts_with("HTTP/")) {
      start_answer(*exchange, line);
    } else if (line.empty()) {
      exchange->headers_done = true;
    } else if (exchange->have_answer && !exchange->interim) {
      HttpHeaders& headers = exchange->response.headers;
      if ((line.front() == ' ' || line.front() == '\t') && !headers.empty()) {
        headers.back().value += " " + trim(line); // an old-style folded continuation line
      } else if (std::size_t colon = line.find(':'); colon != std::string_view::npos) {
        headers.push_back({std::string(line.substr(0, colon)), trim(line.substr(colon + 1))});
      }
    }
  } catch (...) {
    return 0;
  }
  return size * count;
}

// Before every request of the exchange, the first and each redirect's: its answer's headers are still to come.
int on_request(void* user, char*, char*, int, int) {
  static_cast<Exchange*>(user)->headers_done = false;
  return CURL_PREREQFUNC_OK;
}

bool names_header(const HttpHeaders& headers, std::string_view name) {
  for (const HttpHeader& header : headers) {
    if (iequals_ascii(header.name, name)) {
      return true;
    }
  }
  return false;
}

bool has_line_break(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

void append_header(Slist& list, const std::string& line) {
  curl_slist* longer = curl_slist_append(list.get(), line.c_str());
  if (!longer) {
    throw std::bad_alloc();
  }
  (void)list.release();
  list.reset(longer);
}

bool starts_with_https(std::string_view url) {
  constexpr std::string_view kScheme = "https:";
  if (url.size() < kScheme.size()) return false;
  for (std::size_t i = 0; i < kScheme.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(url[i])) != kScheme[i]) return false;
  }
  return true;
}

} // namespace

std::optional<std::string_view> url_scheme(std::string_view url) {
  if (url.empty() || !std::isalpha(static_cast<unsigned char>(url.front()))) return std::nullopt;
  for (std::size_t i = 1; i < url.size(); ++i) {
    const char c = url[i];
    if (c == ':') return url.substr(0, i);
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  return std::nullopt;
}

std::chrono::milliseconds exchange_deadline(const HttpRequestOptions& options) {
  return options.total_timeout.value_or(options.timeout * DEFAULT_DEADLINE_FACTOR);
}

// --- HttpResponse ---

std::string HttpResponse::text() const { return base::utf8_with_replacement(body); }

nlohmann::ordered_json HttpResponse::json() const {
  try {
    return parse_json_text(body);
  } catch (const JsonTextError& e) {
    throw HttpJsonError("The answer from " + url + " is no valid JSON: " + e.what());
  }
}

std::optional<std::string> HttpResponse::header(std::string_view name) const {
  for (const HttpHeader& h : headers) {
    if (iequals_ascii(h.name, name)) {
      return h.value;
    }
  }
  return std::nullopt;
}

std::string HttpResponse::status_error_text() const {
  std::string message = "HTTP " + std::to_string(status) + (status < 500 ? " Client Error" : " Server Error");
  if (!reason.empty()) {
    message += ": " + reason;
  }
  return message + " for url: " + url;
}

void HttpResponse::raise_for_status() const {
  if (status < 400 || status > 599) {
    return;
  }
  throw HttpStatusError(status, status_error_text());
}

// --- HttpClient ---

struct HttpClient::Handle {
  CURL* curl = nullptr;
  char error[CURL_ERROR_SIZE] = {};

  Handle() : curl(curl_easy_init()) {
    if (!curl) {
      throw std::runtime_error("libcurl could not create a handle");
    }
  }
  ~Handle() { curl_easy_cleanup(curl); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
};

// The options every request of a client shares are set once; perform() sets all the others for each request.
// (curl_easy_reset between requests would be simpler, but in libcurl 7.88 it leaks the cookie-file list.)
HttpClient::HttpClient(HttpClientSettings settings) : settings_(std::move(settings)) {
  http_global_init();
  handle_ = std::make_unique<Handle>();
  CURL* curl = handle_->curl;
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, handle_->error);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, ALLOWED_PROTOCOLS);
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, ALLOWED_PROTOCOLS);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, MAX_REDIRECTS);
  // A POST answered with 301, 302 or 303 goes on as a GET; 307 and 308 repeat the POST with its body.
  curl_easy_setopt(curl, CURLOPT_POSTREDIR, 0L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  if (settings_.keep_cookies) {
    curl_easy_setopt(curl, CURLOPT_COOKIEFILE, ""); // the in-memory cookie store; nothing is read from disk
  }
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (settings_.ca_bundle) {
    curl_easy_setopt(curl, CURLOPT_CAINFO, path_to_utf8(*settings_.ca_bundle).c_str());
    curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr); // the bundle alone decides, not the system's folder
  }
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, on_request);
}

HttpClient::~HttpClient() = default;
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;

HttpResponse HttpClient::get(const std::string& url, const HttpRequestOptions& options) {
  return perform(url, nullptr, {}, options);
}

HttpResponse HttpClient::post_json(const std::string& url, const nlohmann::ordered_json& body,
                                   const HttpRequestOptions& options) {
  std::string text = body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  std::string_view view = text;
  return perform(url, &view, "application/json", options);
}

HttpResponse HttpClient::post_json_text(const std::string& url, std::string_view json_text,
                                        const HttpRequestOptions& options) {
  return perform(url, &json_text, "application/json", options);
}

HttpResponse HttpClient::post_bytes(const std::string& url, std::string_view bytes, const HttpRequestOptions& options) {
  return perform(url, &bytes, {}, options);
}

HttpResponse HttpClient::perform(const std::string& url, const std::string_view* body, std::string_view content_type,
                                 const HttpRequestOptions& options) {
  if (!url_scheme(url)) {
    // libcurl would guess "http://" for "127.0.0.1:8000/x"; a setting without its scheme is a mistake to show.
    throw HttpTransportError(HttpTransportError::Kind::Url,
                             url.empty() ? "No URL given" : "URL without a scheme (http:// or https://)");
  }
  Slist headers;
  for (const HttpHeader& header : options.headers) {
    if (header.name.empty() || has_line_break(header.name) || has_line_break(header.value) ||
        header.name.find(':') != std::string::npos) {
      throw std::invalid_argument("HTTP header refused: bad name or line break in \"" + header.name + "\"");
    }
    // libcurl removes a header given as "Name:"; "Name;" sends it with an empty value.
    append_header(headers, header.value.empty() ? header.name + ";" : header.name + ": " + header.value);
  }
  if (body) {
    if (!names_header(options.headers, "Content-Type")) {
      // Without a type of ours libcurl would claim a form ("application/x-www-form-urlencoded").
      append_header(headers,
                    content_type.empty() ? std::string("Content-Type:") : "Content-Type: " + std::string(content_type));
    }
    if (!names_header(options.headers, "Expect")) {
      // libcurl would announce larger bodies with "Expect: 100-continue" and wait for the server.
      append_header(headers, "Expect:");
    }
  }

  CURL* curl = handle_->curl;
  handle_->error[0] = '\0';
  Exchange exchange;
  exchange.curl = curl;

  const long wait_seconds = std::max<long>(1, static_cast<long>((options.timeout.count() + 999) / 1000));
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, options.follow_redirects ? 1L : 0L);
  bool https_only = options.https_redirects_only && starts_with_https(url);
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, https_only ? "https" : ALLOWED_PROTOCOLS);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.timeout.count()));
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, wait_seconds);
  // The deadline of the whole exchange: the wait bound alone never ends an answer that trickles in.
  const long long deadline_ms = std::clamp<long long>(exchange_deadline(options).count(), 1, LONG_MAX);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(deadline_ms));
  // With Fail, an announced length beyond the bound ends the exchange at the headers; a body of unknown
  // length is counted as it arrives (on_body), as is every body that may run beyond the bound.
  exchange.max_body_bytes = options.max_body_bytes;
  exchange.beyond_bound = options.beyond_bound;
  const bool fail_beyond = options.beyond_bound == BodyBeyondBound::Fail;
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE,
                   fail_beyond ? static_cast<curl_off_t>(std::min<std::uint64_t>(options.max_body_bytes, INT64_MAX))
                               : curl_off_t{0}); // 0: no bound
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &exchange);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &exchange);
  curl_easy_setopt(curl, CURLOPT_PREREQDATA, &exchange);
  if (body) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    // Never a null pointer: libcurl would then read the body from standard input.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->empty() ? "" : body->data());
  } else {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  }
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());

  CURLcode code = curl_easy_perform(curl);
  // The header list goes with this call; the next request sets its own (and its own body and sinks).
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
  if (exchange.too_large || code == CURLE_FILESIZE_EXCEEDED) {
    throw HttpTransportError(HttpTransportError::Kind::TooLarge, "The answer's body is longer than " +
                                                                     std::to_string(options.max_body_bytes) +
                                                                     " bytes; the transfer was ended");
  }
  if (code == CURLE_OUT_OF_MEMORY && !exchange.headers_done) {
    // libcurl's own words for a header line beyond its buffer would be "Out of memory".
    throw HttpTransportError(HttpTransportError::Kind::TooLarge,
                             "A header line of the answer is longer than the header limit of " +
                                 std::to_string(MAX_HEADER_LINE_BYTES) + " bytes; the transfer was ended");
  }
  if (exchange.cut && code == CURLE_WRITE_ERROR) code = CURLE_OK;
  if (code != CURLE_OK) {
    std::string message = handle_->error[0] ? std::string(handle_->error) : std::string(curl_easy_strerror(code));
    throw HttpTransportError(kind_of(code), message);
  }

  HttpResponse response = std::move(exchange.response);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  response.status = static_cast<int>(status);
  char* effective_url = nullptr;
  curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective_url);
  if (effective_url) {
    response.url = effective_url;
  }
  return response;
}

// --- free functions ---

void http_global_init() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      throw std::runtime_error("libcurl could not be initialised");
    }
  });
}

std::filesystem::path ca_bundle_path(const std::filesystem::path& program_dir) {
  return program_dir / CA_BUNDLE_FILENAME;
}

std::string percent_encode_path_segment(std::string_view segment) {
  // Since libcurl 7.82 the handle argument is unused.
  std::unique_ptr<char, CurlFree> escaped(curl_easy_escape(nullptr, segment.data(), static_cast<int>(segment.size())));
  if (!escaped) {
    throw std::bad_alloc();
  }
  return escaped.get();
}

std::optional<std::string> resolve_url(std::string_view base, std::string_view reference) {
  std::unique_ptr<CURLU, UrlFree> url(curl_url());
  if (!url) {
    throw std::bad_alloc();
  }
  auto whole_url = [&]() -> std::optional<std::string> {
    char* text = nullptr;
    if (curl_url_get(url.get(), CURLUPART_URL, &text, 0) != CURLUE_OK) {
      return std::nullopt;
    }
    std::unique_ptr<char, CurlFree> owned(text);
    return std::string(text);
  };

  if (curl_url_set(url.get(), CURLUPART_URL, std::string(base).c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return std::nullopt;
  }
  if (url_scheme(reference)) {
    return std::string(reference);
  }
  if (reference.empty() || reference.front() == '#') {
    // The same document: libcurl would drop the query here, RFC 3986 keeps it.
    if (curl_url_set(url.get(), CURLUPART_FRAGMENT, nullptr, 0) != CURLUE_OK) {
      return std::nullopt;
    }
    std::optional<std::string> document = whole_url();
    return document ? std::optional<std::string>(*document + std::string(reference)) : std::nullopt;
  }
  if (curl_url_set(url.get(), CURLUPART_URL, std::string(reference).c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return std::nullopt;
  }
  return whole_url();
}

bool is_web_address_with_host(std::string_view url) {
  const std::string lower = to_lower_ascii(url);
  std::size_t authority_start = 0;
  if (lower.rfind("http://", 0) == 0) {
    authority_start = 7;
  } else if (lower.rfind("https://", 0) == 0) {
    authority_start = 8;
  } else {
    return false;
  }
  std::string_view authority = url.substr(authority_start);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host;
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close != std::string_view::npos) host = authority.substr(1, close - 1);
  } else {
    host = authority.substr(0, authority.find(':'));
  }
  return !host.empty();
}

} // namespace base
