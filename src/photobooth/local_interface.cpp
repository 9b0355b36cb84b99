/*
 * Signs in to the photobooth software's admin interface over HTTP and asks it to shut down. The
 * settings give the base address and the PIN; sign_in_to_photobooth spends the PIN on a login and
 * hands back the client that holds the resulting cookie, so the shutdown request has to go out on
 * that very client. Transport errors pass through the sign-in and become a printed line and false
 * in the shutdown function.
 */
#include "photobooth/local_interface.h"

#include "base/log.h"
#include "base/text.h"

namespace photobooth {

namespace {

// The endpoint paths begin with "/", so a base address that kept its own would lead to
// "//api/admin/login".
std::string without_trailing_slashes(std::string text) {
  while (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

} // namespace

std::string _get_photobooth_backend_url(const base::SettingsSection& settings) {
  std::string value = base::trim(settings.get("photobooth_backend_url", ""));
  // The blank check comes before the slashes are cut, so a setting of just "/" ends up as "" and
  // not as the default; sign_in_to_photobooth then returns none.
  if (value.empty()) return std::string(DEFAULT_PHOTOBOOTH_BACKEND_URL);
  return without_trailing_slashes(std::move(value));
}

std::string _get_photobooth_admin_pin(const base::SettingsSection& settings) {
  std::string pin = base::trim(settings.get("photobooth_admin_pin", ""));
  if (!pin.empty()) return pin;
  return base::trim(settings.get("service_pin", ""));
}

base::HttpRequestOptions endpoint_options(const PhotoboothEndpoint& endpoint) {
  base::HttpRequestOptions options;
  options.timeout = endpoint.timeout;
  options.max_body_bytes = MAX_PHOTOBOOTH_ANSWER_BYTES;
  // The admin requests carry the PIN or the cookie it earned: they go to the configured address only.
  options.follow_redirects = !endpoint.path.starts_with("/api/admin/");
  return options;
}

std::optional<base::HttpClient> sign_in_to_photobooth(const base::SettingsSection& settings,
                                                      const base::HttpClientSettings& http) {
  std::string base_url = without_trailing_slashes(base::trim(_get_photobooth_backend_url(settings)));
  std::string pin = _get_photobooth_admin_pin(settings);
  if (base_url.empty() || pin.empty()) return std::nullopt;

  base::HttpClientSettings client_settings = http;
  // Set on a copy, as the caller's settings are const; without it the login cookie would be
  // missing from the next request.
  client_settings.keep_cookies = true;
  base::HttpClient client(client_settings);
  nlohmann::ordered_json body = {{"pin", pin}};
  base::HttpResponse answer =
      client.post_json(base_url + std::string(LOGIN_ENDPOINT.path), body, endpoint_options(LOGIN_ENDPOINT));
  if (answer.status != 200) {
    base::print_line("Failed to authenticate against photobooth backend (HTTP " + std::to_string(answer.status) + ").");
    return std::nullopt;
  }
  return client;
}

bool _request_photobooth_graceful_shutdown(const base::SettingsSection& settings,
                                           const base::HttpClientSettings& http) {
  try {
    std::optional<base::HttpClient> client = sign_in_to_photobooth(settings, http);
    // A refused login has already printed its line; an empty address or PIN ends here silently.
    if (!client) return false;
    std::string base_url = without_trailing_slashes(base::trim(_get_photobooth_backend_url(settings)));
    base::HttpResponse answer =
        client->post_json(base_url + std::string(SHUTDOWN_ENDPOINT.path), nlohmann::ordered_json::object(),
                          endpoint_options(SHUTDOWN_ENDPOINT));
    if (answer.status == 200) return true;
    base::print_line("Photobooth backend shutdown endpoint returned HTTP " + std::to_string(answer.status) + ".");
    return false;
  } catch (const base::HttpTransportError& e) {
    base::print_line(std::string("Could not reach photobooth backend for graceful shutdown: ") + e.what());
    return false;
  }
}

} // namespace photobooth
