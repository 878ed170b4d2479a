/*
 * Gathers what the commands need to know about products: which manifest to use, what it offers and
 * what is installed. A manifest, fresh or saved, is loaded into a Releases object, and
 * product_states then joins that object's answers with the store's record of each product.
 */
#include "state.h"

#include <ctime>

namespace tavirel::tavirelctl {

namespace api = launcher::api;
namespace store = launcher::store;

Releases releases_by_product(const api::Manifest& manifest) {
  Releases releases;
  releases.set_manifest(manifest);
  return releases;
}

const api::Release* find_release(const Releases& releases, std::string_view product) {
  return releases.release(product);
}

ManifestChoice fresh_manifest() {
  ManifestChoice choice;
  choice.manifest = api::manifest();
  // The local clock at the moment the reply has arrived. The other fields keep their defaults.
  choice.fetched_ts = static_cast<std::int64_t>(std::time(nullptr));
  return choice;
}

ManifestChoice manifest_or_cache() {
  try {
    return fresh_manifest();
  } catch (const api::ApiError& error) {
    api::ManifestCache cache = api::load_manifest_cache();
    // With nothing saved to show, the server's own error goes on to the caller, not one about the
    // missing cache.
    if (!cache.manifest) throw;
    return ManifestChoice{
        .manifest = std::move(*cache.manifest), .cached = true, .fetched_ts = cache.ts, .server_error = error.what(),
        .failure = error.kind()};
  }
}

bool is_installed_product(std::string_view product) {
  for (const auto& [code, entry] : store::installed_apps())
    if (code == product) return true;
  return false;
}

std::string display_name_of(std::string_view product, const api::Release* release) {
  // A temporary Releases holding at most this one release answers the question, so names follow
  // the same rule here as in product_states.
  Releases releases;
  if (release) releases.set_manifest(api::Manifest{.releases = {*release}});
  return releases.display_name(product);
}

std::vector<ProductState> product_states(const Releases& releases) {
  std::vector<ProductState> states;
  for (const std::string& product : releases.products()) {
    const api::Release* release = releases.release(product);
    ProductState state{.product = product,
                       .display_name = releases.display_name(product),
                       .status = std::string(launcher::controller::status_name(releases.status_of(product)))};
    // Both versions are optional: a product may be offered but not installed, or installed but no
    // longer offered.
    if (const auto installed = store::get(product)) state.installed_version = installed->version;
    if (release) state.offered_version = release->version_text;
    states.push_back(std::move(state));
  }
  return states;
}

}  // namespace tavirel::tavirelctl
