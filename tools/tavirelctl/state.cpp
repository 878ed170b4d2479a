#include "state.h"

#include <algorithm>
#include <ctime>

#include "launcher/catalog.h"
#include "launcher/installer/install.h"

namespace tavirel::tavirelctl {

namespace api = launcher::api;
namespace store = launcher::store;

Releases releases_by_product(const Json& manifest) {
  Releases releases;
  for (Json& release : api::releases_of(manifest)) {
    const std::string product = release["product"].get<std::string>();
    auto same = std::find_if(releases.begin(), releases.end(), [&](const auto& item) { return item.first == product; });
    if (same != releases.end()) {
      same->second = std::move(release);
    } else {
      releases.emplace_back(product, std::move(release));
    }
  }
  return releases;
}

const Json* find_release(const Releases& releases, std::string_view product) {
  for (const auto& [code, release] : releases)
    if (code == product) return &release;
  return nullptr;
}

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

std::string status_of(const std::optional<store::InstallEntry>& installed, const Json* release) {
  if (!installed) return "not_installed";
  if (!release) return "unlisted";
  if (launcher::installer::needs_update(*installed, *release)) return "outdated";
  return "current";
}

bool is_installed_product(std::string_view product) {
  for (const auto& [code, entry] : store::installed_apps())
    if (code == product) return true;
  return false;
}

std::string display_name_of(std::string_view product, const Json* release) {
  if (const auto entry = store::get(product); entry && !entry->display_name.empty()) return entry->display_name;
  return launcher::catalog::display_name(product, release ? api::meta_of(*release) : Json::object());
}

std::vector<ProductState> product_states(const Releases& releases) {
  std::vector<std::string> products;
  for (const auto& [code, release] : releases) products.push_back(code);
  std::vector<std::string> unlisted;
  for (const auto& [code, entry] : store::installed_apps())
    if (!find_release(releases, code)) unlisted.push_back(code);
  std::sort(unlisted.begin(), unlisted.end());
  products.insert(products.end(), unlisted.begin(), unlisted.end());

  std::vector<ProductState> states;
  for (const std::string& product : products) {
    const Json* release = find_release(releases, product);
    const auto installed = store::get(product);
    ProductState state{.product = product, .display_name = display_name_of(product, release),
                       .status = status_of(installed, release)};
    if (installed) state.installed_version = installed->version;
    if (release && release->contains("version") && (*release)["version"].is_string())
      state.offered_version = (*release)["version"].get<std::string>();
    states.push_back(std::move(state));
  }
  return states;
}

}  // namespace tavirel::tavirelctl
