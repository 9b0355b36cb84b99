#include "photobooth/messages.h"

#include "base/log.h"
#include "base/text.h"
#include "base/unicode.h"
#include "photobooth/local_interface.h"

#include <cmath>
#include <limits>
#include <optional>
#include <utility>

namespace photobooth {

namespace {

using json = nlohmann::ordered_json;

base::HttpClient plain_client(const base::HttpClientSettings& http) {
  base::HttpClientSettings settings = http;
  settings.keep_cookies = false;
  return base::HttpClient(settings);
}

} // namespace

bool truthy(const json& value) {
  switch (value.type()) {
  case json::value_t::null:
  case json::value_t::discarded:
    return false;
  case json::value_t::boolean:
    return value.get<bool>();
  case json::value_t::number_integer:
    return value.get<long long>() != 0;
  case json::value_t::number_unsigned:
    return value.get<unsigned long long>() != 0;
  case json::value_t::number_float:
    return value.get<double>() != 0.0;
  case json::value_t::string:
    return !value.get_ref<const std::string&>().empty();
  case json::value_t::array:
  case json::value_t::object:
  case json::value_t::binary:
    return !value.empty();
  }
  return false;
}

long long message_duration_seconds(const json& value) {
  constexpr long long kMax = std::numeric_limits<long long>::max();
  long long seconds = 0;
  switch (value.type()) {
  case json::value_t::boolean:
    seconds = value.get<bool>() ? 1 : 0;
    break;
  case json::value_t::number_integer:
    seconds = value.get<long long>();
    break;
  case json::value_t::number_unsigned: {
    const auto number = value.get<unsigned long long>();
    seconds = number > static_cast<unsigned long long>(kMax) ? 0 : static_cast<long long>(number);
    break;
  }
  case json::value_t::number_float: {
    const double number = std::trunc(value.get<double>());
    // 2^63 is the first double past the range; NaN fails both comparisons.
    seconds = number >= -9.2233720368547758e18 && number < 9.2233720368547758e18 ? static_cast<long long>(number) : 0;
    break;
  }
  case json::value_t::string:
    seconds = base::parse_whole_number(value.get_ref<const std::string&>()).value_or(0);
    break;
  default:
    break;
  }
  return seconds < 0 ? 0 : seconds;
}

std::string message_text_or(const json& message_text, std::string_view fallback) {
  if (message_text.is_string() && !message_text.get_ref<const std::string&>().empty()) {
    return message_text.get<std::string>();
  }
  return std::string(fallback);
}

json photobooth_message_body(std::string_view message_id, const json& message_text, const json& duration_seconds,
                             const json& include_contact_info, std::string_view fallback_text) {
  const std::string text = message_text_or(message_text, fallback_text);
  json body = json::object();
  body["message_id"] = std::string(message_id);
  body["text"] = std::string(base::first_code_points(text, kMaxPhotoboothMessageCharacters));
  body["duration_seconds"] = message_duration_seconds(duration_seconds);
  body["include_contact_info"] = truthy(include_contact_info);
  return body;
}

bool forward_message_to_photobooth(const std::string& base_url, const json& body,
                                   const base::HttpClientSettings& http) {
  try {
    base::HttpClient client = plain_client(http);
    base::HttpResponse answer =
        client.post_json(base_url + std::string(kMessagesEndpoint.path), body, endpoint_options(kMessagesEndpoint));
    if (answer.status != 200) {
      base::print_line("Fotobox-Software hat die Nachricht abgelehnt (HTTP " + std::to_string(answer.status) +
                       "): " + answer.text());
      return false;
    }
    base::print_line("Nachricht " + body.value("message_id", std::string()) + " an Fotobox-Software übermittelt.");
    return true;
  } catch (const base::HttpTransportError& e) {
    base::print_line(std::string("Fehler beim Weiterleiten der Nachricht an die Fotobox-Software: ") + e.what());
    return false;
  }
}

std::string message_status_url(const std::string& base_url, std::string_view message_id) {
  return base_url + std::string(kMessageStatusEndpoint.path) + base::percent_encode_path_segment(message_id);
}

std::string acknowledgement_label(const json& message_text, std::string_view fallback) {
  if (!message_text.is_string()) return std::string(fallback);
  const std::string stripped = base::strip_unicode(message_text.get_ref<const std::string&>());
  if (stripped.empty()) return std::string(fallback);
  return base::strip_unicode(base::first_line(stripped));
}

MessageStatusReading read_message_status(const base::HttpResponse& answer) {
  if (answer.status == 404) return MessageStatusReading::kNotFound;
  if (answer.status >= 400) return MessageStatusReading::kFailed;
  json document;
  try {
    document = answer.json();
  } catch (const base::HttpJsonError&) {
    return MessageStatusReading::kPending;
  }
  // Only an object can say so; a JSON value of another kind is no confirmation either.
  if (!document.is_object()) return MessageStatusReading::kPending;
  auto found = document.find("acknowledged");
  if (found != document.end() && found->is_boolean() && found->get<bool>()) return MessageStatusReading::kAcknowledged;
  return MessageStatusReading::kPending;
}

MessageWatchEnd watch_message_acknowledgement(const std::string& status_url, std::string_view message_id,
                                              std::string_view label, const base::StopEvent& stop,
                                              const base::HttpClientSettings& http,
                                              const MessageWatchSettings& settings) {
  base::HttpRequestOptions options = endpoint_options(kMessageStatusEndpoint);
  options.timeout = settings.request_timeout;
  const double wait_seconds = std::chrono::duration<double>(settings.poll_interval).count();
  int not_found = 0;
  int errors = 0;
  // A stop that is already set ends the watch before its next poll: the window is being closed, and no
  // dialog is built on a root window that is going away.
  while (!stop.is_set()) {
    std::optional<std::string> failure;
    try {
      base::HttpClient client = plain_client(http);
      base::HttpResponse answer = client.get(status_url, options);
      const MessageStatusReading reading = read_message_status(answer);
      if (reading == MessageStatusReading::kNotFound) {
        if (++not_found >= settings.not_found_limit) {
          base::print_line("Nachricht " + std::string(message_id) +
                           " nicht im Photobooth-Backend gefunden. Fallback wird verwendet.");
          return MessageWatchEnd::kFallBack;
        }
      } else {
        not_found = 0;
        if (reading == MessageStatusReading::kAcknowledged) {
          base::print_line("Nachricht '" + std::string(label) + "' in der Fotobox bestätigt.");
          return MessageWatchEnd::kAcknowledged;
        }
        if (reading == MessageStatusReading::kFailed) {
          try {
            answer.raise_for_status();
            failure = "HTTP " + std::to_string(answer.status) + " for url: " + answer.url;
          } catch (const base::HttpStatusError& e) {
            failure = e.what();
          }
        }
      }
    } catch (const base::HttpTransportError& e) {
      failure = e.what();
    }
    if (failure) {
      ++errors;
      base::print_line("Fehler beim Abfragen des Nachrichtenstatus: " + *failure);
      if (errors >= settings.error_limit) return MessageWatchEnd::kFallBack;
    }
    if (stop.wait_for(wait_seconds)) return MessageWatchEnd::kStopped;
  }
  return MessageWatchEnd::kStopped;
}

MessageWatches::Place::Place(Place&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)), message_id_(std::move(other.message_id_)) {}

MessageWatches::Place::~Place() {
  if (owner_) owner_->give_back(message_id_);
}

std::optional<MessageWatches::Place> MessageWatches::take(const std::string& message_id) {
  std::string_view refusal;
  {
    std::lock_guard lock(mutex_);
    if (message_ids_.contains(message_id)) {
      refusal = "sie wird schon überwacht.";
    } else if (message_ids_.size() >= kMaxMessageWatches) {
      refusal = "zu viele offene Nachrichten.";
    } else {
      message_ids_.insert(message_id);
      return Place(*this, message_id);
    }
  }
  base::print_line("Nachricht " + message_id + " wird nicht auf Bestätigung überwacht: " + std::string(refusal));
  return std::nullopt;
}

std::size_t MessageWatches::running() const {
  std::lock_guard lock(mutex_);
  return message_ids_.size();
}

void MessageWatches::give_back(const std::string& message_id) {
  std::lock_guard lock(mutex_);
  message_ids_.erase(message_id);
}

} // namespace photobooth
