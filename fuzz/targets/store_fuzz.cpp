// installed.json as a hand edit, a damaged disk or another version of the
// launcher may have left it, read and then changed the way installs do.
// Invariants: reading never throws; every product listed reads back by its key,
// and no runtime is listed as a product; recording a product keeps every other
// entry and reads back what was recorded.
#define FUZZ_TARGET "store"

#include <algorithm>
#include <tuple>

#include "launcher/paths.h"
#include "launcher/store.h"
#include "support/scratch.h"

namespace {

namespace store = tavirel::launcher::store;

bool same(const store::InstallFields& a, const store::InstallFields& b) {
  const auto previous = [](const std::optional<store::PreviousInstall>& p) {
    return p ? std::optional(std::tuple(p->version, p->entry, p->sha256)) : std::nullopt;
  };
  return a.version == b.version && a.entry == b.entry && a.display_name == b.display_name && a.kind == b.kind &&
         a.requires_ == b.requires_ && a.runtime_links == b.runtime_links && a.sha256 == b.sha256 &&
         previous(a.previous) == previous(b.previous);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tavirel::fuzz::data_root();
  tavirel::fuzz::write_bytes(tavirel::launcher::paths::installed_file(), data, size);

  const auto apps = store::installed_apps();
  for (const auto& [key, entry] : apps) {
    FUZZ_CHECK(!key.starts_with(store::RUNTIME_KEY_PREFIX), "a runtime listed as a product: " + key);
    const auto again = store::get(key);
    FUZZ_CHECK(again.has_value(), "a listed product does not read back: " + key);
  }
  (void)store::get("runtime:python");

  const store::InstallFields recorded{.version = "2.0",
                                      .entry = "bin\\run.exe",
                                      .display_name = "퍼즈",
                                      .requires_ = {"python"},
                                      .runtime_links = {{"python", "rt/python"}},
                                      .sha256 = "00ff",
                                      .previous = store::PreviousInstall{"1.0", "run.exe", "ee"}};
  store::set_installed("fuzz-recorded", recorded);
  const auto written = store::get("fuzz-recorded");
  FUZZ_CHECK(written && same(*written, recorded), "a recorded product reads back differently");
  const auto after = store::installed_apps();
  for (const auto& app : apps) {
    if (app.first == "fuzz-recorded") continue;
    const auto kept =
        std::find_if(after.begin(), after.end(), [&](const auto& item) { return item.first == app.first; });
    FUZZ_CHECK(kept != after.end() && same(kept->second, app.second),
               "recording another product changed " + app.first);
  }
  return 0;
}
