// Messages from the status backend on the booth screen: the hand-over to the photobooth software's local
// interface, and the watch that asks it every two seconds whether the message was confirmed there. The
// message endpoints are plain requests without sign-in or cookies. Message texts come from outside: they
// travel as JSON values and are never read as a format or a script.
//
// Thread rule: every function runs on its caller's thread and keeps no state between calls. The forward
// runs on a remote command's thread, the watch on a background thread of its own; both block. Only
// MessageWatches keeps state, under a lock of its own.
#pragma once

#include "base/http_client.h"
#include "base/stop_event.h"
#include "photobooth/local_interface.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace photobooth {

/// The longest text handed to the photobooth software, in characters (code points).
inline constexpr std::size_t MAX_PHOTOBOOTH_MESSAGE_CHARACTERS = 4000;

/// The duration as a whole number of seconds, 0 or more: a whole number as it is, a floating-point number
/// cut toward zero, true 1, a text holding a whole decimal number (sign and blanks allowed, ASCII digits)
/// that number; everything else, and a value beyond the range, counts 0; a negative result becomes 0.
long long message_duration_seconds(const nlohmann::ordered_json& value);

/// The text sent and shown: `message_text` when it is a non-empty text, else `fallback`.
std::string message_text_or(const nlohmann::ordered_json& message_text, std::string_view fallback);

/// The body of POST /api/system/messages, members in this order: message_id, text (cut to its first
/// MAX_PHOTOBOOTH_MESSAGE_CHARACTERS characters), duration_seconds, include_contact_info. `fallback_text`
/// stands in for a message text that is empty or no text.
nlohmann::ordered_json photobooth_message_body(std::string_view message_id, const nlohmann::ordered_json& message_text,
                                               const nlohmann::ordered_json& duration_seconds,
                                               const nlohmann::ordered_json& include_contact_info,
                                               std::string_view fallback_text);

/// Posts `body` to `base_url` + "/api/system/messages" (`timeout` for connecting and each wait, twice it for
/// the whole exchange; no cookies). True only for the answer 200. Never throws for a failed exchange: a
/// transport failure and any other status each print one line.
bool forward_message_to_photobooth(const std::string& base_url, const nlohmann::ordered_json& body,
                                   const base::HttpClientSettings& http,
                                   std::chrono::milliseconds timeout = MESSAGES_ENDPOINT.timeout);

/// `base_url` + "/api/system/messages/" + the id percent-encoded as one path segment.
std::string message_status_url(const std::string& base_url, std::string_view message_id);

/// The name of a message in the printed confirmation: the first line of the text with white space trimmed
/// at both ends (leading empty lines skipped), when the message is a text holding more than white space;
/// else `fallback`.
std::string acknowledgement_label(const nlohmann::ordered_json& message_text, std::string_view fallback);

/// How one answer of the status request reads.
enum class MessageStatusReading {
  NotFound,     ///< 404: the photobooth software does not know the message (yet)
  Acknowledged, ///< below 400, and the member `acknowledged` is the JSON literal true
  Pending,      ///< below 400 without that; a body that is no JSON counts as an empty object
  Failed,       ///< 400 or more, other than 404
};
MessageStatusReading read_message_status(const base::HttpResponse& answer);

/// The rhythm and the limits of the watch; tests shorten them.
struct MessageWatchSettings {
  /// The wait between two polls, on the stop event.
  std::chrono::milliseconds poll_interval{std::chrono::seconds(2)};
  /// Answers 404 in a row that make the watch give up.
  int not_found_limit = 5;
  /// Failed polls in all (not necessarily in a row) that make the watch give up.
  int error_limit = 5;
  /// The time-out of each status request.
  std::chrono::milliseconds request_timeout{std::chrono::seconds(5)};
};

/// How a watch ended.
enum class MessageWatchEnd {
  Acknowledged, ///< confirmed on the booth: printed, nothing more to do
  FallBack,     ///< not known or not reachable: the caller shows the message itself
  Stopped,      ///< the agent is stopping: nothing is shown
};

/// Polls `status_url` until the message is confirmed, the not-found or the failure limit is reached, or
/// `stop` is set (during a wait, or before a poll). Prints the confirmation, the not-found line and one line
/// per failed poll. Never throws for a failed exchange.
MessageWatchEnd watch_message_acknowledgement(const std::string& status_url, std::string_view message_id,
                                              std::string_view label, const base::StopEvent& stop,
                                              const base::HttpClientSettings& http,
                                              const MessageWatchSettings& settings = {});

/// The most acknowledgement watches that run at the same time. A backend that sends message after message
/// to a booth that never confirms them would otherwise add one polling thread per message for good.
inline constexpr std::size_t MAX_MESSAGE_WATCHES = 8;

/// The running acknowledgement watches: one per message id, at most MAX_MESSAGE_WATCHES at a time. A
/// message beyond them is still on the booth screen; only its local fall-back is lost. Any thread.
class MessageWatches {
public:
  /// One watch's place, given back when it is destroyed. Moves only.
  class Place {
  public:
    Place(Place&& other) noexcept;
    Place& operator=(Place&&) = delete;
    ~Place();

  private:
    friend class MessageWatches;
    Place(MessageWatches& owner, std::string message_id) : owner_(&owner), message_id_(std::move(message_id)) {}
    MessageWatches* owner_;
    std::string message_id_;
  };

  /// A place for the watch of `message_id`; none, with one line printed, when that message is watched
  /// already or every place is taken.
  std::optional<Place> take(const std::string& message_id);
  std::size_t running() const;

private:
  void give_back(const std::string& message_id);

  mutable std::mutex mutex_;
  std::set<std::string> message_ids_;
};

} // namespace photobooth
