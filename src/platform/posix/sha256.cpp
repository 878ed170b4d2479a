// SHA-256 through libcrypto's EVP interface (posix/libcrypto.h opens it).
#include <openssl/evp.h>

#include <algorithm>
#include <stdexcept>

#include "platform/common/hex.h"
#include "platform/platform.h"
#include "platform/posix/libcrypto.h"

namespace tavirel::platform {

namespace {

// Computes a SHA-256 digest piece by piece through libcrypto functions bound at run time. The
// first Sha256 built fills one function table that later objects share, while each object owns its
// own context inside State. The order is construction, any number of updates, then one call of
// bytes or hex, because finalising ends the context.
struct Crypto {
  decltype(&::EVP_MD_CTX_new) md_ctx_new;
  decltype(&::EVP_MD_CTX_free) md_ctx_free;
  decltype(&::EVP_DigestInit_ex) digest_init;
  decltype(&::EVP_DigestUpdate) digest_update;
  decltype(&::EVP_DigestFinal_ex) digest_final;
  decltype(&::EVP_sha256) sha256;
};

Crypto open_crypto() {
  Crypto crypto{};
  libcrypto::bind(crypto.md_ctx_new, "EVP_MD_CTX_new");
  libcrypto::bind(crypto.md_ctx_free, "EVP_MD_CTX_free");
  libcrypto::bind(crypto.digest_init, "EVP_DigestInit_ex");
  libcrypto::bind(crypto.digest_update, "EVP_DigestUpdate");
  libcrypto::bind(crypto.digest_final, "EVP_DigestFinal_ex");
  libcrypto::bind(crypto.sha256, "EVP_sha256");
  return crypto;
}

const Crypto& crypto() {
  // A throwing initialiser leaves the static uninitialised: the next call retries.
  static const Crypto functions = open_crypto();
  return functions;
}

}  // namespace

struct Sha256::State {
  const Crypto& crypto;
  EVP_MD_CTX* context;
  ~State() { crypto.md_ctx_free(context); }
};

Sha256::Sha256() {
  const Crypto& functions = crypto();
  EVP_MD_CTX* context = functions.md_ctx_new();
  if (!context) throw std::runtime_error("cannot start a SHA-256 digest");
  // state_ owns the context before the digest starts, so when the next step throws, ~State still
  // frees it.
  state_.reset(new State{functions, context});
  if (functions.digest_init(context, functions.sha256(), nullptr) != 1)
    throw std::runtime_error("cannot start a SHA-256 digest");
}

Sha256::~Sha256() = default;

void Sha256::update(const void* data, std::size_t size) { state_->crypto.digest_update(state_->context, data, size); }

std::array<unsigned char, 32> Sha256::bytes() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  state_->crypto.digest_final(state_->context, digest, &length);
  std::array<unsigned char, 32> result{};
  // The buffer has room for libcrypto's largest digest; the copy is capped at the 32 bytes of the
  // result.
  std::copy(digest, digest + std::min<std::size_t>(length, result.size()), result.begin());
  return result;
}

// Finalises through bytes, so it uses up the digest just as bytes does.
std::string Sha256::hex() {
  const std::array<unsigned char, 32> digest = bytes();
  return lower_hex(digest.data(), digest.size());
}

}  // namespace tavirel::platform
