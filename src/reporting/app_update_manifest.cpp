// StatusAgentApp members of the update manifest: the fetch through the cache and this program's entry.
#include "app/status_agent_app.h"

namespace app {

reporting::UpdateManifestProducts StatusAgentApp::_fetch_update_manifest_products(bool force_refresh) {
  if (!force_refresh) {
    if (std::optional<reporting::UpdateManifestProducts> cached = _get_cached_manifest_products()) return *cached;
  }
  const std::string url = reporting::update_manifest_url(config.get("update_manifest_url"));
  base::HttpClient client(http_client_settings());
  // The request and the parsing run without the cache's lock.
  auto record = std::make_shared<reporting::UpdateManifestCacheRecord>();
  record->products = reporting::fetch_update_manifest(client, url, timings.update_manifest_timeout);
  record->fetched_at = _update_manifest_products_cache.clock();
  _update_manifest_products_cache.replace(record);
  return record->products;
}

std::optional<reporting::UpdateManifestProducts> StatusAgentApp::_get_cached_manifest_products() {
  return _update_manifest_products_cache.fresh(_update_manifest_products_cache.clock());
}

reporting::UpdateManifestEntry StatusAgentApp::_fetch_software_update_manifest() {
  return reporting::own_manifest_entry(_fetch_update_manifest_products(true));
}

} // namespace app
