// The server-URL setting: the release server's base URL for this process.
// Fixed once on the main thread at start-up, before any request; read-only after.
#pragma once

#include <string>

namespace tavirel::launcher::config {

// TAVIREL_SERVER when set and not empty, otherwise the built-in production address.
// Empty until init() has run.
extern std::string SERVER_URL;

// Computes SERVER_URL and hands it to the transport.
void init();

// The value init() would fix, computed from the current environment.
std::string server_url_from_environment();

}  // namespace tavirel::launcher::config
