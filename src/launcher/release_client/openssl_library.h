// OpenSSL, opened on first use instead of being linked: the launcher needs it only
// to add trusted roots to a TLS connection (SHA-256 is the platform seam's).
// Included only by the .cpp files that wrap OpenSSL. Any thread.
#pragma once

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace tavirel::launcher::openssl {

// The entry points of libssl and libcrypto the launcher calls.
struct Functions {
  decltype(&::SSL_CTX_get_cert_store) ssl_ctx_get_cert_store;
  decltype(&::BIO_new_mem_buf) bio_new_mem_buf;
  decltype(&::BIO_free) bio_free;
  decltype(&::PEM_read_bio_X509) pem_read_bio_x509;
  decltype(&::X509_free) x509_free;
  decltype(&::X509_STORE_add_cert) x509_store_add_cert;
  decltype(&::ERR_clear_error) err_clear_error;
};

// Opens both libraries once per process, on first use from any thread. Throws
// std::runtime_error naming the library when one cannot be opened or lacks an
// entry point; the next call tries again.
const Functions& library();

}  // namespace tavirel::launcher::openssl
