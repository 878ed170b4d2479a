// A reply of the release server, read as the launcher reads one: parsed as
// replies are, then taken as a manifest's records (its releases, notices and
// launcher record, each release's metadata through the catalog, the update
// check and the name checks an install makes) and as download information (its
// record, the file name check). The same bytes are also read back as the
// saved manifest cache. Invariants: the parsed value prints and parses back
// equal; the readers never throw (the name checks only InstallerError); what
// they return has the documented shape.
#define FUZZ_TARGET "release_reply"

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "launcher/app.h"
#include "launcher/catalog.h"
#include "launcher/installer/install.h"
#include "launcher/installer/names.h"
#include "launcher/release_client/api.h"
#include "launcher/release_client/server_json.h"
#include "support/scratch.h"

namespace {

namespace api = tavirel::launcher::api;
namespace catalog = tavirel::launcher::catalog;
namespace installer = tavirel::launcher::installer;
using Json = api::Json;

// The name checks refuse with InstallerError and nothing else.
template <typename Check>
void name_check(Check&& check) {
  try {
    check();
  } catch (const installer::InstallerError&) {
  }
}

void read_as_manifest(const api::Manifest& manifest) {
  std::vector<std::string> codes;
  std::map<std::string, Json, std::less<>> metas;
  const tavirel::launcher::store::InstallEntry installed{{.version = "1.0", .sha256 = "AB"}};
  for (const api::Release& release : manifest.releases) {
    const std::string& code = release.product;
    FUZZ_CHECK(!code.empty(), "a release with an empty product");
    FUZZ_CHECK(release.meta.is_object(), "meta is no object");
    FUZZ_CHECK(release.size >= 0 && release.created_at >= 0, "a negative size or time");
    FUZZ_CHECK(!release.version_text || *release.version_text == release.version, "two versions of one release");
    const catalog::ProductDescription product = catalog::describe_product(code, release.meta);
    FUZZ_CHECK(product.code == code, "the description names another product");
    FUZZ_CHECK(!product.display_name.empty() && !product.kind.empty() && !product.filter.empty(),
               "an empty display name, kind or filter");
    if (product.local_ui_ports) {
      const auto [first, last] = *product.local_ui_ports;
      FUZZ_CHECK(1 <= first && first <= last && last <= 65535 && last - first <= 100, "a port range out of bounds");
    }
    FUZZ_CHECK(!tavirel::launcher::parse_version(release.version).empty(), "an empty version");
    (void)installer::needs_update(installed, release);
    name_check([&] { (void)installer::safe_segment(code, "제품"); });
    name_check([&] { (void)installer::safe_segment(release.version, "버전"); });
    for (const std::string& required : product.requires_)
      name_check([&] { (void)installer::safe_segment(required, "공용 구성요소"); });
    codes.push_back(code);
    metas.emplace(code, release.meta);
  }
  (void)catalog::filter_titles(codes, metas);
  for (const api::Notice& notice : manifest.notices)
    FUZZ_CHECK(notice.created_at >= 0, "a notice with a negative time");
  if (manifest.launcher) {
    FUZZ_CHECK(!manifest.launcher->version.empty(), "a launcher record without a version");
    (void)tavirel::launcher::is_newer_version(manifest.launcher->version, tavirel::launcher::APP_VERSION);
  }
}

void read_as_download_info(const Json& reply) {
  const std::optional<api::DownloadInfo> info = api::download_info_of(reply);
  if (!info) return;
  FUZZ_CHECK(!info->url.empty(), "accepted without a url");
  name_check([&] {
    const std::string name = installer::safe_file_name(info->file_name);
    FUZZ_CHECK(name.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos && name != "." && name != "..",
               "a file name that is a path: " + name);
  });
  FUZZ_CHECK(info->size >= 0, "a negative size");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tavirel::fuzz::data_root();
  const std::string_view text = tavirel::fuzz::as_text(data, size);
  if (const std::optional<Json> value = tavirel::launcher::server_json::parse(text)) {
    const std::optional<Json> again = tavirel::launcher::server_json::parse(value->dump());
    FUZZ_CHECK(again && *again == *value, "the parsed value does not print back to itself");
    read_as_manifest(api::manifest_of(*value));
    read_as_download_info(*value);
  }

  // The cache file as another process (or a damaged disk) may have left it.
  tavirel::fuzz::write_bytes(api::manifest_cache_file(), data, size);
  const api::ManifestCache cache = api::load_manifest_cache();
  if (cache.manifest) read_as_manifest(*cache.manifest);
  return 0;
}
