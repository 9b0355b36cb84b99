#include "base/http_client.h"
#include "base/text.h"

#include "fakes/loopback_server.h"
#include "fakes/temp_folder.h"
#include "fakes/tls_identity.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using base::HttpClient;
using base::HttpRequestOptions;
using base::HttpTransportError;
using fakes::LoopbackServer;
using fakes::ScriptedAnswer;
using Kind = base::HttpTransportError::Kind;

namespace {

// Servers are declared before the clients that talk to them, so a client closes its connections first.
HttpRequestOptions quick() {
  // Bounds a hung exchange to seconds. Each call returns its own object, so a test can change
  // single fields and leave other calls alone.
  HttpRequestOptions options;
  options.timeout = 2s;
  return options;
}

// Runs the exchange and returns the kind of its transport error. If nothing is thrown, the failure
// is recorded and Other is returned, which also fails the caller's comparison, since no caller
// expects Other. An exception of another type passes through and fails the test in gtest.
Kind transport_failure(const std::function<void()>& exchange) {
  try {
    exchange();
  } catch (const HttpTransportError& e) {
    EXPECT_STRNE(e.what(), "");
    return e.kind();
  }
  ADD_FAILURE() << "no transport error";
  return Kind::Other;
}

// Builds a binary pattern in which lost, doubled or shifted pieces show up. Seven is odd, so i * 7
// takes each of the 256 byte values once within 256 steps; a size below 256 therefore holds only
// some of them.
std::string every_byte_value(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    // The i / 256 term moves each block of 256 on by one: index 0 gives 0, while index 256 gives
    // 1792 + 1 = 1793, which is 1 after the mask. Without it all blocks would be equal and a
    // missing one could hide. The pattern repeats only after 65536 bytes.
    bytes[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
  }
  return bytes;
}

TEST(HttpClient, SendsOwnHeadersAndJsonBodiesAndReadsTheAnswer) {
  LoopbackServer server;
  // The script is keyed by the path alone; the request below adds ?x=1 and still gets this answer,
  // while the recorded target keeps the query.
  server.answer("GET", "/manifest.json",
                ScriptedAnswer{200, R"({"z":1,"a":[true,null]})", "application/json", {{"X-Answer", "yes"}}});
  server.answer("POST", "/api/admin/login", ScriptedAnswer::text("ok"));
  HttpClient client;

  HttpRequestOptions options = quick();
  options.headers = {{"Accept", "application/json"}, {"Cache-Control", "no-cache"}};
  base::HttpResponse answer = client.get(server.url("/manifest.json?x=1"), options);
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.reason, "OK");
  EXPECT_EQ(answer.url, server.url("/manifest.json?x=1"));
  EXPECT_TRUE(answer.redirects.empty());
  // Header names compare without regard to case: the server sent X-Answer.
  EXPECT_EQ(answer.header("x-answer"), "yes");
  EXPECT_EQ(answer.header("Content-Type"), "application/json");
  // An absent header is nullopt, which keeps it distinct from a header that is present with an
  // empty value.
  EXPECT_EQ(answer.header("X-Missing"), std::nullopt);
  EXPECT_EQ(answer.json().dump(), R"({"z":1,"a":[true,null]})"); // member order kept

  client.post_json(server.url("/api/admin/login"), {{"pin", "1234"}, {"mode", "ä"}, {"n", 1}}, quick());
  // Text that is already JSON goes out byte for byte. Parsing and dumping it again would drop the
  // space after the colon, which the body check below would notice.
  client.post_json_text(server.url("/api/admin/login"), R"({"raw": "as written"})", quick());

  std::vector<fakes::RecordedRequest> seen = server.requests();
  // An ASSERT, because the indexing that follows would read past the end of the vector if a
  // request were missing.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].target, "/manifest.json?x=1");
  EXPECT_EQ(seen[0].header("Accept"), "application/json");
  EXPECT_EQ(seen[0].header("Cache-Control"), "no-cache");
  EXPECT_EQ(seen[0].body, "");

