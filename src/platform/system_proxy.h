// The proxy the user set in the system's own settings. Part of the platform seam;
// each system answers in its own file (win/system_proxy.cpp: WinHTTP's view of the
// current user's settings; posix/system_proxy.cpp: none, because there the proxy
// is set in the environment, which libcurl reads itself).
// Any thread. Never throws: settings that cannot be read count as none.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavirel::platform {

struct SystemProxy {
  // The proxies as the system lists them: "host:port", "http=host:port;https=host:port",
  // entries with a scheme ("http://host:port") or a "socks=" entry. Empty: connect
  // directly.
  std::string proxy;
  // The hosts to reach directly, as the system lists them: entries separated by
  // ";" or spaces, "*" wildcards, "<local>" for names without a dot.
  std::string bypass;
};

// The system's proxy for a request to `url`: the fixed proxy and bypass list of the
// current user's settings, or, when those ask for automatic configuration (a script
// address or automatic detection), the script's answer for this address, falling
// back to the fixed proxy when no script can be had. Empty optional when the
// system has no proxy settings at all.
std::optional<SystemProxy> system_proxy_for(std::string_view url);

}  // namespace tavirel::platform
