// doctor: what is wrong on this PC? Each check prints one line: OK, or the
// problem in Korean with what to do about it. "주의" marks what the launcher
// mends by itself or what does not stop it from working; "문제" what needs a
// person. The exit status is 1 when any problem was found.
#include <algorithm>
#include <ctime>
#include <exception>
#include <fstream>
#include <set>

#include "commands.h"
#include "launcher/catalog.h"
#include "launcher/file_queries.h"
#include "launcher/history.h"
#include "launcher/installer/chrome.h"
#include "launcher/installer/install.h"
#include "launcher/installer/names.h"
#include "launcher/installer/publisher_signature.h"
#include "launcher/installer/runtimes.h"
#include "launcher/json_file.h"
#include "launcher/paths.h"
#include "launcher/release_client/api.h"
#include "launcher/release_client/release_signature.h"
#include "launcher/release_client/server_json.h"
#include "launcher/release_client/transport.h"
#include "launcher/store.h"
#include "platform/platform.h"
#include "state.h"

namespace tavirel::tavirelctl {

namespace fs = std::filesystem;
namespace installer = launcher::installer;
namespace paths = launcher::paths;
namespace store = launcher::store;
using launcher::is_folder;
namespace transport = launcher::transport;

namespace {

// A cached manifest older than this is worth a word: the launcher has not
// reached the server for a week, so updates go unseen.
constexpr std::int64_t STALE_CACHE_SECONDS = 7 * 86400;
constexpr std::size_t MANIFEST_LIMIT = 16 << 20;

enum class Level { ok, warn, fail };

struct Check {
  std::string id;      // what kind of check, for scripts
  std::string target;  // what was checked: a path, an address, a product code
  std::string label;   // the line's heading for people
  Level level;
  std::string message;
};

std::string utf8(const fs::path& path) { return platform::path_to_utf8(path); }

bool path_exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

std::string reinstall_hint(std::string_view product) {
  return " `tavirelctl install " + std::string(product) + "`로 다시 설치해 주세요.";
}

Check data_folder() {
  const fs::path root = paths::root();
  Check check{.id = "data_folder", .target = utf8(root), .label = "데이터 폴더", .level = Level::ok};
  if (!path_exists(root)) {
    check.level = Level::warn;
    check.message = utf8(root) + " 이(가) 아직 없습니다. 런처를 한 번 실행하거나 제품을 설치하면 만들어집니다.";
    return check;
  }
  if (!is_folder(root)) {
    check.level = Level::fail;
    check.message = utf8(root) + " 은(는) 폴더가 아닙니다. 그 파일을 옮기거나 TAVIREL_HOME을 다른 폴더로 지정해 주세요.";
    return check;
  }
  const fs::path probe = root / (".tavirelctl-probe-" + std::to_string(platform::current_process_id()));
  bool written = false;
  {
    std::ofstream out(probe, std::ios::binary);
    written = out && (out << "probe") && out.flush();
  }
  std::error_code ec;
  fs::remove(probe, ec);
  if (!written) {
    check.level = Level::fail;
    check.message = utf8(root) + " 에 쓸 수 없습니다. 폴더 권한과 보안 프로그램을 확인해 주세요.";
    return check;
  }
  check.message = utf8(root) + " (쓰기 가능)";
  return check;
}

Check installed_record() {
  const fs::path file = paths::installed_file();
  Check check{.id = "installed_record", .target = utf8(file), .label = "설치 기록", .level = Level::ok};
  if (!path_exists(file)) {
    check.message = "아직 없습니다 (설치된 제품 없음).";
    return check;
  }
  const auto record = launcher::json_file::read(file);
  if (!record || !record->is_object()) {
    check.level = Level::fail;
    check.message = utf8(file) + " 을(를) 읽을 수 없어 런처가 모든 제품을 설치되지 않은 것으로 봅니다. "
                    "파일을 고치거나 지운 뒤 제품을 다시 설치해 주세요.";
    return check;
  }
  std::size_t runtimes = 0;
  for (const auto& [key, value] : record->items()) runtimes += key.starts_with(store::RUNTIME_KEY_PREFIX);
  check.message = "제품 " + std::to_string(record->size() - runtimes) + "개, 공용 구성요소 " +
                  std::to_string(runtimes) + "개";
  return check;
}

// Each base URL of the release server, in the order requests try them. A base
// URL that fails is only a warning while another one answers.
std::vector<Check> release_server() {
  std::vector<Check> checks;
  bool any_answered = false;
  for (const std::string& base : transport::server_urls()) {
    Check check{.id = "server", .target = base, .label = "릴리스 서버 " + base, .level = Level::ok};
    try {
      transport::Response response = transport::urlopen({.url = base + "/v1/releases/manifest",
                                                         .method = "POST",
                                                         .headers = {{"Content-Type", "application/json"}},
                                                         .body = "{}"});
      // Read as the launcher reads it, so a manifest the window takes is not called broken here.
      const Json manifest = launcher::server_json::parse(response.read_all(MANIFEST_LIMIT)).value_or(Json());
      if (!manifest.is_object()) {
        check.level = Level::fail;
        check.message = "응답이 제품 목록이 아닙니다. 주소가 맞는지 확인해 주세요.";
      } else {
        check.message = "응답함 (제품 " + std::to_string(launcher::api::manifest_of(manifest).releases.size()) + "개)";
        any_answered = true;
      }
    } catch (const transport::HttpError& error) {
      const Json reply = launcher::server_json::parse(error.body()).value_or(Json());
      const bool has_detail = reply.is_object() && reply.contains("detail") && reply["detail"].is_string();
      check.level = Level::fail;
      check.message = (has_detail ? reply["detail"].get<std::string>()
                                  : "서버 오류 (" + std::to_string(error.status()) + ")") +
                      ". 잠시 후 다시 시도하고, 계속되면 배포 담당자에게 알려 주세요.";
    } catch (const std::exception& error) {
      check.level = Level::fail;
      check.message = "릴리스 서버에 연결할 수 없습니다. " + std::string(transport::connection_hint(&error)) +
                      ". 인터넷·PC 시간·보안 프로그램을 확인해 주세요.";
    }
    checks.push_back(std::move(check));
  }
  if (any_answered)
    for (Check& check : checks)
      if (check.level == Level::fail) check.level = Level::warn;
  return checks;
}

// With the publisher's keys pinned, the releases the server offers now whose
// signature would keep them from being installed: one line for each, none when
// the build pins no keys (every release installs) or the server did not answer
// (said above).
std::vector<Check> release_signatures() {
  std::vector<Check> checks;
  if (launcher::release_signature::settings().get()->public_keys.empty()) return checks;
  launcher::api::Manifest manifest;
  try {
    manifest = launcher::api::manifest();
  } catch (const std::exception&) {
    return checks;
  }
  std::vector<std::pair<std::string, std::string>> offered;
  for (const launcher::api::Release& release : manifest.releases) offered.emplace_back(release.product, release.version);
  if (manifest.launcher) offered.emplace_back("launcher", manifest.launcher->version);
  for (const auto& [product, version] : offered) {
    Check check{.id = "release_signature", .target = product, .label = product + " " + version + " 서명",
                .level = Level::ok, .message = "게시자의 서명이 맞습니다"};
    try {
      installer::require_publisher_signature(launcher::api::download_info(product, version), product);
    } catch (const std::exception& error) {
      check.level = Level::fail;
      check.message = error.what();
    }
    checks.push_back(std::move(check));
  }
  return checks;
}

Check manifest_cache() {
  const launcher::api::ManifestCache cache = launcher::api::load_manifest_cache();
  Check check{.id = "manifest_cache", .target = utf8(launcher::api::manifest_cache_file()), .label = "저장된 제품 목록",
              .level = Level::ok};
  if (!cache.manifest) {
    check.level = Level::warn;
    check.message = "없습니다. 서버에 연결되면 런처나 `tavirelctl list`가 받아 둡니다.";
    return check;
  }
  const std::int64_t age = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::time(nullptr)) - cache.ts);
  const std::string received = age_text(age) + " 받음 (" + launcher::history::fmt_when(cache.ts) + ")";
  if (age > STALE_CACHE_SECONDS) {
    check.level = Level::warn;
    check.message = received + ": 그동안 서버에 연결하지 못해 업데이트를 볼 수 없었습니다. "
                               "서버 연결을 확인하고 `tavirelctl list`로 새로 받아 주세요.";
    return check;
  }
  check.message = received + ", 제품 " + std::to_string(cache.manifest->releases.size()) + "개";
  return check;
}

