#include "state.h"

#include <ctime>

namespace tavirel::tavirelctl {

namespace api = launcher::api;
namespace store = launcher::store;

Releases releases_by_product(const Json& manifest) {
  Releases releases;
  releases.set_manifest(manifest);
  return releases;
}

const Json* find_release(const Releases& releases, std::string_view product) { return releases.release(product); }

ManifestChoice fresh_manifest() {
  ManifestChoice choice;
  choice.manifest = api::manifest();
  choice.fetched_ts = static_cast<std::int64_t>(std::time(nullptr));
  return choice;
}

ManifestChoice manifest_or_cache() {
  try {
    return fresh_manifest();
  } catch (const api::ApiError& error) {
    api::ManifestCache cache = api::load_manifest_cache();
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

std::string display_name_of(std::string_view product, const Json* release) {
  Releases releases;
  if (release) releases.set_manifest(Json{{"releases", Json::array({*release})}});
  return releases.display_name(product);
}

std::vector<ProductState> product_states(const Releases& releases) {
  std::vector<ProductState> states;
  for (const std::string& product : releases.products()) {
    const Json* release = releases.release(product);
    ProductState state{.product = product,
                       .display_name = releases.display_name(product),
                       .status = std::string(launcher::controller::status_name(releases.status_of(product)))};
    if (const auto installed = store::get(product)) state.installed_version = installed->version;
    if (release && release->contains("version") && (*release)["version"].is_string())
      state.offered_version = (*release)["version"].get<std::string>();
    states.push_back(std::move(state));
  }
  return states;
}

}  // namespace tavirel::tavirelctl
