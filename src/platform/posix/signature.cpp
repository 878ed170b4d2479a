// ECDSA P-256 signatures through libcrypto's EVP interface (posix/libcrypto.h
// opens it). The forms are checked by platform/common/p256_der.h first, so this
// side takes exactly what the Windows side takes.
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <stdexcept>

#include "platform/common/p256_der.h"
#include "platform/platform.h"
#include "platform/posix/libcrypto.h"

namespace tavirel::platform {

namespace {

// Generates P-256 key pairs as DER strings, signs messages with the private half and verifies
// signatures with the public half. The three public functions share one table of libcrypto
// functions, filled on first use, and keep no key between calls: signing and verifying decode the
// DER into a Key, then run a DigestContext over the whole message with SHA-256. Bad input makes
// sign_p256 throw invalid_argument but makes verify_p256 return false.
struct Functions {
  decltype(&::EVP_PKEY_CTX_new_id) pkey_ctx_new_id;
  decltype(&::EVP_PKEY_CTX_free) pkey_ctx_free;
  decltype(&::EVP_PKEY_keygen_init) keygen_init;
  decltype(&::EVP_PKEY_CTX_set_ec_paramgen_curve_nid) set_curve;
  decltype(&::EVP_PKEY_keygen) keygen;
  decltype(&::EVP_PKEY_free) pkey_free;
  decltype(&::i2d_PrivateKey) private_to_der;
  decltype(&::i2d_PUBKEY) public_to_der;
  decltype(&::d2i_PrivateKey) private_from_der;
  decltype(&::d2i_PUBKEY) public_from_der;
  decltype(&::EVP_MD_CTX_new) md_ctx_new;
  decltype(&::EVP_MD_CTX_free) md_ctx_free;
  decltype(&::EVP_DigestSignInit) sign_init;
  decltype(&::EVP_DigestSign) sign;
  decltype(&::EVP_DigestVerifyInit) verify_init;
  decltype(&::EVP_DigestVerify) verify;
  decltype(&::EVP_sha256) sha256;
  decltype(&::ERR_clear_error) clear_errors;
};

Functions bind_all() {
  Functions f{};
  libcrypto::bind(f.pkey_ctx_new_id, "EVP_PKEY_CTX_new_id");
  libcrypto::bind(f.pkey_ctx_free, "EVP_PKEY_CTX_free");
  libcrypto::bind(f.keygen_init, "EVP_PKEY_keygen_init");
  libcrypto::bind(f.set_curve, "EVP_PKEY_CTX_set_ec_paramgen_curve_nid");
  libcrypto::bind(f.keygen, "EVP_PKEY_keygen");
  libcrypto::bind(f.pkey_free, "EVP_PKEY_free");
  libcrypto::bind(f.private_to_der, "i2d_PrivateKey");
  libcrypto::bind(f.public_to_der, "i2d_PUBKEY");
  libcrypto::bind(f.private_from_der, "d2i_PrivateKey");
  libcrypto::bind(f.public_from_der, "d2i_PUBKEY");
  libcrypto::bind(f.md_ctx_new, "EVP_MD_CTX_new");
  libcrypto::bind(f.md_ctx_free, "EVP_MD_CTX_free");
  libcrypto::bind(f.sign_init, "EVP_DigestSignInit");
  libcrypto::bind(f.sign, "EVP_DigestSign");
  libcrypto::bind(f.verify_init, "EVP_DigestVerifyInit");
  libcrypto::bind(f.verify, "EVP_DigestVerify");
  libcrypto::bind(f.sha256, "EVP_sha256");
  libcrypto::bind(f.clear_errors, "ERR_clear_error");
  return f;
}

const Functions& crypto() {
  // Initialised once even when several threads arrive together; if a bind throws, the next call
  // tries again.
  static const Functions functions = bind_all();
  return functions;
}

// Owners of libcrypto objects; they also leave the thread's error queue empty, so
// a refused key or signature never shows up in a later, unrelated report.
struct Key {
  // Stays null until a decoder or the key generation fills it, and the destructor accepts that.
  EVP_PKEY* pkey = nullptr;
  ~Key() {
    if (pkey) crypto().pkey_free(pkey);
    crypto().clear_errors();
  }
};
struct DigestContext {
  // May be null when the allocation fails, so users test it before starting a digest.
  EVP_MD_CTX* context = crypto().md_ctx_new();
  ~DigestContext() {
    if (context) crypto().md_ctx_free(context);
  }
};

// Encodes in two passes: a null output pointer asks only for the length, then the second call
// writes into a string of that size. Both i2d functions in the table fit this signature.
std::string der_of(const EVP_PKEY* pkey, int (*encode)(const EVP_PKEY*, unsigned char**)) {
  const int length = encode(pkey, nullptr);
  if (length <= 0) throw std::runtime_error("cannot encode a new signing key");
  std::string der(static_cast<std::size_t>(length), '\0');
  // The encoder moves this pointer past what it wrote, so it gets a separate variable and der
  // keeps its start.
  auto* out = reinterpret_cast<unsigned char*>(der.data());
  if (encode(pkey, &out) != length) throw std::runtime_error("cannot encode a new signing key");
  return der;
}

const unsigned char* bytes_of(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

}  // namespace

SigningKey generate_signing_key() {
  const Functions& f = crypto();
  EVP_PKEY_CTX* context = f.pkey_ctx_new_id(EVP_PKEY_EC, nullptr);
  if (!context) throw std::runtime_error("cannot start a key generation");
  Key key;
  // The steps depend on each other in this order, and && stops at the first failure: the curve can
  // be set only after the init, and the key needs the curve.
  const bool made = f.keygen_init(context) == 1 && f.set_curve(context, NID_X9_62_prime256v1) == 1 &&
                    f.keygen(context, &key.pkey) == 1;
  // Freed before the result is tested, so the failure path releases it too; the key no longer
  // needs it.
  f.pkey_ctx_free(context);
  if (!made) throw std::runtime_error("cannot generate a P-256 key");
  SigningKey pair{der_of(key.pkey, f.private_to_der), der_of(key.pkey, f.public_to_der)};
  // Runs the same form checks that sign_p256 and verify_p256 apply, so a pair returned here will
  // not be refused by them later for its form.
  if (!p256::private_key_of_der(pair.private_der) || !p256::point_of_public_der(pair.public_der))
    throw std::runtime_error("libcrypto wrote a P-256 key in an unexpected form");
  return pair;
}

std::string sign_p256(std::string_view private_der, std::string_view message) {
  if (!p256::private_key_of_der(private_der)) throw std::invalid_argument("not a P-256 private key");
  const Functions& f = crypto();
  Key key;
  // The decoder advances this pointer, so it works on a copy of the address.
  const unsigned char* in = bytes_of(private_der);
  key.pkey = f.private_from_der(EVP_PKEY_EC, nullptr, &in, static_cast<long>(private_der.size()));
  if (!key.pkey) throw std::invalid_argument("not a P-256 private key");
  // Declared after key and therefore destroyed first: the context goes before the key it uses, and
  // ~Key clears the error queue last.
  DigestContext digest;
  std::size_t length = 0;
  // The null buffer makes this call report only the largest possible signature size in length;
  // nothing is signed yet.
  if (!digest.context || f.sign_init(digest.context, nullptr, f.sha256(), nullptr, key.pkey) != 1 ||
      f.sign(digest.context, nullptr, &length, bytes_of(message), message.size()) != 1)
    throw std::runtime_error("cannot start a signature");
  std::string signature(length, '\0');
  if (f.sign(digest.context, reinterpret_cast<unsigned char*>(signature.data()), &length, bytes_of(message),
             message.size()) != 1)
    throw std::runtime_error("cannot sign");
  // A DER signature varies in length because its two integers do. With 72 bytes reserved and 70
  // written, length comes back as 70 and the unused tail is cut off.
  signature.resize(length);
  return signature;
}

bool verify_p256(std::string_view public_der, std::string_view message, std::string_view signature_der) {
  if (!p256::point_of_public_der(public_der) || !p256::raw_of_signature_der(signature_der)) return false;
  const Functions& f = crypto();
  Key key;
  const unsigned char* in = bytes_of(public_der);
  // Decoding checks that the point lies on the curve.
  key.pkey = f.public_from_der(nullptr, &in, static_cast<long>(public_der.size()));
  if (!key.pkey) return false;
  DigestContext digest;
  if (!digest.context || f.verify_init(digest.context, nullptr, f.sha256(), nullptr, key.pkey) != 1) return false;
  // A wrong signature gives 0 and other errors may give a negative value, so only an exact 1
  // counts as valid.
  return f.verify(digest.context, bytes_of(signature_der), signature_der.size(), bytes_of(message),
                  message.size()) == 1;
}

}  // namespace tavirel::platform
