// The server-URL setting: the release server's base URL for this process.
// Fixed once on the main thread at start-up, before any request; read-only after.
#pragma once

#include <string>

namespace tavirel::launcher::config {

// TAVIREL_SERVER when set and not empty, otherwise the built-in production address.
// Empty until init() has run. A read-only name for the transport's own setting
// (transport::SERVER_URL), which init() writes: one value, not two copies.
extern const std::string& SERVER_URL;

// Computes the setting and writes it into the transport.
void init();

// The value init() would fix, computed from the current environment.
std::string server_url_from_environment();

}  // namespace tavirel::launcher::config
