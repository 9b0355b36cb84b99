#include "reporting/reporting_config.h"

#include "base/text.h"

namespace reporting {

namespace {

// Each call works on one copy of the section, so a settings save or import that replaces the section
// meanwhile is seen whole or not at all, never as a mixture of old mode and new address.
base::SettingsSection snapshot(const base::SettingsSection& settings) {
  return base::SettingsSection(settings.entries());
}

bool portal_mode(const base::SettingsSection& section) {
  return !section.empty() && section.get("server_mode", SERVER_MODE_CUSTOM) == SERVER_MODE_VELISTO;
}

} // namespace

bool uses_velisto_server_mode(const base::SettingsSection& settings) { return portal_mode(snapshot(settings)); }

bool has_valid_reporting_configuration(const base::SettingsSection& settings) {
  base::SettingsSection section = snapshot(settings);
  if (section.empty()) return false;
  if (portal_mode(section)) return true;
  auto server_url = section.get("server_url");
  auto api_key = section.get("api_key");
  return server_url && !server_url->empty() && api_key && !api_key->empty();
}

std::string get_effective_server_url(const base::SettingsSection& settings) {
  base::SettingsSection section = snapshot(settings);
  if (section.empty()) return "";
  if (portal_mode(section)) return VELISTO_STATUS_ENDPOINT;
  return base::trim(section.get("server_url", ""));
}

std::string get_effective_api_key(const base::SettingsSection& settings, const SetupCodeSource& setup_code) {
  base::SettingsSection section = snapshot(settings);
  if (section.empty()) return "";
  if (portal_mode(section)) return setup_code ? setup_code() : std::string();
  return base::trim(section.get("api_key", ""));
}

std::string get_effective_admin_backend_url(const base::SettingsSection& settings) {
  base::SettingsSection section = snapshot(settings);
  if (section.empty()) return "";
  if (portal_mode(section)) return std::string(VELISTO_PORTAL_URL);
  return base::trim(section.get("admin_backend_url", ""));
}

} // namespace reporting