  EXPECT_EQ(seen[1].method, "POST");
  EXPECT_EQ(seen[1].body, "{\"pin\":\"1234\",\"mode\":\"\xC3\xA4\",\"n\":1}");
  EXPECT_EQ(seen[2].body, R"({"raw": "as written"})");
  for (const fakes::RecordedRequest& post : {seen[1], seen[2]}) {
    EXPECT_EQ(post.header("Content-Type"), "application/json");
    // With an Expect header the client would hold the body back until the server sends an interim
    // answer, which costs a wait when a server does not send one.
    EXPECT_EQ(post.header("Expect"), std::nullopt);
    // Counted by hand because header() yields a single value and would hide a second Content-Type,
    // for instance a library default sent beside the client's own.
    int content_types = 0;
    for (const auto& [name, value] : post.headers) {
      content_types += base::iequals_ascii(name, "Content-Type") ? 1 : 0;
    }
    EXPECT_EQ(content_types, 1);
  }
  // One handle, one connection: the requests went over the same socket.
  EXPECT_EQ(seen[0].client_port, seen[2].client_port);
}

TEST(HttpClient, RawBytesGoOutAndComeBackUnchanged) {
  LoopbackServer server;
  // The answer is computed from the request, so the payload crosses the connection twice. The
  // check of the recorded body further down tells which direction damaged it.
  server.answer("POST", "/upload", [](const fakes::RecordedRequest& request) {
    return ScriptedAnswer{200, request.body, "application/octet-stream", {}};
  });
  HttpClient client;
  const std::string payload = every_byte_value(1 << 20);

  base::HttpResponse answer = client.post_bytes(server.url("/upload"), payload, quick());
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body.size(), payload.size());
  // A plain boolean check: on a mismatch EXPECT_EQ would print both megabyte-sized binary strings.
  EXPECT_TRUE(answer.body == payload);

  HttpRequestOptions typed = quick();
  typed.headers = {{"Content-Type", "image/png"}};
  client.post_bytes(server.url("/upload"), "\x89PNG", typed);
  client.post_bytes(server.url("/upload"), std::string_view(), quick()); // an empty body is still a POST
  // After the POSTs the same client sends a plain GET: nothing of the earlier options stays.
  client.get(server.url("/upload"), quick());

  std::vector<fakes::RecordedRequest> seen = server.requests();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_TRUE(seen[0].body == payload);
  EXPECT_EQ(seen[0].header("Content-Type"), std::nullopt); // no form type claimed for raw bytes
  EXPECT_EQ(seen[0].header("Expect"), std::nullopt);       // a large body is sent without waiting
  EXPECT_EQ(seen[1].header("Content-Type"), "image/png");
  EXPECT_EQ(seen[2].method, "POST");
  // The explicit zero tells the server that the body is complete; a POST with no length at all
  // would leave that open.
  EXPECT_EQ(seen[2].header("Content-Length"), "0");
  // No GET is scripted for this path and its answer is not looked at. Only the recorded request
  // counts: a body, type or method left over from the POSTs would show here.
  EXPECT_EQ(seen[3].method, "GET");
  EXPECT_EQ(seen[3].body, "");
  EXPECT_EQ(seen[3].header("Content-Type"), std::nullopt);
}

TEST(HttpClient, RefusesHeadersThatWouldSplitTheRequest) {
  HttpClient client;
  // Each header would change its meaning on the wire. The first value would add a line X-B: 2, the
  // line feed would cut the second name in two, an empty name gives no valid header line, and X:Y
  // would be read as header X with the value "Y: 1".
  for (base::HttpHeader bad : {base::HttpHeader{"X-A", "1\r\nX-B: 2"}, base::HttpHeader{"X-A\n", "1"},
                               base::HttpHeader{"", "1"}, base::HttpHeader{"X:Y", "1"}}) {
    HttpRequestOptions options;
    options.headers = {bad};
    // No server is started, so the refusal has to come from looking at the header and not from an
    // exchange.
    EXPECT_THROW(client.get("http://127.0.0.1:1/", options), std::invalid_argument) << bad.name;
  }
}

