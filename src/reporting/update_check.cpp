/*
 * Runs a software update check and decides what the user sees of it, as plain values without GUI
 * calls. run_software_update_check folds the fetch, the version comparison and their failures into
 * one result; update_check_outcome then maps that result, together with whether the check was
 * manual, to a box, a printed line or nothing. An automatic check therefore opens no box unless a
 * newer version is found.
 */
#include "reporting/update_check.h"

#include "base/http_client.h"
#include "base/text.h"
#include "base/unicode.h"

namespace reporting {

bool auto_update_check_enabled(const std::optional<std::string>& setting) {
  std::string value = base::to_lower_ascii(setting.value_or("True"));
  return value == "true" || value == "1" || value == "yes" || value == "on";
}

UpdateCheckResult run_software_update_check(std::string_view app_version,
                                            const std::function<UpdateManifestEntry()>& fetch_own_entry) {
  UpdateCheckResult result;
  // Set before the fetch, so a failed check still carries a version.
  result.latest_version = std::string(app_version);
  try {
    UpdateManifestEntry entry = fetch_own_entry();
    result.latest_version = base::strip_unicode(entry.latest_version);
    result.open_url = base::strip_unicode(entry.open_url);
    // Negative means the running version is the older one. Versions that cannot be compared give 0
    // and so count as not newer.
    result.is_newer = _compare_versions(app_version, result.latest_version) < 0;
  } catch (const std::exception& e) {
    result.error = e.what();
  } catch (...) {
    result.error = "unknown error";
  }
  return result;
}

std::optional<std::string> browser_link(std::string_view open_url) {
  std::string link = base::strip_unicode(open_url);
  for (char c : link) {
    // Plain char may be signed; without the cast, the bytes of non-ASCII characters would be
    // negative and count as control characters.
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return std::nullopt;
  }
  if (!base::is_web_address_with_host(link)) return std::nullopt;
  return link;
}

UpdateCheckOutcome update_check_busy_outcome(bool manual) {
  UpdateCheckOutcome outcome;
  if (!manual) return outcome;
  // The running check's notice borrows the title of the update question.
  outcome.kind = UpdateCheckOutcome::Kind::Info;
  outcome.title_key = "update_available_title";
  outcome.message_key = "update_check_running";
  return outcome;
}

UpdateCheckOutcome update_check_outcome(const UpdateCheckResult& result, bool manual, std::string_view app_version) {
  UpdateCheckOutcome outcome;
  // Tested first, because after a failure the other fields may hold only their starting values and
  // would read as "up to date".
  if (result.error) {
    if (manual) {
      outcome.kind = UpdateCheckOutcome::Kind::Warning;
      outcome.title_key = "error_title";
      outcome.message_key = "update_check_failed_message";
      outcome.message_args = {*result.error};
    } else {
      outcome.kind = UpdateCheckOutcome::Kind::Print;
      outcome.printed = "Update check failed: " + *result.error;
    }
    return outcome;
  }
  std::string shown = base::strip_unicode(result.latest_version);
  if (shown.empty()) shown = std::string(app_version);
  if (result.is_newer) {
    outcome.kind = UpdateCheckOutcome::Kind::Question;
    outcome.title_key = "update_available_title";
    outcome.message_key = "update_available_message";
    outcome.message_args = {std::string(app_version), shown};
    outcome.open_on_yes = browser_link(result.open_url);
    return outcome;
  }
  // Equal, older and incomparable manifest versions all end here; an automatic check keeps the
  // outcome Nothing.
  if (manual) {
    outcome.kind = UpdateCheckOutcome::Kind::Info;
    outcome.title_key = "update_check_up_to_date_title";
    outcome.message_key = "update_check_up_to_date_message";
    outcome.message_args = {std::string(app_version)};
  }
  return outcome;
}

} // namespace reporting
