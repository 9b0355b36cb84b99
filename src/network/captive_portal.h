// Captive-portal detection: two plain-HTTP probes of public connectivity-check services whose answers are
// known in advance. An answer that was redirected to another page, or that carries another status or another
// body, shows that a portal holds the internet back until someone signs in.
//
// Stateless and blocking; any thread, several detections at once (each uses a client of its own).
#pragma once

#include "base/http_client.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace network {

/// The outcome of one detection. `state` is "captive", "online" or "error"; `login_url` the page to open
/// for signing in (for "captive" the final URL of the probe that revealed the portal, else the default
/// sign-in page); `details` says why ("Redirected to <url>", "HTTP <code>", "Unexpected response body"),
/// the transport failure's text for "error", and is empty for "online". A result handed in from outside
/// may leave any member empty; the sign-in dialog reads an empty member as a missing one.
struct CaptivePortalResult {
  std::string state;
  std::string login_url;
  std::string details;
  bool operator==(const CaptivePortalResult&) const = default;
};

/// One connectivity probe: the address and the answer it must give.
struct CaptivePortalProbe {
  std::string url;
  /// 0: the status is not tested.
  int expected_status = 0;
  /// None: the body is not tested; the empty text demands an empty body (white space aside).
  std::optional<std::string> expected_body;
};

/// The probes in the order they are sent, and the sign-in page opened when no portal named one.
struct CaptivePortalProbes {
  std::vector<CaptivePortalProbe> probes;
  std::string redirect_url;
};

/// The most body bytes read of one probe's answer: the expected text is short, a sign-in page larger. A
/// longer answer is read no further and judged as it stands, its body as not the one expected.
inline constexpr std::size_t CAPTIVE_PORTAL_MAX_ANSWER_BYTES = 1024 * 1024;
/// The default time-out of each probe request, for connecting and for each wait for data; each probe ends by
/// twice it.
inline constexpr std::chrono::milliseconds CAPTIVE_PORTAL_CHECK_TIMEOUT{std::chrono::seconds(5)};

/// The default sign-in page: the first probe service's own redirect page.
inline constexpr std::string_view CAPTIVE_PORTAL_REDIRECT_URL = "http://www.msftconnecttest.com/redirect";

/// The public probes: the Windows connectivity test (200, a body holding "Microsoft Connect Test"), then a
/// service that answers 204 with an empty body; with CAPTIVE_PORTAL_REDIRECT_URL.
CaptivePortalProbes default_captive_portal_probes();

/// The request headers of every probe, in the order sent.
const base::HttpHeaders& captive_portal_headers();

/// Sends the probes one after the other, each on a client of its own that keeps the cookies its redirects
/// set (redirects followed, the chain kept; `timeout` for connecting and each wait, twice it for the whole
/// exchange) and returns at the first one
/// whose answer shows a portal. A transport failure of a probe is remembered and the next one tried: any
/// answer that shows no portal gives "online"; only when no probe was answered at all is the result "error",
/// with the last failure's text. Never throws for a failed exchange.
CaptivePortalResult detect_captive_portal(const CaptivePortalProbes& probes,
                                          const base::HttpClientSettings& client_settings,
                                          std::chrono::milliseconds timeout = CAPTIVE_PORTAL_CHECK_TIMEOUT);

/// Judges one probe's answer: a result of state "captive" when it shows a portal, none when it passed. A body
/// cut at CAPTIVE_PORTAL_MAX_ANSWER_BYTES is never the expected one.
std::optional<CaptivePortalResult> judge_probe_answer(const CaptivePortalProbe& probe,
                                                      const base::HttpResponse& answer);

/// Whether the setting auto_captive_portal_check (its stored text, none when missing) asks for the silent
/// background check after a Wi-Fi connection: "true", "1", "yes" or "on" in any mix of capitals, nothing
/// trimmed. A missing setting asks for it.
bool auto_captive_portal_check_enabled(const std::optional<std::string>& setting);

} // namespace network