TEST(HttpResponse, BodyTextReplacesInvalidUtf8) {
  struct Case {
    std::string body;
    std::string text;
  };
  // U+FFFD, the replacement character, in UTF-8.
  const std::string R = "\xEF\xBF\xBD";
  // A sequence that starts well and breaks off gives one replacement, while bytes that can never
  // begin or continue a valid sequence give one each. After ED only 80 to 9F may follow, so in ED
  // A0 80 the ED ends alone and the two other bytes are strays: three in all. The literal "a\xFF"
  // is split before "b" because b is a hex digit and would be taken into the escape.
  const Case cases[] = {
      {"plain ascii", "plain ascii"},
      {"\xC3\xBC \xE2\x82\xAC \xF0\x9F\x93\xB6", "\xC3\xBC \xE2\x82\xAC \xF0\x9F\x93\xB6"}, // ü € 📶 unchanged
      {"a\xFF"
       "b",
       "a" + R + "b"},
      {"\xE2\x82", R}, // a sequence cut short is one replacement
      {"\xE2\x82"
       "x",
       R + "x"},
      {"\xC0\xAF", R + R},                 // overlong form
      {"\xED\xA0\x80", R + R + R},         // a surrogate
      {"\xF4\x90\x80\x80", R + R + R + R}, // above U+10FFFF
      {"\x80\x80", R + R},                 // stray continuation bytes
  };
  for (const Case& c : cases) {
    base::HttpResponse response;
    response.body = c.body;
    EXPECT_EQ(response.text(), c.text) << c.body;
  }
}

TEST(HttpResponse, JsonOfABodyThatIsNoJsonIsAJsonError) {
  base::HttpResponse response;
  response.url = "http://127.0.0.1/x";
  // Nesting beyond the limit is refused before anything walks the value.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // The list mixes ways to fail: markup, nothing at all, a truncated object, invalid UTF-8 inside
  // a string, a number beyond the range of a double, and too much nesting. All must surface as the
  // same error type, so a caller needs one handler. The c_str() keeps every element a const char*,
  // which the braced list needs to deduce its type.
  for (std::string body : {"<html>portal</html>", "", "{\"a\":", "\"\xFF\"", "[1e400]", deep.c_str()}) {
    response.body = body;
    EXPECT_THROW(response.json(), base::HttpJsonError) << body;
  }
  // A UTF-8 byte order mark before the document is skipped and is no syntax error.
  response.body = "\xEF\xBB\xBF{\"a\": 1}";
  EXPECT_EQ(response.json()["a"], 1);
  try {
    response.body = "fail";
    response.json();
  } catch (const base::HttpJsonError& e) {
    EXPECT_NE(std::string(e.what()).find("http://127.0.0.1/x"), std::string::npos) << e.what();
  }
}

TEST(HttpClient, ABodyBeyondItsBoundEndsTheTransferAndTheClientGoesOn) {
  LoopbackServer server;
  const std::string piece(64 * 1024, '[');
  ScriptedAnswer announced = ScriptedAnswer::json(piece);
  // The shift gives 4294967296, one more than 32 bits can hold. A check that narrowed the length
  // to 32 bits would see 0 and let the body through.
  announced.endless_length = 4ULL << 30; // refused at the headers
  ScriptedAnswer streamed = ScriptedAnswer::json(piece);
  streamed.endless_length = 0; // no length: counted as it arrives
  server.answer("GET", "/announced", announced);
  server.answer("GET", "/streamed", streamed);
  server.answer("GET", "/exact", ScriptedAnswer::text(std::string(1000, 'x')));
  HttpClient client;

  // Returns the message of the expected refusal so that callers can compare its exact text, bound
  // included. If the body is read whole, the failure is recorded and the empty string fails the
  // comparison too.
  auto refusal = [&](const std::string& path, const HttpRequestOptions& options) {
    try {
      client.get(server.url(path), options);
    } catch (const HttpTransportError& e) {
      EXPECT_EQ(e.kind(), Kind::TooLarge) << path << ": " << e.what();
      return std::string(e.what());
    }
    ADD_FAILURE() << path << " was read whole";
    return std::string();
  };
  HttpRequestOptions options = quick();
  options.max_body_bytes = 1000;
  EXPECT_EQ(refusal("/announced", options), "The answer's body is longer than 1000 bytes; the transfer was ended");
  EXPECT_EQ(refusal("/streamed", options), "The answer's body is longer than 1000 bytes; the transfer was ended");
  // The bound is inclusive: 1000 bytes pass with a bound of 1000 and fail with 999 below. The same
  // client has just ended two transfers early, so this also shows that it stays usable.
  EXPECT_EQ(client.get(server.url("/exact"), options).body, std::string(1000, 'x')) << "the bound itself is kept";
  options.max_body_bytes = 999;
  EXPECT_EQ(refusal("/exact", options), "The answer's body is longer than 999 bytes; the transfer was ended");
  // A caller that chooses no bound has the default one.
  EXPECT_EQ(refusal("/streamed", quick()), "The answer's body is longer than " +
                                               std::to_string(base::DEFAULT_MAX_BODY_BYTES) +
                                               " bytes; the transfer was ended");
}

