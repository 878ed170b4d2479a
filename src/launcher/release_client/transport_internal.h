// Pieces of the transport that its tests and benchmarks reach: the settings it
// reads its deployment values through, and the direct-address attempt.
// Threads: as transport.h.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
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

// POSTs `payload` as JSON to each base URL followed by `path` (which begins with
// "/") until one answers 2xx with JSON; returns that value and makes that base
// URL the active one. Replies are read with server_json::parse, so a number
// beyond a double's range comes back null and an unpaired surrogate U+FFFD. 4xx:
// ServerError at once. 5xx and other statuses: the next base URL, and
// ServerError of the last such reply when none succeeds. Otherwise
// ConnectionError with the hint of the last failure.
Json _post(std::string_view path, const Json& payload);

// A JSON reply as parsed and as received (the body's bytes), so a caller that
// stores the reply can keep it unchanged without writing it anew.
struct JsonReply {
  Json value;
  std::string text;
};
// _post, keeping the body's text beside the parsed value. Throws like _post.
JsonReply _post_reply(std::string_view path, const Json& payload);

// How the direct attempt verifies the server: the system's roots plus
// `extra_roots_pem`, certificate required, the URL's host name checked.
struct TrustedSsl {
  bool verify_peer = true;
  bool verify_host = true;
  std::string extra_roots_pem;
};
TrustedSsl _trusted_ssl_context();

// The route for `request`: (host name as in the URL, lower-cased; IPv4 address),
// or empty when the primary is not the production server, the URL is not https,
// or its host is not in the route table.
std::optional<DirectRoute> _direct_route(const Request& request);

// Sends `request` with every proxy disabled over a connection to `ipv4` and the
// URL's port (443 when it names none); SNI, the certificate check and the Host
// header use the URL's host name. Throws like urlopen's ordinary attempt.
Response _direct_urlopen(const Request& request, const std::string& ipv4, double timeout);

}  // namespace tavirel::launcher::transport
