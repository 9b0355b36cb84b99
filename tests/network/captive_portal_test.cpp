#include "network/captive_portal.h"

#include "fakes/loopback_server.h"
#include "fakes/tls_identity.h"

#include <gtest/gtest.h>

#include <functional>

using namespace std::chrono_literals;
using fakes::LoopbackServer;
using fakes::ScriptedAnswer;
using network::CaptivePortalProbes;
using network::CaptivePortalResult;

namespace network {
// GoogleTest finds this by argument-dependent lookup, so it has to live in the namespace of
// CaptivePortalResult; failed comparisons then show the three fields.
void PrintTo(const CaptivePortalResult& r, std::ostream* out) {
  *out << "{" << r.state << ", " << r.login_url << ", " << r.details << "}";
}
} // namespace network

namespace {

// The .invalid domain is reserved and never resolves, so a result carrying this address can only
// have taken it from the configuration.
const std::string kDefaultPage = "http://probe.invalid/redirect";

// Two probe servers shaped like the public ones, and a portal on a host of its own.
struct ProbeServers {
  LoopbackServer connect_test;
  LoopbackServer generate_204;
  LoopbackServer portal;

  // The portal page is scripted for every test because detection follows the redirect and needs an
  // answer at its end.
  ProbeServers() { portal.answer("GET", "/portal", ScriptedAnswer::text("<html>Sign in</html>")); }

