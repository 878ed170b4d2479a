// Pieces of the transport that only its tests and benchmarks reach: the
// settings it reads its deployment values through, forgetting the active base
// URL, and the JSON request without its reply's text.
// Threads: as transport.h.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/module_settings.h"
#include "launcher/release_client/transport.h"

namespace tavirel::launcher::transport {

// Everything the transport takes from the build rather than from the caller.
struct Settings {
  std::string default_server_url;
  std::vector<std::string> fallback_server_urls;
  std::vector<DirectRoute> direct_server_routes;
  // Trusted beside the system's roots on the direct attempt only.
  std::string extra_roots_pem;
  // Seconds; the time-out of each JSON request attempt.
  double http_timeout = HTTP_TIMEOUT;
  // The speed floor of every exchange (0: none).
  long low_speed_limit = LOW_SPEED_LIMIT;
  std::chrono::seconds low_speed_time = LOW_SPEED_TIME;
};

// The built-in values: DEFAULT_* and the ISRG roots.
Settings builtin_settings();
// The settings in force: the built-in ones unless a test put others in force.
ModuleSettings<Settings>& settings();
// Forgets the active base URL (tests only; the process never does).
void _forget_active_server_url();

// post_reply's parsed value alone. Throws like post_reply.
Json _post(std::string_view path, const Json& payload);

}  // namespace tavirel::launcher::transport
