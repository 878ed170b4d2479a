/*
 * Converts P-256 keys and signatures between their DER bytes and plain fixed-size numbers. Keys
 * are matched against constant templates with the variable bytes cut out at fixed offsets, and
 * written by joining the same pieces. Signatures vary in length, so their two integers are parsed
 * and written one after the other by read_integer and write_integer.
 */
#include "platform/common/p256_der.h"

#include <algorithm>
#include <cstddef>

namespace tavirel::platform::p256 {

namespace {

// SEQUENCE { SEQUENCE { id-ecPublicKey, prime256v1 }, BIT STRING { 04 X Y } }
constexpr unsigned char PUBLIC_PREFIX[] = {0x30, 0x59, 0x30, 0x13, 0x06, 0x07, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x02,
                                           0x01, 0x06, 0x08, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x03, 0x01, 0x07, 0x03,
                                           0x42, 0x00, 0x04};
// SEQUENCE { INTEGER 1, OCTET STRING d, [0] prime256v1, [1] BIT STRING { 04 X Y } }
constexpr unsigned char PRIVATE_PREFIX[] = {0x30, 0x77, 0x02, 0x01, 0x01, 0x04, 0x20};
constexpr unsigned char PRIVATE_MIDDLE[] = {0xa0, 0x0a, 0x06, 0x08, 0x2a, 0x86, 0x48, 0xce, 0x3d,
                                            0x03, 0x01, 0x07, 0xa1, 0x44, 0x03, 0x42, 0x00, 0x04};

// 27 + 64 = 91 bytes for a public key, and 7 + 32 + 18 + 64 = 121 for a private one. The length
// bytes inside the templates (0x59 = 89, 0x77 = 119) are these totals less the two header bytes,
// so templates and sizes must change together.
constexpr std::size_t PUBLIC_SIZE = sizeof(PUBLIC_PREFIX) + 64;
constexpr std::size_t PRIVATE_SIZE = sizeof(PRIVATE_PREFIX) + 32 + sizeof(PRIVATE_MIDDLE) + 64;

bool starts_with(std::string_view text, std::size_t at, const unsigned char* bytes, std::size_t size) {
  if (text.size() < at + size) return false;
  return std::equal(bytes, bytes + size, text.begin() + static_cast<std::ptrdiff_t>(at),
                    [](unsigned char want, char got) { return want == static_cast<unsigned char>(got); });
}

// Does no bounds check: the caller must have checked the size of `text` first.
template <std::size_t N>
void copy_out(std::string_view text, std::size_t at, std::array<unsigned char, N>& into) {
  for (std::size_t i = 0; i < N; ++i) into[i] = static_cast<unsigned char>(text[at + i]);
}

template <class Bytes>
void append(std::string& out, const Bytes& bytes) {
  for (unsigned char byte : bytes) out += static_cast<char>(byte);
}

// One INTEGER of a signature at `at`: its 32-byte value, and `at` moved past it.
bool read_integer(std::string_view der, std::size_t& at, unsigned char* value) {
  if (der.size() < at + 2 || der[at] != 0x02) return false;
  const std::size_t length = static_cast<unsigned char>(der[at + 1]);
  at += 2;
  if (length == 0 || length > 33 || der.size() < at + length) return false;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(der[at + i]); };
  if (byte(0) & 0x80) return false;                                // negative
  if (length > 1 && byte(0) == 0 && !(byte(1) & 0x80)) return false;  // not the shortest form
  if (length == 33 && byte(0) != 0) return false;                  // 2^256 or more
  // A 33-byte integer carries a leading zero that only keeps it positive; it is dropped here.
  const std::size_t skip = length == 33 ? 1 : 0;
  const std::size_t width = length - skip;
  std::fill(value, value + 32, 0);
  // Aligned to the right, so a one-byte integer 05 lands in value[31] with zeros before it.
  for (std::size_t i = 0; i < width; ++i) value[32 - width + i] = byte(skip + i);
  at += length;
  return std::any_of(value, value + 32, [](unsigned char b) { return b != 0; });
}

// Writes the shortest positive form: leading zeros go, and one zero byte comes back when the top
// bit is set. A value of 0x80 becomes 02 02 00 80.
void write_integer(std::string& out, const unsigned char* value) {
  std::size_t first = 0;
  while (first < 31 && value[first] == 0) ++first;
  // The scan above stops at index 31, so a value of zero still has one byte to write.
  const bool pad = value[first] & 0x80;
  out += '\x02';
  out += static_cast<char>(32 - first + (pad ? 1 : 0));
  if (pad) out += '\0';
  for (std::size_t i = first; i < 32; ++i) out += static_cast<char>(value[i]);
}

}  // namespace

// Only the layout is compared; the coordinates are taken as they stand.
std::optional<Point> point_of_public_der(std::string_view der) {
  if (der.size() != PUBLIC_SIZE || !starts_with(der, 0, PUBLIC_PREFIX, sizeof(PUBLIC_PREFIX))) return std::nullopt;
  Point point;
  copy_out(der, sizeof(PUBLIC_PREFIX), point);
  return point;
}

std::string public_der_of(const Point& point) {
  std::string der;
  append(der, PUBLIC_PREFIX);
  append(der, point);
  return der;
}

std::optional<PrivateKey> private_key_of_der(std::string_view der) {
  constexpr std::size_t middle = sizeof(PRIVATE_PREFIX) + 32;
  // The size is compared first, which keeps the fixed offsets below inside `der`.
  if (der.size() != PRIVATE_SIZE || !starts_with(der, 0, PRIVATE_PREFIX, sizeof(PRIVATE_PREFIX)) ||
      !starts_with(der, middle, PRIVATE_MIDDLE, sizeof(PRIVATE_MIDDLE)))
    return std::nullopt;
  PrivateKey key;
  copy_out(der, sizeof(PRIVATE_PREFIX), key.scalar);
  // The point is taken as stored, not computed from the scalar.
  copy_out(der, middle + sizeof(PRIVATE_MIDDLE), key.point);
  return key;
}

std::string private_der_of(const PrivateKey& key) {
  std::string der;
  append(der, PRIVATE_PREFIX);
  append(der, key.scalar);
  append(der, PRIVATE_MIDDLE);
  append(der, key.point);
  return der;
}

std::optional<RawSignature> raw_of_signature_der(std::string_view der) {
  // The longest form is 72 bytes, so the sequence's length fits one byte.
  if (der.size() < 8 || der.size() > 72 || der[0] != 0x30) return std::nullopt;
  // The sequence must fill the input exactly: a 72-byte signature has 70 here.
  if (static_cast<unsigned char>(der[1]) != der.size() - 2) return std::nullopt;
  RawSignature raw;
  std::size_t at = 2;
  // r must be read before s, because the first call moves `at` to where s begins. Bytes left after
  // s are refused.
  if (!read_integer(der, at, raw.data()) || !read_integer(der, at, raw.data() + 32) || at != der.size())
    return std::nullopt;
  return raw;
}

std::string signature_der_of(const RawSignature& raw) {
  std::string body;
  write_integer(body, raw.data());
  write_integer(body, raw.data() + 32);
  // The body is at most 2 * (2 + 33) = 70 bytes, below 128, so a single length byte is valid DER.
  return std::string{'\x30', static_cast<char>(body.size())} + body;
}

}  // namespace tavirel::platform::p256
