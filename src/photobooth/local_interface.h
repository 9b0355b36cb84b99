// The photobooth software's local HTTP interface: its base address, the admin PIN, the signed-in client
// of one operation and the graceful shutdown request. Every admin request follows a sign-in on a client
// of its own that keeps the sign-in's cookie and is closed when the operation ends; the message
// endpoints are plain requests without sign-in or cookies. The PIN travels only in the sign-in body and
// is never printed; the sign-in and admin requests are not redirected, so the PIN cannot travel on.
// Runs on the caller's thread; no state between calls.
#pragma once

#include "base/http_client.h"
#include "base/settings_section.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace photobooth {

/// Plain HTTP to the IPv4 loopback address on port 8000, no path.
inline constexpr std::string_view DEFAULT_PHOTOBOOTH_BACKEND_URL = "http://127.0.0.1:8000";

/// One endpoint of the local interface: a path below the base address and its time-out (for connecting and
/// each wait; a request ends by twice it).
struct PhotoboothEndpoint {
  std::string_view method;
  std::string_view path;
  std::chrono::milliseconds timeout;
};

inline constexpr PhotoboothEndpoint LOGIN_ENDPOINT{"POST", "/api/admin/login", std::chrono::seconds(3)};
inline constexpr PhotoboothEndpoint SHUTDOWN_ENDPOINT{"POST", "/api/admin/shutdown", std::chrono::seconds(3)};
inline constexpr PhotoboothEndpoint EVENT_ASSISTANT_READ_ENDPOINT{"GET", "/api/admin/event-assistant",
                                                                  std::chrono::seconds(3)};
inline constexpr PhotoboothEndpoint EVENT_ASSISTANT_WRITE_ENDPOINT{"POST", "/api/admin/event-assistant",
                                                                   std::chrono::seconds(5)};
inline constexpr PhotoboothEndpoint MESSAGES_ENDPOINT{"POST", "/api/system/messages", std::chrono::seconds(5)};
/// The message id follows as one percent-encoded path segment.
inline constexpr PhotoboothEndpoint MESSAGE_STATUS_ENDPOINT{"GET", "/api/system/messages/", std::chrono::seconds(5)};

/// The most body bytes read of one answer of the local interface (settings, a message status).
inline constexpr std::size_t MAX_PHOTOBOOTH_ANSWER_BYTES = 1024 * 1024;

/// `photobooth_backend_url` trimmed and without trailing slashes; the default when it is blank or missing.
std::string _get_photobooth_backend_url(const base::SettingsSection& settings);

/// `photobooth_admin_pin` trimmed, else `service_pin` trimmed; may be empty.
std::string _get_photobooth_admin_pin(const base::SettingsSection& settings);

/// The request options of an endpoint: its time-out, MAX_PHOTOBOOTH_ANSWER_BYTES, and no redirects for
/// the admin requests.
base::HttpRequestOptions endpoint_options(const PhotoboothEndpoint& endpoint);

/// Signs in on a fresh client that keeps the answer's cookie. None, without a request, when the base
/// address or the PIN is empty; none after the printed authentication line when the answer is not 200.
/// Throws base::HttpTransportError; the operation reports it in its own words.
std::optional<base::HttpClient> sign_in_to_photobooth(const base::SettingsSection& settings,
                                                      const base::HttpClientSettings& http);

/// Signs in and asks the photobooth software to shut down; true only when that was answered with 200.
/// Never throws for a failed exchange: each failure is one printed line and false.
bool _request_photobooth_graceful_shutdown(const base::SettingsSection& settings, const base::HttpClientSettings& http);

} // namespace photobooth
