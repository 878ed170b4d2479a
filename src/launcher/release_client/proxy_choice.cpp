/*
 * Works out a request's proxy from the environment and the system's settings. for_request leaves
 * the matter to libcurl when the environment names a proxy; otherwise it reuses a recent answer
 * for the URL's scheme and host, or asks the system and lets choose turn the reply into a proxy.
 * choose tries the bypass list before the proxy list. The kept answers are shared between threads
 * under answers_lock.
 */
#include "launcher/release_client/proxy_choice.h"

#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "launcher/ascii.h"
#include "platform/platform.h"

namespace tavirel::launcher::proxy_choice {

namespace {

struct UrlParts {
  std::string scheme;
  std::string host;
};

// Scheme and host come back in lower case, without user info or port; a URL without "://" gives
// both empty.
UrlParts split_url(std::string_view url) {
  const auto colon = url.find("://");
  if (colon == std::string_view::npos) return {};
  UrlParts parts{lower_ascii(url.substr(0, colon)), {}};
  std::string_view rest = url.substr(colon + 3);
  // Cut the path off first, or an '@' in it would be taken for the end of the user info.
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const auto at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
  if (rest.starts_with('[')) {
    // Brackets hold an IPv6 address, whose own colons would confuse the port cut below: in
    // "[::1]:443" the ']' is at 4, so 3 characters from 1 give "::1".
    parts.host = lower_ascii(rest.substr(1, rest.find(']') - 1));
  } else {
    parts.host = lower_ascii(rest.substr(0, rest.find(':')));
  }
  return parts;
}

// The entries are views into `list`, which must outlive them; separators in a row yield no empty
// entry.
std::vector<std::string_view> entries(std::string_view list, std::string_view separators) {
  std::vector<std::string_view> found;
  while (!list.empty()) {
    const auto end = list.find_first_of(separators);
    if (const std::string_view entry = list.substr(0, end); !entry.empty()) found.push_back(entry);
    if (end == std::string_view::npos) break;
    list.remove_prefix(end + 1);
  }
  return found;
}

// "*" matches any run of characters, including none.
bool wildcard_match(std::string_view pattern, std::string_view text) {
  if (pattern.empty()) return text.empty();
  if (pattern.front() == '*') {
    // Skipping the whole text is tried too, so "ab*" matches "ab".
    for (std::size_t skip = 0; skip <= text.size(); ++skip)
      if (wildcard_match(pattern.substr(1), text.substr(skip))) return true;
    return false;
  }
  return !text.empty() && pattern.front() == text.front() && wildcard_match(pattern.substr(1), text.substr(1));
}

bool is_loopback(std::string_view host) {
  return host == "localhost" || host == "::1" || host.starts_with("127.");
}

std::string with_scheme(std::string_view proxy, std::string_view scheme) {
  if (proxy.find("://") != std::string_view::npos) return std::string(proxy);
  return std::string(scheme) + "://" + std::string(proxy);
}

// An empty `proxy` (no system settings) is kept as well, and differs from "" (connect directly).
struct Answer {
  std::optional<std::string> proxy;
  std::chrono::steady_clock::time_point at;
};

std::mutex answers_lock;
std::map<std::string, Answer> answers;

}  // namespace

ModuleSettings<Settings>& settings() {
  static ModuleSettings<Settings> value{Settings{}};
  return value;
}

// A lone no_proxy counts too, and then the system is not asked.
bool environment_names_proxy() {
  // The variables libcurl reads; it ignores HTTP_PROXY in capitals on purpose.
  for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy",
                           "NO_PROXY"})
    if (platform::get_env_nonempty(name)) return true;
  return false;
}

std::string pick(std::string_view list, std::string_view url_scheme) {
  std::string_view for_all, for_scheme, socks;
  for (std::string_view entry : entries(list, "; \t")) {
    const auto equals = entry.find('=');
    if (equals == std::string_view::npos) {
      if (for_all.empty()) for_all = entry;
      continue;
    }
    const std::string scheme = lower_ascii(entry.substr(0, equals));
    const std::string_view proxy = entry.substr(equals + 1);
    if (scheme == url_scheme && for_scheme.empty()) for_scheme = proxy;
    if (scheme == "socks" && socks.empty()) socks = proxy;
  }
  // The prefix says how to talk to the proxy, not what the URL uses, so an "https=" entry gets
  // "http" too.
  if (!for_scheme.empty()) return with_scheme(for_scheme, "http");
  if (!for_all.empty()) return with_scheme(for_all, "http");
  if (!socks.empty()) return with_scheme(socks, "socks4");
  return {};
}

bool bypassed(std::string_view host, std::string_view bypass) {
  const std::string lowered = lower_ascii(host);
  if (is_loopback(lowered)) return true;
  for (std::string_view entry : entries(bypass, "; \t,")) {
    if (entry == "<local>") {
      // An IPv6 address has no dot either; the colon test keeps it from passing as a local name.
      if (lowered.find('.') == std::string::npos && lowered.find(':') == std::string::npos) return true;
      continue;
    }
    if (wildcard_match(lower_ascii(entry), lowered)) return true;
  }
  return false;
}

std::string choose(std::string_view url, const platform::SystemProxy& system) {
  const UrlParts parts = split_url(url);
  if (parts.host.empty() || bypassed(parts.host, system.bypass)) return {};
  return pick(system.proxy, parts.scheme);
}

std::optional<std::string> for_request(std::string_view url) {
  if (environment_names_proxy()) return std::nullopt;
  const auto current = settings().get();
  const UrlParts parts = split_url(url);
  const std::string key = parts.scheme + "://" + parts.host;
  const auto now = std::chrono::steady_clock::now();
  {
    // The lock is held for the lookup only, not while the system is asked, so a slow answer does
    // not block other requests. Two threads may then ask for the same key, and the later one to
    // store wins.
    std::lock_guard guard(answers_lock);
    if (const auto kept = answers.find(key); kept != answers.end() && now - kept->second.at < current->keep_answer)
      return kept->second.proxy;
  }
  std::optional<std::string> proxy;
  if (const auto system = current->system_proxy(url)) proxy = choose(url, *system);
  std::lock_guard guard(answers_lock);
  answers[key] = Answer{proxy, now};
  return proxy;
}

}  // namespace tavirel::launcher::proxy_choice
