// SHA-256 through libcrypto's EVP interface. The library is opened on first use
// (by the file name the build names), like everything of OpenSSL in this program.
#include <openssl/evp.h>

#include <stdexcept>

#include "platform/common/hex.h"
#include "platform/platform.h"
#include "tavirel/build_config.h"

namespace tavirel::platform {

namespace {

struct Crypto {
  decltype(&::EVP_MD_CTX_new) md_ctx_new;
  decltype(&::EVP_MD_CTX_free) md_ctx_free;
  decltype(&::EVP_DigestInit_ex) digest_init;
  decltype(&::EVP_DigestUpdate) digest_update;
  decltype(&::EVP_DigestFinal_ex) digest_final;
  decltype(&::EVP_sha256) sha256;
};

template <class Function>
void bind(void* library, Function& slot, const char* symbol) {
  slot = reinterpret_cast<Function>(library_symbol(library, symbol));
  if (!slot) throw std::runtime_error(std::string(build_config::CRYPTO_LIBRARY) + " lacks " + symbol);
}

Crypto open_crypto() {
  std::string error;
  void* library = open_library(build_config::CRYPTO_LIBRARY, error);
  if (!library) throw std::runtime_error(error);
  Crypto crypto{};
  bind(library, crypto.md_ctx_new, "EVP_MD_CTX_new");
  bind(library, crypto.md_ctx_free, "EVP_MD_CTX_free");
  bind(library, crypto.digest_init, "EVP_DigestInit_ex");
  bind(library, crypto.digest_update, "EVP_DigestUpdate");
  bind(library, crypto.digest_final, "EVP_DigestFinal_ex");
  bind(library, crypto.sha256, "EVP_sha256");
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
  state_.reset(new State{functions, context});
  if (functions.digest_init(context, functions.sha256(), nullptr) != 1)
    throw std::runtime_error("cannot start a SHA-256 digest");
}

Sha256::~Sha256() = default;

void Sha256::update(const void* data, std::size_t size) { state_->crypto.digest_update(state_->context, data, size); }

std::string Sha256::hex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  state_->crypto.digest_final(state_->context, digest, &length);
  return lower_hex(digest, length);
}

}  // namespace tavirel::platform
