// The DER forms of P-256 keys and signatures, as OpenSSL writes and reads them,
// taken apart and put together without a DER library: each form this system uses
// has one fixed layout, so a byte template checks it exactly. Shared by both sides
// of the seam (BCrypt wants the raw numbers, libcrypto the DER forms), so both
// accept and refuse the same bytes. Pure functions; any thread.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tavirel::platform::p256 {

// X then Y of an uncompressed curve point, 32 big-endian bytes each.
using Point = std::array<unsigned char, 64>;
// The private scalar, 32 big-endian bytes.
using Scalar = std::array<unsigned char, 32>;
// r then s of a signature, 32 big-endian bytes each.
using RawSignature = std::array<unsigned char, 64>;

// A SubjectPublicKeyInfo of an uncompressed P-256 key (91 bytes): the point, or
// nothing for any other key, curve or encoding.
std::optional<Point> point_of_public_der(std::string_view der);
std::string public_der_of(const Point& point);

struct PrivateKey {
  Scalar scalar;
  Point point;
};
// A SEC 1 ECPrivateKey with the named curve P-256 and its public key (121 bytes,
// what `openssl ecparam -name prime256v1 -genkey -noout -outform DER` writes).
std::optional<PrivateKey> private_key_of_der(std::string_view der);
std::string private_der_of(const PrivateKey& key);

// A DER ECDSA-Sig-Value: two positive INTEGERs in their shortest form, each below
// 2^256 and not zero, and nothing after them. Anything else, of any length, is
// nothing.
std::optional<RawSignature> raw_of_signature_der(std::string_view der);
std::string signature_der_of(const RawSignature& raw);

}  // namespace tavirel::platform::p256
