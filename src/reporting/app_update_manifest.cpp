// StatusAgentApp members of the update manifest.
#include "app/status_agent_app.h"

#include <stdexcept>

namespace app {

reporting::UpdateManifestProducts StatusAgentApp::_fetch_update_manifest_products(bool /*force_refresh*/) {
  // The manifest fetch and its cache are not built yet: every caller takes this as a failed fetch.
  throw std::runtime_error("Das Update-Manifest wird in dieser Version noch nicht geladen.");
}

} // namespace app
