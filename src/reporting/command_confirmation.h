// The command confirmation: the one exchange in which the booth tells the status backend what became of a
// remote command or of a message shown on its screen. It goes to the status endpoint with the API key in
// its body, is tried once and never repeated. Any thread, several at once; each call makes its own request.
#pragma once

#include "base/http_client.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <string>
#include <string_view>

namespace reporting {

/// The time-out of the confirmation, for connecting and for each wait for data; the whole exchange ends
/// by twice it (base::DEFAULT_DEADLINE_FACTOR).
inline constexpr std::chrono::milliseconds COMMAND_CONFIRMATION_TIMEOUT{5000};

/// The confirmation's body, members in this order: action "command_executed", computer_name, status,
/// message, api_key.
nlohmann::ordered_json command_execution_status(std::string_view computer_name, std::string_view status,
                                                std::string_view message, std::string_view api_key);

/// POSTs `body` (in the backend's JSON form) to `server_url` as it is. Only the answer 200 counts as
/// delivered; any other answer and every transport failure (an empty URL included) print one line, with
/// `api_key` never shown. Never throws for a failed exchange.
void post_command_confirmation(const std::string& server_url, const nlohmann::ordered_json& body,
                               std::string_view api_key, const base::HttpClientSettings& http,
                               std::chrono::milliseconds timeout = COMMAND_CONFIRMATION_TIMEOUT);

} // namespace reporting
