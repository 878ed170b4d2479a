#include "launcher/release_client/openssl_library.h"

#include "launcher/release_client/shared_library.h"
#include "tavirel/build_config.h"

namespace tavirel::launcher::openssl {

namespace {

Functions open() {
  // libssl needs libcrypto: open that first, so a missing libcrypto is named as such.
  const SharedLibrary crypto(build_config::CRYPTO_LIBRARY);
  const SharedLibrary ssl(build_config::SSL_LIBRARY);
  Functions functions{};
  ssl.bind(functions.ssl_ctx_get_cert_store, "SSL_CTX_get_cert_store");
  crypto.bind(functions.bio_new_mem_buf, "BIO_new_mem_buf");
  crypto.bind(functions.bio_free, "BIO_free");
  crypto.bind(functions.pem_read_bio_x509, "PEM_read_bio_X509");
  crypto.bind(functions.x509_free, "X509_free");
  crypto.bind(functions.x509_store_add_cert, "X509_STORE_add_cert");
  crypto.bind(functions.err_clear_error, "ERR_clear_error");
  return functions;
}

}  // namespace

const Functions& library() {
  // A throwing initialiser leaves the static uninitialised: the next call retries.
  static const Functions functions = open();
  return functions;
}

}  // namespace tavirel::launcher::openssl
