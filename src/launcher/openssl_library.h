// OpenSSL, opened on first use instead of being linked: the launcher needs it only
// to add trusted roots to a TLS connection and to check a download's SHA-256.
// Included only by the .cpp files that wrap OpenSSL. Any thread.
#pragma once

#include <openssl/err.h>
#include <openssl/evp.h>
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
  decltype(&::EVP_MD_CTX_new) evp_md_ctx_new;
  decltype(&::EVP_MD_CTX_free) evp_md_ctx_free;
  decltype(&::EVP_DigestInit_ex) evp_digest_init_ex;
  decltype(&::EVP_DigestUpdate) evp_digest_update;
  decltype(&::EVP_DigestFinal_ex) evp_digest_final_ex;
  decltype(&::EVP_sha256) evp_sha256;
};

// Opens both libraries once per process, on first use from any thread. Throws
// std::runtime_error naming the library when one cannot be opened or lacks an
// entry point; the next call tries again.
const Functions& library();

}  // namespace tavirel::launcher::openssl
