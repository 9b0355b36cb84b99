/*
 * Joins a Wi-Fi network by running netsh: choose_network settles which network is meant, and
 * connect_to_network imports a temporary profile, sends the connect request and polls the
 * interface report. The import has to come first, because the connect request refers to the
 * profile by name. In each poll, association reduces the reported adapters to one of four answers,
 * which wait_until_connected weighs against two deadlines. Failures of the import, the request or
 * the wait leave connect_to_network as exceptions, and connection_failure_details turns them into
 * text.
 */
#include "network/wifi_connect.h"

#include "base/path_text.h"
#include "base/text.h"
#include "base/unicode.h"
#include "network/netsh.h"
#include "network/network_status.h"
#include "network/wifi_profile.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <utility>

namespace network {

namespace {

/// What one answer of netsh says about the network being joined.
enum class Association {
  Connected,    ///< an adapter is connected to it
  Joining,      ///< not connected, and an adapter is still associating or authenticating
  NotConnected, ///< every adapter is disconnected or connected to another network
  Unclear,      ///< the answer cannot tell
};

/// The UTF-8 sequences of the code points of `text`.
std::vector<std::string_view> code_points(std::string_view text) {
  std::vector<std::string_view> points;
  for (std::size_t i = 0; i < text.size();) {
    // Continuation bytes (10xxxxxx) join the byte before them, and each piece takes at least one
    // byte. So the loop always advances, even on malformed text, and is_ascii can read the first
    // byte of a piece.
    std::size_t length = 1;
    while (i + length < text.size() && (static_cast<unsigned char>(text[i + length]) & 0xC0) == 0x80) ++length;
    points.push_back(text.substr(i, length));
    i += length;
  }
  return points;
}

bool is_ascii(std::string_view code_point) { return static_cast<unsigned char>(code_point[0]) < 0x80; }

// One adapter connected to the network settles the answer at once. Failing that, a single
// unreadable adapter outweighs the others, since it might be the connected one: one "disconnected"
// and one "connected" without an SSID give Unclear, not NotConnected.
Association association(const std::vector<WlanInterface>& interfaces, const std::string& ssid) {
  bool unclear = interfaces.empty();
  bool joining = false;
  for (const WlanInterface& adapter : interfaces) {
    // The English and German state words; any other language cannot be read.
    const std::string state = base::to_lower_unicode(adapter.state);
    if (state == "connected" || state == "verbunden") {
      // A connected adapter that shows another name sets no flag and so counts as not connected.
      if (adapter.ssid && may_show_ssid(*adapter.ssid, ssid)) return Association::Connected;
      if (!adapter.ssid) unclear = true;
    } else if (state == "associating" || state == "authenticating" || state == "discovering") {
      joining = true;
    } else if (state != "disconnected" && state != "disconnecting" && state != "getrennt") {
      unclear = true;
    }
  }
  if (unclear) return Association::Unclear;
  return joining ? Association::Joining : Association::NotConnected;
}

// A failure of netsh becomes Unclear instead of an exception, so a single bad poll does not end
// the waiting.
Association read_association(platform::System& system, const std::string& ssid) {
  try {
    const platform::RunResult result = run_netsh(system, SHOW_INTERFACES_ARGUMENTS, platform::Decoding::CodePage850);
    return association(read_wlan_interfaces(result.out), ssid);
  } catch (const CommandFailure&) {
    return Association::Unclear;
  } catch (const platform::ProcessError&) {
    return Association::Unclear;
  }
}

/// Removes the profile file when the import is over, however it ended.
struct RemoveWhenDone {
  std::filesystem::path path;
  ~RemoveWhenDone() {
    // This overload reports a failed removal through the error code instead of throwing, which
    // matters in a destructor that may run while another exception is unwinding.
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
};

} // namespace

// The base class is initialized before the member, so the message is built while the text is still
// whole and only then is it moved.
NetworkNotConnected::NetworkNotConnected(std::string ssid)
    : std::runtime_error("The Wi-Fi network '" + ssid + "' did not connect."), ssid_(std::move(ssid)) {}

WifiNetwork manual_network(std::string_view ssid_text) {
  WifiNetwork network;
  network.ssid = base::trim(ssid_text);
  network.auth = "WPA2-Personal";
  network.encryption = "AES";
  network.signal.reset();
  network.requires_password = true;
  return network;
}

std::optional<WifiNetwork> choose_network(std::optional<std::size_t> selected_index,
                                          const std::vector<WifiNetwork>& networks, std::string_view manual_ssid) {
  // An index beyond the list, such as 5 with three networks, falls through to the typed name.
  if (selected_index && *selected_index < networks.size()) return networks[*selected_index];
  if (!base::trim(manual_ssid).empty()) return manual_network(manual_ssid);
  return std::nullopt;
}

std::vector<std::string> add_profile_arguments(const std::filesystem::path& profile_file) {
  return {"wlan", "add", "profile", "filename=\"" + base::path_to_utf8(profile_file) + "\"", "user=current"};
}

std::vector<std::string> connect_arguments(std::string_view ssid) {
  // One name serves for both because wlan_profile_document writes the same text as profile name
  // and as SSID.
  return {"wlan", "connect", "name=\"" + std::string(ssid) + "\"", "ssid=\"" + std::string(ssid) + "\""};
}

bool may_show_ssid(std::string_view shown, std::string_view ssid) {
  if (shown == ssid) return true;
  // reachable[j]: the code points of `ssid` read so far may stand as the first j of `shown`.
  const std::vector<std::string_view> theirs = code_points(shown);
  std::vector<bool> reachable(theirs.size() + 1, false);
  reachable[0] = true;
  for (std::string_view ours : code_points(ssid)) {
    std::vector<bool> next(theirs.size() + 1, false);
    for (std::size_t j = 0; j < theirs.size(); ++j) {
      if (!reachable[j]) continue;
      if (is_ascii(ours)) {
        if (theirs[j] == ours) next[j + 1] = true;
        continue;
      }
      for (std::size_t k = j; k < theirs.size() && k < j + 4 && (!is_ascii(theirs[k]) || theirs[k] == "?"); ++k) {
        next[k + 1] = true;
      }
    }
    reachable = std::move(next);
  }
  // Only the full length counts: characters left over in `shown` mean another name.
  return reachable.back();
}

bool wait_until_connected(platform::System& system, const std::string& ssid, const ConnectTimings& timings) {
  const auto deadline = std::chrono::steady_clock::now() + timings.connect_check;
  const auto joining_deadline = deadline + timings.joining_extension;
  for (;;) {
    const Association seen = read_association(system, ssid);
    if (seen == Association::Connected) return true;
    // Read after netsh has answered, so the time a slow answer takes counts towards the deadlines.
    const auto now = std::chrono::steady_clock::now();
    // Before the first deadline only Connected ends the loop. With the default timings, Unclear
    // and NotConnected are settled by the first answer at or after 15 seconds, while Joining may
    // go on until 45.
    if (now >= deadline) {
      if (seen == Association::Unclear) return true;
      if (seen == Association::NotConnected || now >= joining_deadline) return false;
    }
    // The sleep is cut short at the next deadline so that a poll follows it: at 14.4 seconds it
    // lasts 0.6 instead of 1. The tests above leave `now` before joining_deadline, so the
    // difference is positive.
    const auto until = now < deadline ? deadline : joining_deadline;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(timings.poll_interval, until - now));
  }
}

void connect_to_network(platform::System& system, const WifiNetwork& network, const std::string& password,
                        bool auto_connect, const ConnectTimings& timings) {
  {
    // The inner scope removes the file straight after the import, before the long wait, because it
    // can hold the pass-phrase as plain text. It is removed as well when run_netsh throws.
    RemoveWhenDone profile{_create_profile(system.temp_dir(), network, password, auto_connect)};
    run_netsh(system, add_profile_arguments(profile.path));
  }
  run_netsh(system, connect_arguments(network.ssid));
  if (!wait_until_connected(system, network.ssid, timings)) throw NetworkNotConnected(network.ssid);
}

std::string connection_failure_details(const std::exception& error) {
  if (const auto* failure = dynamic_cast<const CommandFailure*>(&error)) {
    const std::string details =
        base::trim(failure->error_output().empty() ? failure->output() : failure->error_output());
    // Tested after trimming, so output made up of blanks falls back to the exception's own text.
    if (!details.empty()) return details;
  }
  return error.what();
}

} // namespace network