TEST(HttpResponse, RaiseForStatusNamesTheStatusAndTheUrl) {
  base::HttpResponse response;
  response.url = "http://127.0.0.1:8000/upload";
  // 399 and 600 are the neighbours of the 4xx and 5xx ranges and catch a comparison that is off by
  // one. A redirect that was not followed, such as 302, is no error either.
  for (int fine : {200, 204, 302, 399, 600}) {
    response.status = fine;
    EXPECT_NO_THROW(response.raise_for_status()) << fine;
  }
  response.status = 500;
  response.reason = "Internal Server Error";
  try {
    response.raise_for_status();
    ADD_FAILURE() << "no status error";
  } catch (const base::HttpStatusError& e) {
    EXPECT_EQ(e.status(), 500);
    EXPECT_STREQ(e.what(), "HTTP 500 Server Error: Internal Server Error for url: http://127.0.0.1:8000/upload");
  }
  response.status = 404;
  // A server may leave out the reason phrase; the status alone decides whether it throws.
  response.reason = "";
  EXPECT_THROW(response.raise_for_status(), base::HttpStatusError);
}

TEST(HttpClient, FollowsRedirectsToAnotherServerAndRecordsTheChain) {
  LoopbackServer first;
  LoopbackServer second;
  first.answer("GET", "/connecttest.txt", ScriptedAnswer::redirect(302, second.url("/portal?from=probe")));
  // The reference replaces the last path segment and the query of the URL that answered, so
  // /portal?from=probe becomes /login.html on the second server, not on the first.
  second.answer("GET", "/portal", ScriptedAnswer::redirect(301, "login.html")); // relative: resolved by the client
  second.answer("GET", "/login.html", ScriptedAnswer::text("Sign in here"));
  HttpClient client;

  base::HttpResponse answer = client.get(first.url("/connecttest.txt"), quick());
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.text(), "Sign in here");
  EXPECT_EQ(answer.url, second.url("/login.html"));
  // The chain holds the answers that redirected, oldest first, each with the URL that was asked
  // and its status. The final answer is not part of it; its address is in url.
  ASSERT_EQ(answer.redirects.size(), 2u);
  EXPECT_EQ(answer.redirects[0].url, first.url("/connecttest.txt"));
  EXPECT_EQ(answer.redirects[0].status, 302);
  EXPECT_EQ(answer.redirects[1].url, second.url("/portal?from=probe"));
  EXPECT_EQ(answer.redirects[1].status, 301);
  EXPECT_EQ(answer.header("Location"), std::nullopt); // the headers are the final answer's
  EXPECT_EQ(second.requests().at(0).target, "/portal?from=probe");
}

