/*
 * Builds the JSON body that reports a command's result and posts it once to the backend. The API
 * key travels inside the body, and the same key is passed separately so that it can be blanked out
 * of printed lines. Failures end in the log and are not returned to the caller.
 */
#include "reporting/command_confirmation.h"

#include "base/log.h"
#include "reporting/status_report.h"

namespace reporting {

nlohmann::ordered_json command_execution_status(std::string_view computer_name, std::string_view status,
                                                std::string_view message, std::string_view api_key) {
  nlohmann::ordered_json body;
  body["action"] = "command_executed";
  body["computer_name"] = std::string(computer_name);
  body["status"] = std::string(status);
  body["message"] = std::string(message);
  body["api_key"] = std::string(api_key);
  return body;
}

void post_command_confirmation(const std::string& server_url, const nlohmann::ordered_json& body,
                               std::string_view api_key, const base::HttpClientSettings& http,
                               std::chrono::milliseconds timeout) {
  try {
    base::HttpResponse answer =
        base::HttpClient(http).post_json_text(server_url, json_request_body(body), backend_request(timeout));
    // The answer text is redacted because a backend may echo the request, key included.
    if (answer.status != 200) {
      base::print_line("Error confirming command execution status: HTTP " + std::to_string(answer.status) +
                       ", Response: " + redact(answer.text(), api_key));
    }
  } catch (const base::HttpTransportError& e) {
    base::print_line(std::string("Network error confirming command execution status: ") + redact(e.what(), api_key));
  }
}

} // namespace reporting
