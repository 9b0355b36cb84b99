// Opening a captive portal's sign-in page for the operator at the kiosk: the Edge browser in app mode with a
// fixed window size, started on its own, else the system's default web browser.
//
// The address reaches the browser as one argument of an argument list, never through a command
// interpreter, and only when it is a plain web address: anything else is replaced by the default page.
// Runs on the GUI thread; blocks only for the existence tests and the process start.
#pragma once

#include "platform/system.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace network {

/// What the launch did: (true, "edge"), (true, "browser") for the default browser, or (false, the error
/// text) when nothing could be started.
struct SignInLaunchResult {
  bool success = false;
  std::string info;
  bool operator==(const SignInLaunchResult&) const = default;
};

/// The address to open: `url` with white space trimmed at both ends when it is an http or https address
/// (the scheme in any capitals) with a host and holds no white space or control character; `default_url`
/// otherwise, also for none and the empty text.
std::string sign_in_target_url(const std::optional<std::string>& url, std::string_view default_url);

/// The places the Edge browser is looked for, in order, duplicates kept: below PROGRAMFILES(X86), below
/// PROGRAMFILES (each when set and not empty), the two standard installation paths, then "msedge" found
/// on the search path.
std::vector<std::filesystem::path> edge_candidates(const platform::System& system);

/// The argument list of an Edge start in app mode for `target_url`.
std::vector<std::string> edge_command(const std::filesystem::path& edge, const std::string& target_url);

/// Starts the first existing Edge candidate that can be started, detached in a new process group, without
/// waiting for it; else hands the address to the default browser. Never throws for these failures: the error
/// text is the last failed Edge start's, else the hand-over's.
SignInLaunchResult launch_captive_portal_browser(platform::System& system, const std::optional<std::string>& url,
                                                 std::string_view default_url);

} // namespace network
