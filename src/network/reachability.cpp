// The reachability test: a plain TCP connection to each target in turn, through the platform seam.
#include "network/network_status.h"

namespace network {

const std::vector<ConnectionTarget>& connection_targets() {
  // Cloudflare, Google and Quad9: three operators, so one operator's outage or block is not "offline".
  // Never destroyed: a status refresh or report may still test the connection while the process ends.
  static const std::vector<ConnectionTarget>& targets =
      *new std::vector<ConnectionTarget>{{"1.1.1.1", 53}, {"8.8.8.8", 53}, {"9.9.9.9", 53}};
  return targets;
}

bool _has_internet_connection(platform::System& system, const std::vector<ConnectionTarget>& targets,
                              std::chrono::milliseconds timeout) {
  // One after another, never in parallel: the first answer decides, and nothing else is opened.
  for (const auto& [host, port] : targets) {
    if (system.tcp_connect(host, port, timeout)) return true;
  }
  return false;
}

} // namespace network
