// What the launcher's window would show about products, computed from the same
// core calls: the manifest (fresh, or the cached one when the server cannot be
// reached), the product list in the window's order, display names and the
// status word of each product.
//
// The status words are the window's own (the controller's state): here a
// product is never busy, running or being launched, since tavirelctl runs no
// jobs and the launcher's process registry lives in the launcher's memory.
//
// Threads: the main thread.
// Failures: fresh_manifest throws api::ApiError; manifest_or_cache throws it only
// when there is no cached manifest either. The rest only read and never throw.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "launcher/controller/state.h"
#include "launcher/release_client/api.h"
#include "launcher/store.h"

namespace tavirel::tavirelctl {

using Json = nlohmann::ordered_json;

// The manifest as the window holds it: release records by product code in
// manifest order (a product listed twice keeps its first place and takes the
// later record), the product order, statuses and names.
using Releases = launcher::controller::State;
Releases releases_by_product(const launcher::api::Manifest& manifest);
const launcher::api::Release* find_release(const Releases& releases, std::string_view product);

struct ManifestChoice {
  launcher::api::Manifest manifest;
  bool cached = false;        // the server could not be reached; this is the cache
  std::int64_t fetched_ts = 0;  // when the manifest was received
  std::string server_error;   // the server's failure when cached
  launcher::api::ApiError::Kind failure = launcher::api::ApiError::Kind::connection;  // its kind
};
ManifestChoice fresh_manifest();
ManifestChoice manifest_or_cache();

struct ProductState {
  std::string product;
  std::string display_name;
  std::optional<std::string> installed_version;
  std::optional<std::string> offered_version;
  std::string status;  // "not_installed", "unlisted", "outdated" or "current"
};

// Every product the window lists: those of the manifest in its order, then the
// installed products it does not list, by product code.
std::vector<ProductState> product_states(const Releases& releases);

// True when `product` names an installed product (never a shared runtime).
bool is_installed_product(std::string_view product);

// The installation entry's name when it has one, else the catalog's for the
// product and its release meta.
std::string display_name_of(std::string_view product, const launcher::api::Release* release = nullptr);

}  // namespace tavirel::tavirelctl
