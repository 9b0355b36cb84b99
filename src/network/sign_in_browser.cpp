#include "network/sign_in_browser.h"

#include "base/path_text.h"
#include "base/http_client.h"
#include "base/text.h"
#include "base/unicode.h"

#include <system_error>

namespace network {

namespace fs = std::filesystem;

namespace {

// True for a byte that must not appear in an address handed on: ASCII white space and control
// characters, and the start of a non-ASCII white space or control character (NEL, NBSP, the
// U+2000 range, the line and paragraph separators, the ideographic space).
bool has_blank_or_control(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte <= 0x20 || byte == 0x7F) return true;
    const std::string_view rest = text.substr(i);
    if (byte == 0xC2 && rest.size() >= 2) {
      const auto next = static_cast<unsigned char>(rest[1]);
      if (next <= 0x9F || next == 0xA0) return true; // C1 controls (NEL among them), NBSP
    }
    if (rest.rfind("\xE1\x9A\x80", 0) == 0 || rest.rfind("\xE3\x80\x80", 0) == 0) return true;
    if (byte == 0xE2 && rest.size() >= 3) {
      const auto b1 = static_cast<unsigned char>(rest[1]);
      const auto b2 = static_cast<unsigned char>(rest[2]);
      // U+2000..U+200F, U+2028..U+202F, U+205F..U+206F
      if (b1 == 0x80 && (b2 <= 0x8F || (b2 >= 0xA8 && b2 <= 0xAF))) return true;
      if (b1 == 0x81 && b2 >= 0x9F && b2 <= 0xAF) return true;
    }
  }
  return false;
}

bool path_exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

fs::path edge_below(const std::string& folder) {
  return base::path_from_utf8(folder) / "Microsoft" / "Edge" / "Application" / "msedge.exe";
}

} // namespace

std::string sign_in_target_url(const std::optional<std::string>& url, std::string_view default_url) {
  const std::string target = base::strip_unicode(url && !url->empty() ? *url : std::string(default_url));
  if (base::is_web_address_with_host(target) && !has_blank_or_control(target)) return target;
  return std::string(default_url);
}

std::vector<fs::path> edge_candidates(const platform::System& system) {
  std::vector<fs::path> candidates;
  for (const char* variable : {"PROGRAMFILES(X86)", "PROGRAMFILES"}) {
    if (auto folder = system.getenv(variable); folder && !folder->empty()) candidates.push_back(edge_below(*folder));
  }
  candidates.push_back(base::path_from_utf8("C:/Program Files (x86)/Microsoft/Edge/Application/msedge.exe"));
  candidates.push_back(base::path_from_utf8("C:/Program Files/Microsoft/Edge/Application/msedge.exe"));
  if (auto found = platform::find_in_path(system, "msedge")) candidates.push_back(*found);
  return candidates;
}

std::vector<std::string> edge_command(const fs::path& edge, const std::string& target_url) {
  return {base::path_to_utf8(edge), "--app=" + target_url, "--window-size=1200,800"};
}

SignInLaunchResult launch_captive_portal_browser(platform::System& system, const std::optional<std::string>& url,
                                                 std::string_view default_url) {
  const std::string target = sign_in_target_url(url, default_url);
  std::optional<std::string> last_edge_failure;
  for (const fs::path& candidate : edge_candidates(system)) {
    if (!path_exists(candidate)) continue;
    try {
      platform::StartOptions options;
      options.detached = true;
      options.new_process_group = true;
      // The browser runs on by itself: its handle is let go at once and nothing waits for it.
      system.start(edge_command(candidate, target), options);
      return {true, "edge"};
    } catch (const std::exception& e) {
      last_edge_failure = e.what();
    }
  }
  try {
    if (system.open_url(target)) return {true, "browser"};
    return {false, last_edge_failure.value_or("No web browser could be started for " + target)};
  } catch (const std::exception& e) {
    return {false, last_edge_failure.value_or(e.what())};
  }
}

} // namespace network
