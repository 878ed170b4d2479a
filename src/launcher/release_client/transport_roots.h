// Extra trusted roots for one direct transfer, per TLS backend of libcurl: the
// build picks transport_roots_openssl.cpp (OpenSSL: the roots join the system's
// store) or transport_roots_schannel.cpp (Windows' Schannel). curl.h is included
// here because this header is shared by the .cpp files that wrap libcurl only.
//
// Threads: any thread, for a transfer that thread is setting up.
#pragma once

#include <functional>
#include <string>

#include <curl/curl.h>

namespace tavirel::launcher::transport::engine::roots {

// Opens what the backend needs to add roots (OpenSSL's libraries) ahead of the
// transfer, so nothing can fail inside libcurl's callback. Throws
// std::runtime_error naming a library that cannot be opened; a no-op where
// nothing is needed.
void open_tls_library();

// Sets up `easy` to trust the PEM roots in `pem` for this transfer. `pem` must
// stay alive and unchanged until the transfer ends. Each option set is reported
// through `set` (its name and libcurl's answer).
void trust_extra_roots(CURL* easy, const std::string& pem, const std::function<void(const char*, CURLcode)>& set);

}  // namespace tavirel::launcher::transport::engine::roots