TEST(HttpClient, PostRedirectsKeepTheBodyOnlyOn307And308) {
  struct Case {
    int status;
    std::string method_after;
    std::string body_after;
  };
  // 307 and 308 repeat the request as it was. After 301, 302 and 303 the client goes on with a
  // GET, and the body is dropped with the method.
  for (const Case& c : {Case{307, "POST", "{\"a\":1}"}, Case{308, "POST", "{\"a\":1}"}, Case{302, "GET", ""},
                        Case{303, "GET", ""}, Case{301, "GET", ""}}) {
    // New servers for each status, so the count of one request at the target covers this case
    // alone.
    LoopbackServer source;
    LoopbackServer target;
    source.answer("POST", "/report", ScriptedAnswer::redirect(c.status, target.url("/moved")));
    // Scripted only for the expected method; a request with the wrong one would miss this answer.
    target.answer(c.method_after, "/moved", ScriptedAnswer::text("done"));
    HttpClient client;
    base::HttpResponse answer = client.post_json(source.url("/report"), {{"a", 1}}, quick());
    EXPECT_EQ(answer.status, 200) << c.status;
    ASSERT_EQ(target.requests().size(), 1u) << c.status;
    EXPECT_EQ(target.requests()[0].method, c.method_after) << c.status;
    EXPECT_EQ(target.requests()[0].body, c.body_after) << c.status;
  }
}

TEST(HttpClient, RedirectsAreNotFollowedWhenTheCallerSaysSo) {
  LoopbackServer server;
  server.answer("POST", "/api/admin/login", ScriptedAnswer::redirect(302, "/elsewhere"));
  HttpClient client;
  HttpRequestOptions options = quick();
  options.follow_redirects = false;
  base::HttpResponse answer = client.post_json(server.url("/api/admin/login"), {{"pin", "1"}}, options);
  // The redirect itself is handed back as an ordinary answer, with its Location header for the
  // caller to judge.
  EXPECT_EQ(answer.status, 302);
  EXPECT_EQ(answer.header("Location"), "/elsewhere");
  EXPECT_EQ(answer.url, server.url("/api/admin/login"));
  EXPECT_TRUE(answer.redirects.empty());
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST(HttpClient, ARedirectLoopEndsAfterThirtyRedirects) {
  LoopbackServer server;
  // The path points to itself, so only the client's own limit can end the exchange.
  server.answer("GET", "/loop", ScriptedAnswer::redirect(302, "/loop"));
  HttpClient client;
  EXPECT_EQ(transport_failure([&] { client.get(server.url("/loop"), quick()); }), Kind::TooManyRedirects);
  EXPECT_EQ(server.requests().size(), 31u); // the first request and 30 redirects
}

TEST(HttpClient, SpeaksOnlyHttpAndHttpsAlsoInRedirects) {
  LoopbackServer server;
  // If schemes were checked only on the first URL, an answering server could point the client at a
  // local file.
  server.answer("GET", "/to-file", ScriptedAnswer::redirect(302, "file:///etc/passwd"));
  server.answer("GET", "/to-ftp", ScriptedAnswer::redirect(302, "ftp://127.0.0.1/x"));
  HttpClient client;
  EXPECT_EQ(transport_failure([&] { client.get(server.url("/to-file"), quick()); }), Kind::Protocol);
  EXPECT_EQ(transport_failure([&] { client.get(server.url("/to-ftp"), quick()); }), Kind::Protocol);
  EXPECT_EQ(transport_failure([&] { client.get("file:///etc/passwd", quick()); }), Kind::Protocol);
  EXPECT_EQ(transport_failure([&] { client.post_bytes("ftp://127.0.0.1/x", "x", quick()); }), Kind::Protocol);
  EXPECT_EQ(transport_failure([&] { client.get("", quick()); }), Kind::Url);
  EXPECT_EQ(transport_failure([&] { client.get("http://", quick()); }), Kind::Url);
  EXPECT_EQ(transport_failure([&] { client.get("/api/system/messages", quick()); }), Kind::Url);
  EXPECT_EQ(transport_failure([&] { client.get("127.0.0.1:8000/api/system/messages", quick()); }), Kind::Url);
}

TEST(HttpClient, KeepsCookiesWithinOneClientOnlyWhenAsked) {
  LoopbackServer server;
  server.answer("POST", "/api/admin/login",
                ScriptedAnswer{200, "", "text/plain", {{"Set-Cookie", "session=abc123; Path=/; HttpOnly"}}});
  server.answer("GET", "/api/admin/event-assistant", ScriptedAnswer::json("{}"));

  // Three clients show where cookies live: this one logs in and keeps them, the second also keeps
  // cookies but never logged in, and the third logs in without having asked for them.
  HttpClient signed_in({.ca_bundle = std::nullopt, .keep_cookies = true});
  signed_in.post_json(server.url("/api/admin/login"), {{"pin", "1234"}}, quick());
  signed_in.get(server.url("/api/admin/event-assistant"), quick());
  HttpClient fresh({.ca_bundle = std::nullopt, .keep_cookies = true});
  fresh.get(server.url("/api/admin/event-assistant"), quick());
  HttpClient cookieless;
  cookieless.post_json(server.url("/api/admin/login"), {{"pin", "1234"}}, quick());
  cookieless.get(server.url("/api/admin/event-assistant"), quick());

  std::vector<fakes::RecordedRequest> seen = server.requests();
  // Requests 0 and 1 come from the signed-in client, 2 from the fresh one, 3 and 4 from the one
  // without cookies.
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_TRUE(seen[0].cookies.empty());
  // Only name and value are sent back; Path and HttpOnly are instructions to the client.
  EXPECT_EQ(seen[1].cookies, (std::map<std::string, std::string>{{"session", "abc123"}}));
  EXPECT_EQ(seen[2].header("Cookie"), std::nullopt);
  EXPECT_EQ(seen[4].header("Cookie"), std::nullopt);
}

TEST(HttpClient, TimesOutWhileWaitingForAnAnswerAndEndsATrickleAtTheDeadline) {
  LoopbackServer server;
  server.answer("GET", "/slow", ScriptedAnswer{200, "late", "text/plain", {}, 5s});
  ScriptedAnswer trickle = ScriptedAnswer::text("{\"commands\": []}");
  trickle.trickle = 400ms; // never slow enough for the wait bound
  server.answer("GET", "/trickle", trickle);
  server.answer("POST", "/trickle", trickle);
  HttpClient client;

  // The wait for data is checked in whole seconds, so 300 ms waits one second.
  HttpRequestOptions idle;
  idle.timeout = 300ms;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(transport_failure([&] { client.get(server.url("/slow"), idle); }), Kind::Timeout);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);

  // Without a deadline of its own an exchange ends at twice its time-out, GET and POST alike.
  HttpRequestOptions options;
  options.timeout = 1s;
  EXPECT_EQ(base::exchange_deadline(options), 2s);
  for (bool post : {false, true}) {
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(transport_failure([&] {
                post ? client.post_json(server.url("/trickle"), {{"a", 1}}, options)
                     : client.get(server.url("/trickle"), options);
              }),
              Kind::Timeout);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 8s) << "post " << post;
  }

  HttpRequestOptions total;
  total.timeout = 10s;
  total.total_timeout = 300ms;
  start = std::chrono::steady_clock::now();
  EXPECT_EQ(transport_failure([&] { client.get(server.url("/slow"), total); }), Kind::Timeout);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, 290ms);
  EXPECT_LT(took, 2s);
}