// The placements of the shared runtimes inside the product's folder, judged as
// the launch's repair judges them: a real folder whose marker names the runtime
// and the version recorded for it.
std::vector<Check> runtime_placements(const std::string& product, const store::InstallEntry& entry,
                                      const fs::path& folder) {
  std::vector<Check> checks;
  const store::RuntimeLinks links =
      !entry.runtime_links.empty() ? entry.runtime_links : launcher::catalog::runtime_links_for(product);
  const std::set<std::string> needed(entry.requires_.begin(), entry.requires_.end());
  for (const auto& [name, relative] : links) {
    if (!needed.empty() && !needed.contains(name)) continue;
    Check check{.id = "runtime_placement", .target = product + ":" + name,
                .label = product + " 공용 구성요소 " + name, .level = Level::ok};
    try {
      installer::safe_segment(name, "공용 구성요소");
      const fs::path destination = installer::runtime_destination(folder, relative);
      const auto shared = store::get(std::string(store::RUNTIME_KEY_PREFIX) + name);
      const auto marker = launcher::json_file::read(destination / platform::path_from_utf8(installer::RUNTIME_MARKER));
      const bool marked = marker && marker->is_object() && marker->value("name", "") == name && shared &&
                          marker->value("version", "") == shared->version;
      if (!shared) {
        check.level = Level::warn;
        check.message = "공용 구성요소가 설치되어 있지 않습니다. 제품을 실행하면 런처가 서버에서 받아 배치합니다.";
      } else if (platform::is_reparse_point(destination) || !marked) {
        check.level = Level::warn;
        check.message = utf8(destination) + " 의 배치가 없거나 오래되었습니다. 제품을 실행하면 런처가 다시 배치합니다.";
      } else {
        check.message = shared->version + " 배치됨 (" + utf8(destination) + ")";
      }
    } catch (const std::exception& error) {
      check.level = Level::fail;
      check.message = message_of(error) + reinstall_hint(product);
    }
    checks.push_back(std::move(check));
  }
  return checks;
}

