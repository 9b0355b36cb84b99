#include "photobooth/messages.h"

#include "base/json_number.h"
#include "base/json_truth.h"
#include "base/log.h"
#include "base/text.h"
#include "base/unicode.h"
#include "photobooth/local_interface.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace photobooth {

using json = nlohmann::ordered_json;

long long message_duration_seconds(const json& value) {
  // value_or turns an unusable value into 0 and max lifts a negative one: 7.9 becomes 7, -5 and
  // null become 0.
  return std::max(0LL, base::json_whole_number(value, base::WholeNumberOverflow::Zero).value_or(0));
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
  body["text"] = std::string(base::first_code_points(text, MAX_PHOTOBOOTH_MESSAGE_CHARACTERS));
  body["duration_seconds"] = message_duration_seconds(duration_seconds);
  body["include_contact_info"] = base::json_truthy(include_contact_info);
  return body;
}

bool forward_message_to_photobooth(const std::string& base_url, const json& body, const base::HttpClientSettings& http,
                                   std::chrono::milliseconds timeout) {
  try {
    base::HttpClient client(http);
    base::HttpRequestOptions options = endpoint_options(MESSAGES_ENDPOINT);
    options.timeout = timeout;
    base::HttpResponse answer = client.post_json(base_url + std::string(MESSAGES_ENDPOINT.path), body, options);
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
  return base_url + std::string(MESSAGE_STATUS_ENDPOINT.path) + base::percent_encode_path_segment(message_id);
}

std::string acknowledgement_label(const json& message_text, std::string_view fallback) {
  if (!message_text.is_string()) return std::string(fallback);
  const std::string stripped = base::strip_unicode(message_text.get_ref<const std::string&>());
  if (stripped.empty()) return std::string(fallback);
  // The second strip removes blanks before the line break: "\n Hallo \nWelt" is stripped to "Hallo
  // \nWelt", its first line is "Hallo ", and the label becomes "Hallo".
  return base::strip_unicode(base::first_line(stripped));
}

MessageStatusReading read_message_status(const base::HttpResponse& answer) {
  // Tested first because the next check would read 404 as Failed, and the watch keeps separate
  // limits for the two.
  if (answer.status == 404) return MessageStatusReading::NotFound;
  if (answer.status >= 400) return MessageStatusReading::Failed;
  json document;
  try {
    document = answer.json();
  } catch (const base::HttpJsonError&) {
    return MessageStatusReading::Pending;
  }
  // Only an object can say so; a JSON value of another kind is no confirmation either.
  if (!document.is_object()) return MessageStatusReading::Pending;
  auto found = document.find("acknowledged");
  // is_boolean guards get<bool>, which throws on another type; the text "true" or the number 1
  // stays Pending.
  if (found != document.end() && found->is_boolean() && found->get<bool>()) return MessageStatusReading::Acknowledged;
  return MessageStatusReading::Pending;
}

MessageWatchEnd watch_message_acknowledgement(const std::string& status_url, std::string_view message_id,
                                              std::string_view label, const base::StopEvent& stop,
                                              const base::HttpClientSettings& http,
                                              const MessageWatchSettings& settings) {
  base::HttpRequestOptions options = endpoint_options(MESSAGE_STATUS_ENDPOINT);
  options.timeout = settings.request_timeout;
  const double wait_seconds = std::chrono::duration<double>(settings.poll_interval).count();
  int not_found = 0;
  int errors = 0;
  // A stop that is already set ends the watch before its next poll: the window is being closed, and no
  // dialog is built on a root window that is going away.
  while (!stop.is_set()) {
    std::optional<std::string> failure;
    try {
      base::HttpClient client(http);
      base::HttpResponse answer = client.get(status_url, options);
      const MessageStatusReading reading = read_message_status(answer);
      if (reading == MessageStatusReading::NotFound) {
        // With the default settings an unknown message takes five polls and four waits of 2 s, so
        // about 8 s plus the request times.
        if (++not_found >= settings.not_found_limit) {
          base::print_line("Nachricht " + std::string(message_id) +
                           " nicht im Photobooth-Backend gefunden. Fallback wird verwendet.");
          return MessageWatchEnd::FallBack;
        }
      } else {
        // A transport failure skips this reset, so 404 answers on both sides of one still add up.
        not_found = 0;
        if (reading == MessageStatusReading::Acknowledged) {
          base::print_line("Nachricht '" + std::string(label) + "' in der Fotobox bestätigt.");
          return MessageWatchEnd::Acknowledged;
        }
        if (reading == MessageStatusReading::Failed) {
          failure = answer.status <= 599 ? answer.status_error_text()
                                         : "HTTP " + std::to_string(answer.status) + " for url: " + answer.url;
        }
      }
    } catch (const base::HttpTransportError& e) {
      failure = e.what();
    }
    if (failure) {
      // Never reset, so under the default limit five failures spread over a long watch end it just
      // as five in a row do.
      ++errors;
      base::print_line("Fehler beim Abfragen des Nachrichtenstatus: " + *failure);
      if (errors >= settings.error_limit) return MessageWatchEnd::FallBack;
    }
    // Waiting comes last, so a reached limit returns without delay. A message that stays Pending
    // has no limit of its own: polling goes on until another outcome or the stop ends it.
    if (stop.wait_for(wait_seconds)) return MessageWatchEnd::Stopped;
  }
  return MessageWatchEnd::Stopped;
}

// Clearing the source's owner_ leaves one Place to give the id back. take() relies on this: its
// temporary Place is destroyed while mutex_ is still held, and a give_back from there would lock
// the same mutex again.
MessageWatches::Place::Place(Place&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)), message_id_(std::move(other.message_id_)) {}

MessageWatches::Place::~Place() {
  // owner_ is a plain pointer, so the MessageWatches object must outlive the places it handed out.
  if (owner_) owner_->give_back(message_id_);
}

std::optional<MessageWatches::Place> MessageWatches::take(const std::string& message_id) {
  std::string_view refusal;
  {
    std::lock_guard lock(mutex_);
    if (message_ids_.contains(message_id)) {
      refusal = "sie wird schon überwacht.";
    } else if (message_ids_.size() >= MAX_MESSAGE_WATCHES) {
      refusal = "zu viele offene Nachrichten.";
    } else {
      message_ids_.insert(message_id);
      return Place(*this, message_id);
    }
  }
  // Printed after the lock is released, so output does not hold up other threads; `refusal` points
  // to string literals and stays valid.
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