TEST(HttpClient, ABodyBeyondItsBoundCanBeDroppedOrCutInsteadOfFailing) {
  LoopbackServer server;
  std::string big(2 * 1024 * 1024, 'x');
  big.replace(0, 5, "start");
  server.answer("GET", "/big", ScriptedAnswer::text(big));
  ScriptedAnswer endless = ScriptedAnswer::text(std::string(64 * 1024, 'y'));
  endless.endless_length = 0;
  server.answer("GET", "/endless", endless);
  server.answer("GET", "/small", ScriptedAnswer::text("small"));
  HttpClient client;

  HttpRequestOptions options = quick();
  options.max_body_bytes = 1000;
  options.beyond_bound = base::BodyBeyondBound::Drop;
  base::HttpResponse dropped = client.get(server.url("/big"), options);
  EXPECT_EQ(dropped.status, 200);
  EXPECT_EQ(dropped.body, big.substr(0, 1000));
  EXPECT_EQ(dropped.body_bytes_received, big.size()) << "read to the end";
  EXPECT_TRUE(dropped.body_cut);

  options.beyond_bound = base::BodyBeyondBound::Cut;
  for (const char* path : {"/big", "/endless"}) {
    base::HttpResponse cut = client.get(server.url(path), options);
    EXPECT_EQ(cut.status, 200) << path;
    EXPECT_EQ(cut.body.size(), 1000u) << path;
    EXPECT_TRUE(cut.body_cut) << path;
  }
  // Within the bound nothing is cut, and the client goes on after a cut transfer.
  base::HttpResponse whole = client.get(server.url("/small"), options);
  EXPECT_EQ(whole.body, "small");
  EXPECT_EQ(whole.body_bytes_received, 5u);
  EXPECT_FALSE(whole.body_cut);
}

