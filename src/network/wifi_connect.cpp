#include "network/wifi_connect.h"

#include "base/path_text.h"
#include "base/text.h"
#include "network/netsh.h"
#include "network/network_status.h"
#include "network/wifi_profile.h"

#include <system_error>
#include <thread>
#include <utility>

namespace network {

namespace {

bool is_ascii(std::string_view text) {
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

bool shows_connected(platform::System& system, const std::string& ssid, platform::Decoding decoding) {
  try {
    const platform::RunResult result = run_netsh(system, SHOW_INTERFACES_ARGUMENTS, decoding);
    const WifiReading reading = parse_wlan_interfaces(result.out);
    return reading.ssid && *reading.ssid == ssid;
  } catch (const CommandFailure&) {
    return false;
  } catch (const platform::ProcessError&) {
    return false;
  }
}

/// Removes the profile file when the import is over, however it ended.
struct RemoveWhenDone {
  std::filesystem::path path;
  ~RemoveWhenDone() {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
};

} // namespace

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
  if (selected_index && *selected_index < networks.size()) return networks[*selected_index];
  if (!base::trim(manual_ssid).empty()) return manual_network(manual_ssid);
  return std::nullopt;
}

std::vector<std::string> add_profile_arguments(const std::filesystem::path& profile_file) {
  return {"wlan", "add", "profile", "filename=\"" + base::path_to_utf8(profile_file) + "\"", "user=current"};
}

std::vector<std::string> connect_arguments(std::string_view ssid) {
  return {"wlan", "connect", "name=\"" + std::string(ssid) + "\"", "ssid=\"" + std::string(ssid) + "\""};
}

bool wait_until_connected(platform::System& system, const std::string& ssid, const ConnectTimings& timings) {
  const auto deadline = std::chrono::steady_clock::now() + timings.connect_check;
  for (;;) {
    // netsh prints in the console's code page; a name outside ASCII may also come as UTF-8.
    if (shows_connected(system, ssid, platform::Decoding::CodePage850)) return true;
    if (!is_ascii(ssid) && shows_connected(system, ssid, platform::Decoding::Utf8)) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(timings.poll_interval, deadline - now));
  }
}

void connect_to_network(platform::System& system, const WifiNetwork& network, const std::string& password,
                        bool auto_connect, const ConnectTimings& timings) {
  {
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
    if (!details.empty()) return details;
  }
  return error.what();
}

} // namespace network
