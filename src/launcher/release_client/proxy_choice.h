// Which proxy a request goes through. libcurl follows the environment
// (http_proxy, https_proxy, all_proxy, no_proxy) on its own; on Windows people set
// their proxy in the system's settings instead, which libcurl never reads. When
// the environment names no proxy, each request asks the system (through the
// platform seam) and is given the proxy it names, or none when its host is on
// the system's bypass list.
// Threads: any.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "launcher/module_settings.h"
#include "platform/system_proxy.h"

namespace tavirel::launcher::proxy_choice {

struct Settings {
  // Where the system's proxy settings come from (tests put a fixed answer here).
  std::function<std::optional<platform::SystemProxy>(std::string_view url)> system_proxy =
      platform::system_proxy_for;
  // How long an answer is kept for the same scheme and host: asking may run the
  // system's configuration script, and a proxy changed in the settings applies
  // within this long.
  std::chrono::seconds keep_answer{60};
};
ModuleSettings<Settings>& settings();

// The proxy for a request to `url` as libcurl's CURLOPT_PROXY takes it
// ("http://host:port", "socks4://host:port"; "" to connect directly), or empty
// optional to leave libcurl to the environment: when the environment names a
// proxy (it wins) or the system has no proxy settings.
std::optional<std::string> for_request(std::string_view url);

// The pieces, for tests:
// Whether the environment names a proxy for libcurl.
bool environment_names_proxy();
// The proxy of a system list ("host:port" or "http=h:p;https=h:p;socks=h:p") for
// a URL scheme, with its scheme; "" when the list has none for it.
std::string pick(std::string_view list, std::string_view url_scheme);
// Whether `host` is reached directly: loopback always, else when it matches an
// entry of the bypass list (case-insensitive, "*" wildcards, "<local>": no dot).
bool bypassed(std::string_view host, std::string_view bypass);
// The system's answer turned into the proxy for `url` ("" for direct).
std::string choose(std::string_view url, const platform::SystemProxy& system);

}  // namespace tavirel::launcher::proxy_choice
