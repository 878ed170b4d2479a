// ECDSA P-256 signatures through BCrypt, the system's own cryptography. BCrypt
// speaks raw numbers (a point as X and Y, a signature as r and s); the DER forms
// the rest of the system uses are taken apart by platform/common/p256_der.h, which
// the POSIX side checks against too.
#include <windows.h>
// bcrypt.h needs the types of windows.h first.
#include <bcrypt.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include "platform/common/p256_der.h"
#include "platform/platform.h"

namespace tavirel::platform {

namespace {

constexpr ULONG COORDINATE = 32;

std::runtime_error failure(const char* step, NTSTATUS status) {
  return std::runtime_error(std::string("ECDSA P-256 (BCrypt) ") + step + " failed: status " +
                            std::to_string(static_cast<unsigned long>(status)));
}

struct Algorithm {
  BCRYPT_ALG_HANDLE handle = nullptr;
  Algorithm() {
    const NTSTATUS status = ::BCryptOpenAlgorithmProvider(&handle, BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0);
    if (status < 0) throw failure("open", status);
  }
  ~Algorithm() { ::BCryptCloseAlgorithmProvider(handle, 0); }
  Algorithm(const Algorithm&) = delete;
  Algorithm& operator=(const Algorithm&) = delete;
};

struct KeyHandle {
  BCRYPT_KEY_HANDLE handle = nullptr;
  ~KeyHandle() {
    if (handle) ::BCryptDestroyKey(handle);
  }
};

// A key blob: the header, then X, Y and (for a private key) d.
std::vector<unsigned char> blob_of(ULONG magic, const p256::Point& point, const p256::Scalar* scalar) {
  // Sized once and filled in place: GCC 12 takes the growing inserts of an
  // optimised build for an overflow (its -Warray-bounds) and fails the build.
  BCRYPT_ECCKEY_BLOB header{magic, COORDINATE};
  std::vector<unsigned char> blob(sizeof header + point.size() + (scalar ? scalar->size() : 0));
  std::memcpy(blob.data(), &header, sizeof header);
  std::memcpy(blob.data() + sizeof header, point.data(), point.size());
  if (scalar) std::memcpy(blob.data() + sizeof header + point.size(), scalar->data(), scalar->size());
  return blob;
}

// Returns false when BCrypt refuses the blob (a point off the curve).
bool import(const Algorithm& algorithm, LPCWSTR type, std::vector<unsigned char> blob, KeyHandle& key) {
  return ::BCryptImportKeyPair(algorithm.handle, nullptr, type, &key.handle, blob.data(),
                               static_cast<ULONG>(blob.size()), 0) >= 0;
}

std::array<unsigned char, 32> digest_of(std::string_view message) {
  Sha256 digest;
  digest.update(message.data(), message.size());
  return digest.bytes();
}

}  // namespace

SigningKey generate_signing_key() {
  Algorithm algorithm;
  KeyHandle key;
  NTSTATUS status = ::BCryptGenerateKeyPair(algorithm.handle, &key.handle, 256, 0);
  if (status >= 0) status = ::BCryptFinalizeKeyPair(key.handle, 0);
  if (status < 0) throw failure("key generation", status);
  ULONG size = 0;
  status = ::BCryptExportKey(key.handle, nullptr, BCRYPT_ECCPRIVATE_BLOB, nullptr, 0, &size, 0);
  std::vector<unsigned char> blob(size);
  if (status >= 0) status = ::BCryptExportKey(key.handle, nullptr, BCRYPT_ECCPRIVATE_BLOB, blob.data(), size, &size, 0);
  if (status < 0 || size != sizeof(BCRYPT_ECCKEY_BLOB) + 3 * COORDINATE) throw failure("key export", status);
  p256::PrivateKey pair{};
  const unsigned char* numbers = blob.data() + sizeof(BCRYPT_ECCKEY_BLOB);
  std::memcpy(pair.point.data(), numbers, pair.point.size());
  std::memcpy(pair.scalar.data(), numbers + pair.point.size(), pair.scalar.size());
  return {p256::private_der_of(pair), p256::public_der_of(pair.point)};
}

std::string sign_p256(std::string_view private_der, std::string_view message) {
  const std::optional<p256::PrivateKey> pair = p256::private_key_of_der(private_der);
  if (!pair) throw std::invalid_argument("not a P-256 private key");
  Algorithm algorithm;
  KeyHandle key;
  if (!import(algorithm, BCRYPT_ECCPRIVATE_BLOB, blob_of(BCRYPT_ECDSA_PRIVATE_P256_MAGIC, pair->point, &pair->scalar),
              key))
    throw std::invalid_argument("not a P-256 private key");
  auto digest = digest_of(message);
  p256::RawSignature raw{};
  ULONG written = 0;
  const NTSTATUS status = ::BCryptSignHash(key.handle, nullptr, digest.data(), static_cast<ULONG>(digest.size()),
                                           raw.data(), static_cast<ULONG>(raw.size()), &written, 0);
  if (status < 0 || written != raw.size()) throw failure("signing", status);
  return p256::signature_der_of(raw);
}

bool verify_p256(std::string_view public_der, std::string_view message, std::string_view signature_der) {
  const std::optional<p256::Point> point = p256::point_of_public_der(public_der);
  std::optional<p256::RawSignature> raw = p256::raw_of_signature_der(signature_der);
  if (!point || !raw) return false;
  Algorithm algorithm;
  KeyHandle key;
  if (!import(algorithm, BCRYPT_ECCPUBLIC_BLOB, blob_of(BCRYPT_ECDSA_PUBLIC_P256_MAGIC, *point, nullptr), key))
    return false;
  auto digest = digest_of(message);
  return ::BCryptVerifySignature(key.handle, nullptr, digest.data(), static_cast<ULONG>(digest.size()), raw->data(),
                                 static_cast<ULONG>(raw->size()), 0) >= 0;
}

}  // namespace tavirel::platform