std::vector<Check> installed_product(const std::string& product, const store::InstallEntry& entry) {
  std::vector<Check> checks;
  Check folder_check{.id = "product_folder", .target = product, .label = product + " 설치 폴더", .level = Level::ok};
  if (entry.kind == "extension") {
    try {
      const auto folder = installer::extension_dir(product);
      if (folder) {
        folder_check.message = utf8(*folder);
      } else {
        folder_check.level = Level::fail;
        folder_check.message = "확장 프로그램 파일이 없습니다." + reinstall_hint(product);
      }
    } catch (const std::exception& error) {
      folder_check.level = Level::fail;
      folder_check.message = message_of(error) + reinstall_hint(product);
    }
    checks.push_back(std::move(folder_check));
    return checks;
  }

  fs::path folder;
  try {
    folder = paths::version_dir(product, installer::safe_segment(entry.version, "설치 버전"));
  } catch (const std::exception& error) {
    folder_check.level = Level::fail;
    folder_check.message = message_of(error) + reinstall_hint(product);
    checks.push_back(std::move(folder_check));
    return checks;
  }
  if (!is_folder(folder)) {
    folder_check.level = Level::fail;
    folder_check.message = utf8(folder) + " 이(가) 없습니다." + reinstall_hint(product);
    checks.push_back(std::move(folder_check));
    return checks;
  }
  folder_check.message = utf8(folder);
  checks.push_back(std::move(folder_check));

  Check entry_check{.id = "entry_file", .target = product, .label = product + " 실행 파일", .level = Level::ok};
  try {
    if (const auto file = installer::installed_entry(product)) {
      entry_check.message = utf8(*file);
    } else {
      entry_check.level = Level::fail;
      entry_check.message = "실행 파일을 찾지 못했습니다." + reinstall_hint(product);
    }
  } catch (const std::exception& error) {
    entry_check.level = Level::fail;
    entry_check.message = message_of(error) + reinstall_hint(product);
  }
  checks.push_back(std::move(entry_check));

  for (Check& check : runtime_placements(product, entry, folder)) checks.push_back(std::move(check));
  return checks;
}

Check chrome(const std::vector<std::pair<std::string, store::InstallEntry>>& products) {
  std::string needed_by;
  for (const auto& [product, entry] : products)
    if (std::find(entry.requires_.begin(), entry.requires_.end(), "chrome") != entry.requires_.end())
      needed_by += (needed_by.empty() ? "" : ", ") + product;
  Check check{.id = "chrome", .target = "chrome", .label = "크롬", .level = Level::ok};
  if (const auto path = installer::chrome_path()) {
    check.target = utf8(*path);
    check.message = utf8(*path);
  } else if (!needed_by.empty()) {
    check.level = Level::fail;
    check.message = "크롬이 없습니다. " + needed_by + " 에 필요합니다: 크롬 브라우저를 설치해 주세요.";
  } else {
    check.message = "없음 (지금 설치된 제품에는 필요하지 않습니다)";
  }
  return check;
}

std::string_view level_word(Level level) {
  switch (level) {
    case Level::ok: return "ok";
    case Level::warn: return "warn";
    case Level::fail: return "fail";
  }
  return "fail";
}

std::string_view level_tag(Level level) {
  switch (level) {
    case Level::ok: return "[OK]";
    case Level::warn: return "[주의]";
    case Level::fail: return "[문제]";
  }
  return "[문제]";
}

}  // namespace

int run_doctor(const Invocation&, const Output& out) {
  std::vector<Check> checks = {data_folder(), installed_record()};
  for (Check& check : release_server()) checks.push_back(std::move(check));
  for (Check& check : release_signatures()) checks.push_back(std::move(check));
  checks.push_back(manifest_cache());
  const auto products = store::installed_apps();
  for (const auto& [product, entry] : products)
    for (Check& check : installed_product(product, entry)) checks.push_back(std::move(check));
  checks.push_back(chrome(products));

  int warnings = 0;
  int problems = 0;
  Json items = Json::array();
  for (const Check& check : checks) {
    warnings += check.level == Level::warn;
    problems += check.level == Level::fail;
    items.push_back({{"check", check.id},
                     {"target", check.target},
                     {"level", level_word(check.level)},
                     {"message", check.message}});
    out.line(pad(level_tag(check.level), 7) + check.label + ": " + check.message);
  }
  if (problems == 0 && warnings == 0) {
    out.line("모두 정상입니다.");
  } else {
    out.line("문제 " + std::to_string(problems) + "건, 주의 " + std::to_string(warnings) + "건");
  }
  out.document({{"command", "doctor"}, {"ok", problems == 0}, {"checks", std::move(items)}});
  return problems == 0 ? EXIT_OK : EXIT_FAILED;
}

}  // namespace tavirel::tavirelctl
