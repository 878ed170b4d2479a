// Extra roots with Schannel (Windows): handed over as a PEM blob. Schannel then
// checks the chain against these roots instead of the system's store, which
// suits the direct route: its server's chain ends in one of the roots given.
#include "launcher/release_client/transport_roots.h"

#include "launcher/release_client/curl_library.h"

namespace tavirel::launcher::transport::engine::roots {

void open_tls_library() {}

void trust_extra_roots(CURL* easy, const std::string& pem, const std::function<void(const char*, CURLcode)>& set) {
  if (pem.empty()) return;  // the system's roots alone
  curl_blob blob{const_cast<char*>(pem.data()), pem.size(), CURL_BLOB_NOCOPY};
  set("ca blob", curl::setopt(easy, CURLOPT_CAINFO_BLOB, &blob));
}

}  // namespace tavirel::launcher::transport::engine::roots