TEST(HttpClient, AnEndlessHeaderLineIsRefusedNamingTheHeaderLimit) {
  fakes::EndlessAnswerPeer peer("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nX-Endless: ",
                                std::string(16 * 1024, 'a'));
  HttpClient client;
  try {
    client.get(peer.url("/"), quick());
    ADD_FAILURE() << "the endless header was taken";
  } catch (const HttpTransportError& e) {
    EXPECT_EQ(e.kind(), Kind::TooLarge);
    EXPECT_EQ(std::string(e.what()),
              "A header line of the answer is longer than the header limit of 102400 bytes; the transfer was ended");
  }
}

TEST(HttpClient, ARefusedConnectionIsATransportErrorThatNamesThePeer) {
  int port = fakes::refused_port();
  HttpClient client;
  try {
    client.get("http://127.0.0.1:" + std::to_string(port) + "/", quick());
    ADD_FAILURE() << "no transport error";
  } catch (const HttpTransportError& e) {
    EXPECT_EQ(e.kind(), Kind::Connection);
    EXPECT_NE(std::string(e.what()).find("127.0.0.1"), std::string::npos) << e.what();
  }
}

TEST(HttpClient, ChecksServerCertificatesAgainstTheGivenBundleOnly) {
  fakes::TlsIdentity identity = fakes::TlsIdentity::self_signed();
  LoopbackServer server(identity);
  server.answer("GET", "/update-manifest.json", ScriptedAnswer::json("{\"version\":\"2.0\"}"));
  fakes::TempFolder dir{"quorvel-http"};
  // A self-signed certificate is its own authority, so a bundle holding just this certificate is
  // enough to trust the server.
  identity.write_certificate(dir / "trusted.pem");
  fakes::TlsIdentity::self_signed().write_certificate(dir / "other.pem");
  const std::string url = server.url("/update-manifest.json");

  HttpClient trusting({.ca_bundle = dir / "trusted.pem"});
  EXPECT_EQ(trusting.get(url, quick()).json()["version"], "2.0");

  // The bundle the build installs beside the agent knows public authorities, not this server.
  fs::path installed = base::ca_bundle_path(QUORVEL_BUILD_DIR);
  // Without this stop a missing installed bundle would be refused just as missing.pem is, and the
  // loop would pass without having tried the real one.
  ASSERT_TRUE(fs::exists(installed)) << installed;
  // A bundle that does not exist must fail like a wrong one. Falling back to another store, or to
  // no check, would hide a broken installation.
  for (const fs::path& bundle : {installed, dir / "other.pem", dir / "missing.pem"}) {
    HttpClient client({.ca_bundle = bundle});
    EXPECT_EQ(transport_failure([&] { client.get(url, quick()); }), Kind::Certificate) << bundle;
  }
  // Only the trusting client's request was recorded: the others failed during the TLS handshake,
  // before any HTTP was sent.
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST(HttpClient, AnHttpsRequestCanRefuseRedirectsToPlainHttp) {
  fakes::TlsIdentity identity = fakes::TlsIdentity::self_signed();
  LoopbackServer plain;
  plain.answer("POST", "/status", ScriptedAnswer::text("taken"));
  LoopbackServer secure(identity);
  // 307 repeats the POST with its body, so following this redirect would send the key in the JSON
  // over an unencrypted connection.
  secure.answer("POST", "/status", ScriptedAnswer::redirect(307, plain.url("/status")));
  secure.answer("POST", "/moved", ScriptedAnswer::redirect(308, secure.url("/final")));
  secure.answer("POST", "/final", ScriptedAnswer::text("kept"));
  fakes::TempFolder dir{"quorvel-http"};
  identity.write_certificate(dir / "trusted.pem");
  HttpClient client({.ca_bundle = dir / "trusted.pem"});
  HttpRequestOptions options = quick();
  options.https_redirects_only = true;

  EXPECT_EQ(transport_failure([&] { client.post_json_text(secure.url("/status"), "{\"api_key\": \"k\"}", options); }),
            Kind::Protocol);
  EXPECT_TRUE(plain.requests().empty()) << "the body never reached plain http";
  EXPECT_EQ(client.post_json_text(secure.url("/moved"), "{}", options).body, "kept") << "https to https is followed";
  // Without the option, and for a plain http request with it, the redirect is followed as usual.
  EXPECT_EQ(client.post_json_text(secure.url("/status"), "{}", quick()).body, "taken");
  plain.answer("POST", "/hop", ScriptedAnswer::redirect(307, plain.url("/status")));
  EXPECT_EQ(client.post_json_text(plain.url("/hop"), "{}", options).body, "taken");
}

TEST(HttpClient, SeparateClientsWorkOnSeveralThreadsAtOnce) {
  LoopbackServer server;
  // Echoing the target makes each of the twenty answers different, so an answer delivered to the
  // wrong thread would not compare equal.
  server.answer("GET", "/status",
                [](const fakes::RecordedRequest& request) { return ScriptedAnswer::text(request.target); });
  std::atomic<int> right{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop goes on changing it while the thread runs. An
    // exception that escaped this function would end the whole process through std::terminate.
    threads.emplace_back([&, t] {
      HttpClient client;
      for (int i = 0; i < 5; ++i) {
        std::string target = "/status?t=" + std::to_string(t) + "&i=" + std::to_string(i);
        if (client.get(server.url(target), quick()).text() == target) {
          ++right;
        }
      }
    });
  }
  // Joining comes before the count is read, and before the vector goes away: destroying a thread
  // that is still joinable ends the process.
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(right.load(), 20);
}

TEST(HttpUrl, PercentEncodesOnePathSegment) {
  EXPECT_EQ(base::percent_encode_path_segment("msg-2024_01.a~B9"), "msg-2024_01.a~B9");
  // The slash is encoded too, so a value cannot add path segments of its own, and % becomes %25,
  // which means text that is already encoded gets encoded a second time.
  EXPECT_EQ(base::percent_encode_path_segment("a b/c?d#e%f"), "a%20b%2Fc%3Fd%23e%25f");
  EXPECT_EQ(base::percent_encode_path_segment("\xC3\xBC"), "%C3%BC");
  EXPECT_EQ(base::percent_encode_path_segment(""), "");
}

TEST(HttpUrl, ResolvesReferencesAgainstABase) {
  // The base carries a query and a fragment to show what survives. A path reference drops both, an
  // empty reference keeps the query but not #top, and "../y" climbs from /quorvel/ to /y.
  const std::string base = "https://updates.example/quorvel/update-manifest.json?ch=1#top";
  struct Case {
    std::string reference;
    std::optional<std::string> resolved;
  };
  const Case cases[] = {
      {"https://other.example/dl", "https://other.example/dl"},
      {"/dl/x", "https://updates.example/dl/x"},
      {"x.html", "https://updates.example/quorvel/x.html"},
      {"../y", "https://updates.example/y"},
      {"./a/../b", "https://updates.example/quorvel/b"},
      {"//cdn.example/z", "https://cdn.example/z"},
      {"?ch=2", "https://updates.example/quorvel/update-manifest.json?ch=2"},
      {"#notes", "https://updates.example/quorvel/update-manifest.json?ch=1#notes"},
      {"", "https://updates.example/quorvel/update-manifest.json?ch=1"},
      {"ms-settings:windowsupdate", "ms-settings:windowsupdate"}, // a scheme of its own: unchanged
      {"file:///C:/x", "file:///C:/x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(base::resolve_url(base, c.reference), c.resolved) << c.reference;
  }
  // Without a usable absolute base there is nothing to resolve against, and the result is nullopt,
  // not the bare reference.
  EXPECT_EQ(base::resolve_url("not a url", "x"), std::nullopt);
  EXPECT_EQ(base::resolve_url("", "/x"), std::nullopt);
}

} // namespace
