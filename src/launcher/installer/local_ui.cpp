#include "launcher/installer/local_ui.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <thread>

#include "launcher/ascii.h"
#include "launcher/catalog.h"
#include "launcher/installer/supervision_timing.h"
#include "launcher/release_client/curl_library.h"
#include "platform/platform.h"

namespace tavirel::launcher::installer {

namespace {

constexpr int MAX_REDIRECTS = 5;

struct Reply {
  long status = 0;
  std::string server;
  std::string location;
};

// curl passes one header line at a time, without a terminating null, hence the explicit length.
// "Server: Abc/1.0\r\n" is stored as "Abc/1.0"; a status line has no colon and is skipped.
// Returning less than the full size would make curl abort the transfer.
extern "C" std::size_t collect_header(char* data, std::size_t size, std::size_t count, void* user) noexcept {
  auto* reply = static_cast<Reply*>(user);
  const std::string_view line(data, size * count);
  const auto colon = line.find(':');
  if (colon != std::string_view::npos) {
    std::string name = lower_ascii(line.substr(0, colon));
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' '))
      value.remove_suffix(1);
    if (name == "server") reply->server = value;
    else if (name == "location") reply->location = value;
  }
  return size * count;
}

// The body is never read: the first byte of it ends the transfer.
extern "C" std::size_t refuse_body(char*, std::size_t, std::size_t, void*) noexcept { return 0; }

// One GET with the headers only; nothing when the exchange failed.
std::optional<Reply> probe(const std::string& url) {
  const curl::Functions& library = curl::library();
  std::unique_ptr<CURL, decltype(library.easy_cleanup)> easy(library.easy_init(), library.easy_cleanup);
  if (!easy) return std::nullopt;
  Reply reply;
  CURL* handle = easy.get();
  const long timeout = static_cast<long>(supervision_timing().get()->probe_timeout.count());
  curl::setopt(handle, CURLOPT_URL, url.c_str());
  // Bypasses any proxy set in the environment, which could otherwise answer in place of the local
  // port.
  curl::setopt(handle, CURLOPT_NOPROXY, "*");
  curl::setopt(handle, CURLOPT_PROTOCOLS_STR, "http");
  curl::setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, timeout);
  curl::setopt(handle, CURLOPT_TIMEOUT_MS, timeout);
  curl::setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl::setopt(handle, CURLOPT_HEADERFUNCTION, &collect_header);
  curl::setopt(handle, CURLOPT_HEADERDATA, &reply);
  curl::setopt(handle, CURLOPT_WRITEFUNCTION, &refuse_body);
  const CURLcode result = library.easy_perform(handle);
  // A write error is the normal result for a reply with a body, because refuse_body takes none of
  // it; the headers have arrived by then.
  if (result != CURLE_OK && result != CURLE_WRITE_ERROR) return std::nullopt;
  curl::getinfo(handle, CURLINFO_RESPONSE_CODE, &reply.status);
  if (reply.status == 0) return std::nullopt;
  if (reply.status >= 300 && reply.status < 400 && !reply.location.empty()) {
    char* next = nullptr;
    curl::getinfo(handle, CURLINFO_REDIRECT_URL, &next);
    // `next` belongs to the handle, so it is copied before the handle is freed. An empty location
    // makes page_is_products reject the redirect.
    reply.location = next ? next : "";
  }
  return reply;
}

// Redirects are followed only to the loopback address: probing never talks to
// another host.
bool is_loopback_http(const std::string& url) {
  for (const char* prefix : {"http://127.0.0.1:", "http://127.0.0.1/", "http://localhost:", "http://localhost/",
                             "http://[::1]:", "http://[::1]/"})
    if (lower_ascii(url).starts_with(prefix)) return true;
  return false;
}

bool page_is_products(std::string url, const std::string& marker) {
  // Hops 0 to 5 make six probes at most: five redirects are followed, and a sixth ends in false.
  for (int hop = 0; hop <= MAX_REDIRECTS; ++hop) {
    const auto reply = probe(url);
    if (!reply) return false;
    if (reply->status >= 300 && reply->status < 400) {
      if (reply->location.empty() || !is_loopback_http(reply->location)) return false;
      url = reply->location;
      continue;
    }
    if (reply->status < 200 || reply->status >= 300) return false;
    // `marker` must already be lower case. It is compared as a prefix, so "abc" accepts "ABC/1.2";
    // an empty one accepts any 2xx reply.
    return marker.empty() || lower_ascii(reply->server).starts_with(marker);
  }
  return false;
}

}  // namespace

std::optional<std::string> local_ui_url(const catalog::ProductDescription& product) {
  auto ports = product.local_ui_ports;
  if (!ports) return std::nullopt;
  if (const auto moved = supervision_timing().get()->local_ui_ports) ports = moved;
  try {
    (void)curl::library();
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
  const std::string marker = lower_ascii(product.local_ui_server);
  // Both ends of the range are probed, lowest port first, and the first match wins. The URL
  // returned is the port's root, not the redirect target.
  for (int port = ports->first; port <= ports->second; ++port) {
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
    if (page_is_products(url, marker)) return url;
  }
  return std::nullopt;
}

std::optional<std::string> find_local_ui(const catalog::ProductDescription& product, std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + std::max(wait, std::chrono::milliseconds(0));
  for (;;) {
    if (auto url = local_ui_url(product)) return url;
    // Checked after the scan, so even a zero or negative wait gets one full scan, and a slow scan
    // can outlast the deadline.
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(supervision_timing().get()->scan_pause);
  }
}

// launch() relies on the result: a URL before the spawn means the server already answers, and no
// new process is started.
std::optional<std::string> open_local_ui(const catalog::ProductDescription& product, std::chrono::milliseconds wait) {
  std::optional<std::string> url = find_local_ui(product, wait);
  if (url) platform::shell_open(*url);
  return url;
}

}  // namespace tavirel::launcher::installer
