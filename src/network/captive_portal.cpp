#include "network/captive_portal.h"

#include "base/text.h"
#include "base/unicode.h"

namespace network {

namespace {

std::string_view without_trailing_slashes(std::string_view url) {
  while (!url.empty() && url.back() == '/') url.remove_suffix(1);
  return url;
}

CaptivePortalResult captive(std::string login_url, std::string details) {
  return {"captive", std::move(login_url), std::move(details)};
}

} // namespace

CaptivePortalProbes default_captive_portal_probes() {
  return {{
              {"http://www.msftconnecttest.com/connecttest.txt", 200, "Microsoft Connect Test"},
              {"http://connectivitycheck.gstatic.com/generate_204", 204, ""},
          },
          std::string(CAPTIVE_PORTAL_REDIRECT_URL)};
}

const base::HttpHeaders& captive_portal_headers() {
  // Never destroyed: a background probe may still be reading it while the process ends.
  static const base::HttpHeaders* const headers = new base::HttpHeaders{
      {"User-Agent", "Velisto/1.0 (CaptivePortalCheck)"},
      {"Cache-Control", "no-cache"},
      {"Pragma", "no-cache"},
  };
  return *headers;
}

std::optional<CaptivePortalResult> judge_probe_answer(const CaptivePortalProbe& probe,
                                                      const base::HttpResponse& answer) {
  std::string final_url = base::strip_unicode(answer.url.empty() ? probe.url : answer.url);
  // A redirect back to the probe's own address (a slash added, say) reveals nothing by itself.
  if (!answer.redirects.empty() && without_trailing_slashes(final_url) != without_trailing_slashes(probe.url)) {
    return captive(final_url, "Redirected to " + final_url);
  }
  if (probe.expected_status != 0 && answer.status != probe.expected_status) {
    return captive(final_url, "HTTP " + std::to_string(answer.status));
  }
  if (probe.expected_body) {
    const std::string body = base::strip_unicode(answer.text());
    const bool mismatch =
        answer.body_cut ||
        (probe.expected_body->empty() ? !body.empty() : body.find(*probe.expected_body) == std::string::npos);
    if (mismatch) return captive(final_url, "Unexpected response body");
  }
  return std::nullopt;
}

CaptivePortalResult detect_captive_portal(const CaptivePortalProbes& probes,
                                          const base::HttpClientSettings& client_settings,
                                          std::chrono::milliseconds timeout) {
  base::HttpRequestOptions options;
  options.timeout = timeout;
  options.headers = captive_portal_headers();
  options.follow_redirects = true;
  // A larger answer (a sign-in page, say) is still an answer to judge, not a failure of the probe.
  options.max_body_bytes = CAPTIVE_PORTAL_MAX_ANSWER_BYTES;
  options.beyond_bound = base::BodyBeyondBound::Cut;
  // A portal may set a cookie on its redirect and want it back at the next step of the same chain.
  base::HttpClientSettings probe_client_settings = client_settings;
  probe_client_settings.keep_cookies = true;

  std::optional<std::string> last_failure;
  bool answered = false;
  for (const CaptivePortalProbe& probe : probes.probes) {
    base::HttpResponse answer;
    try {
      // A client of its own per probe: no cookie or connection of one probe reaches the next.
      base::HttpClient client(probe_client_settings);
      answer = client.get(probe.url, options);
    } catch (const base::HttpTransportError& e) {
      last_failure = e.what();
      continue;
    } catch (const std::invalid_argument& e) {
      last_failure = e.what();
      continue;
    }
    answered = true;
    if (auto portal = judge_probe_answer(probe, answer)) return *portal;
  }
  if (answered) return {"online", probes.redirect_url, ""};
  return {"error", probes.redirect_url, last_failure.value_or("")};
}

bool auto_captive_portal_check_enabled(const std::optional<std::string>& setting) {
  // A missing setting becomes "True" and so turns the check on, while a stored empty text matches
  // none of the four words and turns it off.
  const std::string value = base::to_lower_ascii(setting.value_or("True"));
  return value == "true" || value == "1" || value == "yes" || value == "on";
}

} // namespace network
