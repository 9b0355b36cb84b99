// Which status backend the booth reports to (the customer's own server or the maker's portal), whether
// reporting is configured at all, and the status endpoint, API key and admin-portal address that follow.
// Read-only over the live settings section, read afresh at every call; any thread.
#pragma once

#include "base/settings_section.h"
#include "reporting/setting_values.h"

#include <functional>
#include <string>
#include <string_view>

namespace reporting {

/// The maker's portal base address: HTTPS, ending in "/". This is the one place to set it.
inline constexpr std::string_view VELISTO_PORTAL_URL = "https://portal.velisto.example/";
/// The portal's status endpoint: the base address followed by the receiver's name.
inline const std::string VELISTO_STATUS_ENDPOINT = std::string(VELISTO_PORTAL_URL) + "status_receiver.php";

/// Yields the setup code, the API key in portal mode (generating it on first use may take seconds).
using SetupCodeSource = std::function<std::string()>;

/// True when the section is not empty and `server_mode` (default "custom") is exactly "velisto".
bool uses_velisto_server_mode(const base::SettingsSection& settings);

/// False for an empty section; true in portal mode; else true when `server_url` and `api_key` are both
/// present and non-empty as stored (blanks count as content).
bool has_valid_reporting_configuration(const base::SettingsSection& settings);

/// The portal's status endpoint, else `server_url` trimmed; "" for an empty section.
std::string get_effective_server_url(const base::SettingsSection& settings);

/// The setup code from `setup_code` in portal mode, else `api_key` trimmed; "" for an empty section.
std::string get_effective_api_key(const base::SettingsSection& settings, const SetupCodeSource& setup_code);

/// The portal's base address, else `admin_backend_url` trimmed; "" for an empty section.
std::string get_effective_admin_backend_url(const base::SettingsSection& settings);

} // namespace reporting