  // The order matters: the first entry is asked first, and a captive verdict there keeps the
  // second from being asked.
  CaptivePortalProbes probes() const {
    return {{{connect_test.url("/connecttest.txt"), 200, "Microsoft Connect Test"},
             {generate_204.url("/generate_204"), 204, ""}},
            kDefaultPage};
  }
  // The paths in these two helpers must match those in probes(), or the scripted answer would not
  // be the one the probe meets.
  void first(ScriptedAnswer answer) { connect_test.answer("GET", "/connecttest.txt", std::move(answer)); }
  void second(ScriptedAnswer answer) { generate_204.answer("GET", "/generate_204", std::move(answer)); }
};

CaptivePortalResult detect(const CaptivePortalProbes& probes, std::chrono::milliseconds timeout = 2s) {
  return network::detect_captive_portal(probes, base::HttpClientSettings{}, timeout);
}

TEST(CaptivePortalDetection, AnswersOfTheProbesDecideTheState) {
  struct Case {
    std::string name;
    std::function<void(ProbeServers&)> script;
    // Expected result; "<first>", "<second>" and "<portal>" stand for the servers' probe addresses.
    CaptivePortalResult expected;
    // False where the first probe already proves a portal; true when the second probe had to be
    // asked, even if that one then gives the captive verdict.
    bool second_probe_sent;
  };
  const ScriptedAnswer connect_ok = ScriptedAnswer::text("Microsoft Connect Test\n");
  const ScriptedAnswer no_content = ScriptedAnswer::text("", 204);
  const std::vector<Case> cases{
      {"both as expected, the body among other text",
       [&](ProbeServers& s) {
         // Markup and blanks around the expected text still give "online", so the body is searched
         // for the text, not compared as a whole.
         s.first(ScriptedAnswer::text("  <p>Microsoft Connect Test</p>\n"));
         s.second(no_content);
       },
       {"online", kDefaultPage, ""},
       true},
      {"redirect to a page on another host",
       [&](ProbeServers& s) {
         s.first(ScriptedAnswer::redirect(302, s.portal.url("/portal")));
         s.second(no_content);
       },
       {"captive", "<portal>", "Redirected to <portal>"},
       false},
      {"redirect to the own address with a slash added, then the expected answer",
       [&](ProbeServers& s) {
         // The final address differs from the probe's only by the trailing slash, which does not
         // count as being sent to a portal.
         s.first(ScriptedAnswer::redirect(301, s.connect_test.url("/connecttest.txt/")));
         s.connect_test.answer("GET", "/connecttest.txt/", connect_ok);
         s.second(no_content);
       },
       {"online", kDefaultPage, ""},
       true},
      {"redirect to the own address with a slash added still has its body tested",
       [&](ProbeServers& s) {
         // The reported address is the one reached after the redirect, hence "<first>/" with the
         // slash, and the reason is the body, not the redirect.
         s.first(ScriptedAnswer::redirect(301, s.connect_test.url("/connecttest.txt/")));
         s.connect_test.answer("GET", "/connecttest.txt/", ScriptedAnswer::text("Welcome"));
       },
       {"captive", "<first>/", "Unexpected response body"},
       false},
      {"another body without a redirect",
       [&](ProbeServers& s) { s.first(ScriptedAnswer::text("<html>login</html>")); },
       {"captive", "<first>", "Unexpected response body"},
       false},
      {"another status on the first probe",
       [&](ProbeServers& s) { s.first(ScriptedAnswer::text("Microsoft Connect Test", 511)); },
       {"captive", "<first>", "HTTP 511"},
       false},
      {"the second probe answers 200 with an empty body",
       [&](ProbeServers& s) {
         s.first(connect_ok);
         // An empty body is what this probe expects; the 200 in place of 204 decides.
         s.second(ScriptedAnswer::text(""));
       },
       {"captive", "<second>", "HTTP 200"},
       true},
      {"the second probe answers 204 with white space only",
       [&](ProbeServers& s) {
         s.first(connect_ok);
         s.second(ScriptedAnswer::text("  \n", 204));
       },
       {"online", kDefaultPage, ""},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // New servers for each case keep the request count below from including earlier cases.
    ProbeServers servers;
    c.script(servers);
    CaptivePortalResult expected = c.expected;
    // Server addresses exist only once the servers do, so the marks are filled in here, on a copy.
    // "Redirected to <portal>" becomes "Redirected to " plus the portal's address, "<first>/"
    // keeps its slash, and a text without a mark stays as it is.
    for (std::string* text : {&expected.login_url, &expected.details}) {
      for (auto [mark, url] : {std::pair{"<first>", servers.connect_test.url("/connecttest.txt")},
                               std::pair{"<second>", servers.generate_204.url("/generate_204")},
                               std::pair{"<portal>", servers.portal.url("/portal")}}) {
        if (auto at = text->find(mark); at != std::string::npos) text->replace(at, std::string(mark).size(), url);
      }
    }
    EXPECT_EQ(detect(servers.probes()), expected);
    // The count tells an early stop from a run that asked both probes and reached the same result.
    EXPECT_EQ(servers.generate_204.requests().size(), c.second_probe_sent ? 1u : 0u);
  }
}

TEST(CaptivePortalDetection, SendsTheCheckHeadersAndNoCookieOfAnEarlierProbe) {
  ProbeServers servers;
  auto first = ScriptedAnswer::text("Microsoft Connect Test");
  // Cookies are not separated by port, so a cookie store shared between probes could send this one
  // on to another server on the same host.
  first.headers.push_back({"Set-Cookie", "portal=1"});
  servers.first(first);
  servers.second(ScriptedAnswer::text("", 204));
  // Stops the test here if detection failed, since at(0) below needs a recorded request on both
  // servers.
  ASSERT_EQ(detect(servers.probes()).state, "online");
  for (const auto& request : {servers.connect_test.requests().at(0), servers.generate_204.requests().at(0)}) {
    EXPECT_EQ(request.header("User-Agent"), "Velisto/1.0 (CaptivePortalCheck)");
    EXPECT_EQ(request.header("Cache-Control"), "no-cache");
    EXPECT_EQ(request.header("Pragma"), "no-cache");
  }
  EXPECT_TRUE(servers.generate_204.requests().at(0).cookies.empty());
}

TEST(CaptivePortalDetection, AnAnswerBeyondTheCapIsJudgedAsAnUnexpectedBody) {
  // A sign-in page of 2 MiB, even one that holds the expected text, is no connectivity answer.
  ProbeServers servers;
  servers.first(ScriptedAnswer::text("Microsoft Connect Test" + std::string(2 * 1024 * 1024, ' ')));
  servers.second(ScriptedAnswer::text("", 204));
  EXPECT_EQ(detect(servers.probes()),
            (CaptivePortalResult{"captive", servers.connect_test.url("/connecttest.txt"), "Unexpected response body"}));
  // One without end is cut at the cap all the same.
  ScriptedAnswer endless = ScriptedAnswer::text(std::string(64 * 1024, 'x'));
  endless.endless_length = 0;
  servers.first(endless);
  EXPECT_EQ(detect(servers.probes()).details, "Unexpected response body");
}

TEST(CaptivePortalDetection, APortalThatWantsItsCookieBackOnItsNextRedirectIsFound) {
  ProbeServers servers;
  ScriptedAnswer to_portal = ScriptedAnswer::redirect(302, servers.portal.url("/login"));
  servers.first(to_portal);
  // The portal sends its sign-in page only to a client that brings the cookie it has just set.
  servers.portal.answer("GET", "/login", [&](const fakes::RecordedRequest& request) {
    if (request.cookies.contains("portal_session")) return ScriptedAnswer::text("<html>Sign in</html>");
    ScriptedAnswer again = ScriptedAnswer::redirect(302, servers.portal.url("/login"));
    again.headers.push_back({"Set-Cookie", "portal_session=1; Path=/"});
    return again;
  });
  EXPECT_EQ(detect(servers.probes()), (CaptivePortalResult{"captive", servers.portal.url("/login"),
                                                           "Redirected to " + servers.portal.url("/login")}));
}

TEST(CaptivePortalDetection, ProbesThatTrickleEndAtTheirDeadline) {
  ProbeServers servers;
  ScriptedAnswer trickle = ScriptedAnswer::text("Microsoft Connect Test");
  trickle.trickle = 400ms;
  servers.first(trickle);
  servers.second(trickle);
  const auto started = std::chrono::steady_clock::now();
  CaptivePortalResult result = detect(servers.probes(), 1s);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 8s) << "it ended";
  EXPECT_EQ(result.state, "error");
  // The deadline ends it; on a loaded machine a pause between two bytes may outlast the wait bound first.
  EXPECT_TRUE(result.details.find("imed out") != std::string::npos ||
              result.details.find("too slow") != std::string::npos)
      << result.details;
}

TEST(CaptivePortalDetection, ATransportFailureIsHiddenByAnotherProbesAnswer) {
  ProbeServers servers;
  servers.second(ScriptedAnswer::text("", 204));
  CaptivePortalProbes probes = servers.probes();
  // Nothing listens on this port, so the first probe gets no answer at all; the second probe's 204
  // alone is enough for "online".
  probes.probes[0].url = "http://127.0.0.1:" + std::to_string(fakes::refused_port()) + "/connecttest.txt";
  EXPECT_EQ(detect(probes), (CaptivePortalResult{"online", kDefaultPage, ""}));
}

TEST(CaptivePortalDetection, NoAnswerAtAllIsAnErrorWithTheLastFailure) {
  // The first probe is refused, the second times out: the time-out's text is the one kept.
  ProbeServers servers;
  auto slow = ScriptedAnswer::text("", 204);
  slow.delay = 3s;
  servers.second(slow);
  CaptivePortalProbes probes = servers.probes();
  probes.probes[0].url = "http://127.0.0.1:" + std::to_string(fakes::refused_port()) + "/connecttest.txt";

  const auto started = std::chrono::steady_clock::now();
  CaptivePortalResult result = detect(probes, 1s);
  // The limit lies below the 3 s delay, so detection cannot have waited for the slow answer, yet
  // leaves room above the 1 s time-out.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2500ms);
  EXPECT_EQ(result.state, "error");
  EXPECT_EQ(result.login_url, kDefaultPage);
  // libcurl words a stalled answer as a transfer that became too slow.
  EXPECT_TRUE(result.details.find("too slow") != std::string::npos ||
              result.details.find("imed out") != std::string::npos)
      << result.details;
}

TEST(CaptivePortalDetection, ARedirectToAnUntrustedCertificateIsATransportFailureNotAPortal) {
  ProbeServers servers;
  LoopbackServer tls_portal(fakes::TlsIdentity::self_signed());
  tls_portal.answer("GET", "/portal", ScriptedAnswer::text("sign in"));
  servers.first(ScriptedAnswer::redirect(302, tls_portal.url("/portal")));
  CaptivePortalProbes probes = servers.probes();
  // With the second probe refused as well, no probe has a usable answer. Had the redirect alone
  // counted as a portal, the state would be "captive".
  probes.probes[1].url = "http://127.0.0.1:" + std::to_string(fakes::refused_port()) + "/generate_204";
  EXPECT_EQ(detect(probes).state, "error");

  servers.second(ScriptedAnswer::text("", 204));
  // The first probe still redirects to the self-signed server, but a fresh probes() restores the
  // second address, whose 204 now decides.
  EXPECT_EQ(detect(servers.probes()).state, "online");
}

TEST(CaptivePortalDetection, DefaultsAreThePublicProbes) {
  const CaptivePortalProbes probes = network::default_captive_portal_probes();
  ASSERT_EQ(probes.probes.size(), 2u);
  // The substring starts at the last slash, so this compares the path and leaves the host open.
  EXPECT_EQ(probes.probes[0].url.substr(probes.probes[0].url.rfind('/')), "/connecttest.txt");
  EXPECT_EQ(probes.probes[0].expected_status, 200);
  EXPECT_EQ(probes.probes[0].expected_body, "Microsoft Connect Test");
  EXPECT_EQ(probes.probes[1].url.substr(probes.probes[1].url.rfind('/')), "/generate_204");
  EXPECT_EQ(probes.probes[1].expected_status, 204);
  EXPECT_EQ(probes.probes[1].expected_body, "");
  // The default sign-in page lives on the first probe's host.
  const std::string first_host = probes.probes[0].url.substr(0, probes.probes[0].url.rfind('/'));
  EXPECT_EQ(probes.redirect_url, first_host + "/redirect");
  // Plain HTTP is required because a portal can answer or redirect it, while HTTPS would end in a
  // certificate failure. rfind with position 0 acts as a prefix test.
  EXPECT_EQ(probes.redirect_url.rfind("http://", 0), 0u);
}

TEST(CaptivePortalSetting, EnablesTheBackgroundCheck) {
  // Case is ignored but blanks are not trimmed, so " true" is off. A missing setting means on,
  // whereas an empty one means off, as does an unlisted word such as "enabled".
  const std::vector<std::pair<std::optional<std::string>, bool>> cases{
      {"True", true},   {"tRuE", true}, {"YES", true}, {"1", true},      {"on", true},     {std::nullopt, true},
      {"false", false}, {"0", false},   {"", false},   {" true", false}, {"true ", false}, {"enabled", false},
  };
  for (const auto& [value, enabled] : cases) {
    EXPECT_EQ(network::auto_captive_portal_check_enabled(value), enabled) << value.value_or("<missing>");
  }
}

} // namespace
