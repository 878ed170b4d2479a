// Extra roots with OpenSSL: added to the store libcurl has already filled with the
// system's roots, from libcurl's SSL context callback.
#include "launcher/release_client/transport_roots.h"

#include <memory>

#include "launcher/release_client/curl_library.h"
#include "launcher/release_client/openssl_library.h"

namespace tavirel::launcher::transport::engine::roots {

namespace {

struct BioDeleter {
  void operator()(BIO* bio) const noexcept { openssl::library().bio_free(bio); }
};
struct X509Deleter {
  void operator()(X509* cert) const noexcept { openssl::library().x509_free(cert); }
};
using BioPtr = std::unique_ptr<BIO, BioDeleter>;
using X509Ptr = std::unique_ptr<X509, X509Deleter>;

// Called by libcurl: never throws.
CURLcode add_extra_roots(CURL*, void* ssl_ctx, void* user) noexcept {
  const auto* pem = static_cast<const std::string*>(user);
  if (pem->empty()) return CURLE_OK;
  // Opened before the transfer started (open_tls_library), so this cannot throw.
  const openssl::Functions& ssl = openssl::library();
  X509_STORE* store = ssl.ssl_ctx_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
  BioPtr bio(ssl.bio_new_mem_buf(pem->data(), static_cast<int>(pem->size())));
  if (!store || !bio) return CURLE_SSL_CERTPROBLEM;
  while (X509Ptr cert{ssl.pem_read_bio_x509(bio.get(), nullptr, nullptr, nullptr)}) {
    // A root the system already trusts is reported as a duplicate: harmless.
    ssl.x509_store_add_cert(store, cert.get());
  }
  ssl.err_clear_error();
  return CURLE_OK;
}

}  // namespace

void open_tls_library() { (void)openssl::library(); }

void trust_extra_roots(CURL* easy, const std::string& pem, const std::function<void(const char*, CURLcode)>& set) {
  // The roots are added to this transfer's own store; no cached store is shared.
  set("ca cache", curl::setopt(easy, CURLOPT_CA_CACHE_TIMEOUT, 0L));
  set("ssl ctx function", curl::setopt(easy, CURLOPT_SSL_CTX_FUNCTION, add_extra_roots));
  set("ssl ctx data", curl::setopt(easy, CURLOPT_SSL_CTX_DATA, &pem));
}

}  // namespace tavirel::launcher::transport::engine::roots
