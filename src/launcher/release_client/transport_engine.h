// The libcurl engine under the transport: one HTTP(S) exchange on a multi handle
// that the reading thread pumps (so a body never sits in memory whole), the pool
// of finished handles whose connections the next request reuses, and libcurl's
// failures turned into the transport's UrlError and HttpError. What to open, in
// which order and by which route is decided above it, in transport.cpp; this
// unit only opens what it is told to. curl.h stays in the .cpp file.
//
// Threads: any thread, several exchanges at a time; one Response is read by one
// thread at a time. The pool has its own lock, never held during network I/O.
// Failures: open() throws HttpError for a final status outside 2xx and UrlError
// for everything else (network, TLS, time-out, the speed floor, a malformed
// address, libcurl or OpenSSL that cannot be opened). parse_url throws UrlError
// only when libcurl cannot be opened.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "launcher/release_client/transport.h"

namespace tavirel::launcher::transport::engine {

// The connection of a direct attempt: TCP to `ipv4` and `port`, while SNI, the
// certificate's host-name check and the Host header keep `host`.
struct DirectConnection {
  std::string host;
  long port = 443;
  std::string ipv4;
};

// How the direct attempt verifies the server: the system's roots plus
// `extra_roots_pem`, certificate required, the URL's host name checked.
struct TrustedSsl {
  bool verify_peer = true;
  bool verify_host = true;
  std::string extra_roots_pem;
};

// How one exchange is made.
struct Exchange {
  // Seconds: the connect time-out, and the longest silence once connected.
  double timeout = HTTP_TIMEOUT;
  // A transfer slower than `low_speed_limit` bytes per second for
  // `low_speed_time` ends as a time-out; 0 leaves no floor.
  long low_speed_limit = 0;
  std::chrono::seconds low_speed_time{0};
  // Set for a direct attempt: every proxy off, the connection above, and the
  // roots of `trust` beside the system's.
  std::optional<DirectConnection> direct;
  TrustedSsl trust;
};

// Sends `request` and waits for the final reply's headers (redirects followed,
// http and https only). A 2xx reply comes back open for reading its body.
Response open(const Request& request, const Exchange& exchange);

// The parts of a URL that routing needs, as libcurl reads them; empty when the
// URL is malformed.
struct UrlParts {
  std::string scheme;  // lower-case
  std::string host;
  long port = 0;       // the scheme's default when the URL names none
};
std::optional<UrlParts> parse_url(const std::string& url);


}  // namespace tavirel::launcher::transport::engine
