// SHA-256 through BCrypt, the system's own cryptography: nothing to ship beside
// the program, and no OpenSSL on Windows.
#include <windows.h>
// bcrypt.h needs the types of windows.h first.
#include <bcrypt.h>

#include <stdexcept>

#include "platform/common/hex.h"
#include "platform/platform.h"

namespace tavirel::platform {

namespace {

constexpr ULONG SHA256_BYTES = 32;

std::runtime_error failure(const char* step, NTSTATUS status) {
  return std::runtime_error(std::string("SHA-256 (BCrypt) ") + step + " failed: status " +
                            std::to_string(static_cast<unsigned long>(status)));
}

}  // namespace

struct Sha256::State {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  ~State() {
    if (hash) ::BCryptDestroyHash(hash);
    if (algorithm) ::BCryptCloseAlgorithmProvider(algorithm, 0);
  }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  NTSTATUS status = ::BCryptOpenAlgorithmProvider(&state_->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
  if (status < 0) throw failure("open", status);
  // With no object buffer given, BCrypt keeps the hash state itself (Windows 7 on).
  status = ::BCryptCreateHash(state_->algorithm, &state_->hash, nullptr, 0, nullptr, 0, 0);
  if (status < 0) throw failure("create", status);
}

Sha256::~Sha256() = default;

void Sha256::update(const void* data, std::size_t size) {
  // BCryptHashData takes a ULONG length: feed large buffers in pieces.
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (size > 0) {
    const ULONG piece = size > 0x40000000u ? 0x40000000u : static_cast<ULONG>(size);
    ::BCryptHashData(state_->hash, const_cast<PUCHAR>(bytes), piece, 0);
    bytes += piece;
    size -= piece;
  }
}

std::array<unsigned char, 32> Sha256::bytes() {
  std::array<unsigned char, SHA256_BYTES> digest{};
  ::BCryptFinishHash(state_->hash, digest.data(), SHA256_BYTES, 0);
  return digest;
}

std::string Sha256::hex() {
  unsigned char digest[SHA256_BYTES];
  const NTSTATUS status = ::BCryptFinishHash(state_->hash, digest, SHA256_BYTES, 0);
  if (status < 0) return {};
  return lower_hex(digest, SHA256_BYTES);
}

}  // namespace tavirel::platform
