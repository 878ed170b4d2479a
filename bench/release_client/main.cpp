// Figures of the release client, against loopback servers in this process:
//
// manifest_round_trip: api::manifest() (POST, JSON parse, cache text handed to
//   the writer thread, which replaces the file off the request path) against a
//   bare libcurl POST of the same request, samples interleaved; medians. The
//   server keeps connections as a production server does, so the launcher's
//   requests after the first skip the connection set-up, as they do in use.
// manifest_cache_write: replacing the cache file as the writer thread does.
// blackholed_primary_*: the primary address accepts connections and never
//   answers. Request 1 waits out the primary's time-out (the real 8 s) and then
//   asks the fallback; requests 2-5 go straight to the fallback.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <curl/curl.h>

#include "launcher/catalog.h"
#include "launcher/json_file.h"
#include "launcher/release_client/api.h"
#include "launcher/release_client/transport.h"
#include "launcher/release_client/transport_internal.h"
#include "platform/platform.h"
#include "support/loopback_server.h"

namespace {

namespace api = tavirel::launcher::api;
namespace catalog = tavirel::launcher::catalog;
namespace transport = tavirel::launcher::transport;
using tavirel::launcher::ScopedSettings;
using Clock = std::chrono::steady_clock;
using Json = api::Json;

// What the production server answers: every product with its metadata, the
// launcher, a dozen notices (about 20 KB).
std::string realistic_manifest() {
  Json releases = Json::array();
  // The timestamp is lowered before it is used, so the first release gets 1,760,000,000 - 86,400 =
  // 1,759,913,600 and each later row is one day older than the row before it.
  std::int64_t created = 1'760'000'000;
  for (const catalog::ProductRow& row : catalog::PRODUCTS) {
    // Starting from an explicit array keeps a product without features as [] in the JSON; a
    // default-constructed value would be written as null. The same holds for the links object
    // below.
    Json features = Json::array();
    for (std::string_view label : row.features) features.push_back(std::string(label));
    Json links = Json::object();
    for (const catalog::RuntimeLink& link : row.runtime_links) links[std::string(link.runtime)] = std::string(link.path);
    releases.push_back({
        {"product", std::string(row.code)},
        {"version", "2.3.14"},
        {"sha256", std::string(64, 'a')},
        {"size", 48'213'771},
        {"notes", "· 글 발행 속도를 개선했습니다.\n· 예약 작업이 가끔 멈추던 문제를 고쳤습니다.\n· 설정 화면의 문구를 "
                  "다듬었습니다.\n· 로그인 세션이 만료되면 다시 로그인하도록 바꿨습니다."},
        {"created_at", created -= 86'400},
        {"meta",
         {{"display_name", std::string(row.name)},
          {"desc", std::string(row.desc)},
          {"features", features},
          {"icon", std::string(row.icon)},
          {"color", std::string(row.color)},
          {"kind", row.kind.empty() ? "app" : std::string(row.kind)},
          {"entry", std::string(row.entry)},
          {"links", links},
          {"requires", Json::array({"playwright", "chrome"})},
          {"category", "자동화"}}},
    });
  }
  Json notices = Json::array();
  for (int i = 0; i < 12; ++i) {
    // The index picks the kind by its remainder: 0, 3, 6 and 9 are banners, 1, 4, 7 and 10
    // notices, the rest links, so four of each.
    notices.push_back({{"id", "notice-" + std::to_string(i)},
                       {"kind", i % 3 == 0 ? "banner" : (i % 3 == 1 ? "notice" : "link")},
                       {"title", "서비스 점검 안내 " + std::to_string(i)},
                       {"body", "12월 20일 새벽 2시부터 4시까지 서버 점검이 있습니다. 점검 중에는 설치와 업데이트가 "
                                "잠시 멈춥니다."},
                       {"url", "https://www.tavirel.test/notice/" + std::to_string(i)},
                       {"color", "#2f6bff"},
                       {"created_at", 1'760'000'000 + i}});
  }
  // The text is dumped once and reused for all replies, so building it costs nothing inside a
  // sample, and its length is what the peer's reply is checked against.
  return Json({{"releases", releases}, {"notices", notices}, {"launcher", {{"version", "1.5.18"}}}}).dump();
}

// libcurl's write callback, which may run several times for one reply, so it appends. Any return
// value other than the number of bytes offered makes libcurl abort the transfer; returning 0 thus
// turns a failed allocation into a failed request, and no exception has to cross libcurl's C
// frames.
size_t collect(char* data, size_t size, size_t count, void* user) noexcept {
  try {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
  } catch (...) {
    return 0;
  }
}

struct EasyDeleter {
  void operator()(CURL* handle) const noexcept { curl_easy_cleanup(handle); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const noexcept { curl_slist_free_all(list); }
};

// The peer: one POST as a program would write it with libcurl alone.
bool bare_curl_post(const std::string& url, std::string& reply) {
  // A new handle for each call means a new connection for each call, which is the set-up cost that
  // the launcher's kept connection avoids.
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  // libcurl keeps a pointer to this list and does not copy it, so the list has to live until the
  // transfer is over.
  std::unique_ptr<curl_slist, SlistDeleter> headers(curl_slist_append(nullptr, "Content-Type: application/json"));
  if (!easy || !headers) return false;
  // The caller passes the same string for each sample and the callback only appends; without this
  // the size check would fail from the second sample on.
  reply.clear();
  curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
  // Setting the fields also makes the request a POST. The body is not copied, which a string
  // literal allows because it lives as long as the program.
  curl_easy_setopt(easy.get(), CURLOPT_POSTFIELDS, "{}");
  curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &reply);
  // Keeps libcurl from using signals for its time-outs, as this process has other threads running.
  curl_easy_setopt(easy.get(), CURLOPT_NOSIGNAL, 1L);
  long status = 0;
  // An HTTP error reply still counts as CURLE_OK, so the status has to be checked as well.
  return curl_easy_perform(easy.get()) == CURLE_OK &&
         curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status == 200;
}

// Sorts its own copy, so the caller's samples keep their order. Needs at least one value. An even
// count gives the mean of the two middle ones: for 300 samples, those at sorted positions 149 and
// 150.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double micros_since(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

int manifest_round_trip(const std::string& manifest_text) {
  tavirel::test::LoopbackServer server;
  // The handler holds the text by reference; main() owns it and outlives the server.
  server.http().Post("/v1/releases/manifest", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(manifest_text, "application/json");
  });
  server.start();
  transport::SERVER_URL = server.url();
  const std::string url = server.url() + "/v1/releases/manifest";

  // The loop runs 320 times and keeps 300 samples. The launcher's first connection set-up falls
  // into the discarded part.
  constexpr int WARM_UP = 20;
  constexpr int SAMPLES = 300;
  std::vector<double> ours, peer;
  std::string reply;
  for (int i = 0; i < WARM_UP + SAMPLES; ++i) {
    auto start = Clock::now();
    const api::Manifest manifest = api::manifest();
    const double ours_us = micros_since(start);
    start = Clock::now();
    if (!bare_curl_post(url, reply)) {
      std::fprintf(stderr, "manifest_round_trip: the peer request failed\n");
      return 1;
    }
    const double peer_us = micros_since(start);
    // Checked after both clocks were read, so it costs neither side time. A short or wrong reply
    // ends the run, since its timing would not be comparable.
    if (manifest.releases.size() != std::size(catalog::PRODUCTS) || !manifest.launcher || manifest.notices.empty() ||
        reply.size() != manifest_text.size()) {
      std::fprintf(stderr, "manifest_round_trip: wrong reply\n");
      return 1;
    }
    if (i < WARM_UP) continue;
    ours.push_back(ours_us);
    peer.push_back(peer_us);
  }
  // Also guards the read below, which dereferences its result without a check of its own.
  if (!api::load_manifest_cache().manifest) {
    std::fprintf(stderr, "manifest_round_trip: nothing was cached\n");
    return 1;
  }
  const double ours_median = median(ours);
  const double peer_median = median(peer);
  std::printf("manifest_round_trip: ours %.1f us | peer %.1f us | ratio %.2f (target <= 1.5)\n", ours_median,
              peer_median, ours_median / peer_median);

  // What the writer thread spends on each save, off the request path.
  const std::filesystem::path cache = api::manifest_cache_file();
  // Formatted once, ahead of the loop, so the samples hold the file replacement alone.
  const std::string cache_text = tavirel::launcher::json_file::format(*tavirel::launcher::json_file::read(cache), -1);
  std::vector<double> writes;
  for (int i = 0; i < SAMPLES; ++i) {
    const auto start = Clock::now();
    tavirel::launcher::json_file::write_text(cache, cache_text);
    writes.push_back(micros_since(start));
  }
  std::printf("manifest_cache_write: ours %.1f us (no target; on the writer thread)\n", median(writes));
  return 0;
}

int blackholed_primary(const std::string& manifest_text) {
  tavirel::test::Blackhole primary;
  tavirel::test::LoopbackServer fallback;
  fallback.http().Post("/v1/releases/manifest", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(manifest_text, "application/json");
  });
  fallback.start();
  // The optional lets reset() end the override at a chosen point. On an early return its
  // destructor does so, before the two servers declared above it go away.
  std::optional<ScopedSettings<transport::Settings>> settings;
  settings.emplace(transport::settings(), [&](transport::Settings& in_force) {
    // Assigns the whole struct, so a field not named here takes its default and does not keep its
    // former value.
    in_force = transport::Settings{
        .default_server_url = primary.url(),
        .fallback_server_urls = {fallback.url()},
        .http_timeout = transport::HTTP_TIMEOUT,
    };
  });
  // The round-trip figure left this pointing at a server that no longer exists.
  transport::SERVER_URL = primary.url();
  // Drops the address remembered from earlier requests; otherwise request 1 might not begin with
  // the primary, and its time-out would not be measured.
  transport::_forget_active_server_url();

  std::vector<double> latencies_ms;
  // The order matters: the first pass pays for the time-out, and the later ones show that the
  // fallback is remembered.
  for (int i = 0; i < 5; ++i) {
    const auto start = Clock::now();
    try {
      api::manifest();
    } catch (const api::ApiError& error) {
      std::fprintf(stderr, "blackholed_primary: request %d failed: %s\n", i + 1, error.what());
      return 1;
    }
    latencies_ms.push_back(micros_since(start) / 1000);
  }
  settings.reset();
  // The time-out is in seconds: 8 s gives a target of 8 * 1000 + 500 = 8500 ms, leaving half a
  // second for the fallback's answer.
  std::printf("blackholed_primary_request_1: ours %.0f ms (target <= %.0f ms)\n", latencies_ms[0],
              transport::HTTP_TIMEOUT * 1000 + 500);
  // Leaves out request 1, so four values remain and the result is the mean of the middle two.
  std::printf("blackholed_primary_requests_2_to_5_median: ours %.2f ms (target <= 20 ms)\n",
              median({latencies_ms.begin() + 1, latencies_ms.end()}));
  return 0;
}

}  // namespace

int main() {
  namespace fs = std::filesystem;
  // Called before any server or launcher thread exists, as libcurl's global set-up should be.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  // The process id keeps two runs at the same time out of each other's folder.
  const fs::path home =
      fs::temp_directory_path() / ("tavirel-bench-release-client-" + std::to_string(tavirel::platform::current_process_id()));
  fs::create_directories(home);
  // Set before the first launcher call, so that the cache is written under the temporary folder.
  tavirel::platform::set_env("TAVIREL_HOME", tavirel::platform::path_to_utf8(home));

  const std::string manifest_text = realistic_manifest();
  int status = manifest_round_trip(manifest_text);
  if (status == 0) status = blackholed_primary(manifest_text);

  std::error_code ignored;
  // The error_code overload does not throw, so a failed clean-up leaves the exit status to the
  // figures.
  fs::remove_all(home, ignored);
  return status;
}
