// Signatures of the platform seam, run natively and, for BCrypt, under Wine: both
// sides must accept what OpenSSL's own tools write and refuse the same bytes.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/common/p256_der.h"
#include "platform/platform.h"

namespace tavirel::platform {
namespace {

// Two digits make one byte, so "3059" gives 0x30 0x59. A last digit without a partner is dropped,
// and an empty text gives an empty string.
std::string bytes_of_hex(std::string_view hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  return bytes;
}

// Written by `openssl ecparam -name prime256v1 -genkey -noout -outform DER`, its
// public half by `openssl ec -pubout -outform DER`, and a signature of MESSAGE by
// `openssl dgst -sha256 -sign`.
const std::string OPENSSL_PRIVATE = bytes_of_hex(
    "30770201010420fb14602d287e55ae05c50b50cd243916cd4545f9d149355dabae59ca771010e9a00a06082a8648ce3d030107a144034200"
    "0450aab53a6c03191e3eca347296bc33ef71df045ed120b8a409ae185bd6844f52b0fb48b9708e63a0048de2252f0e3ddc7da1eb19d9b010"
    "65945a32535c139132");
// 91 bytes: 26 of header, then 0x04 for an uncompressed point and two coordinates of 32 bytes. The
// same 65 bytes of point end the private key above. The tests below cut at these offsets.
const std::string OPENSSL_PUBLIC = bytes_of_hex(
    "3059301306072a8648ce3d020106082a8648ce3d0301070342000450aab53a6c03191e3eca347296bc33ef71df045ed120b8a409ae185bd6"
    "844f52b0fb48b9708e63a0048de2252f0e3ddc7da1eb19d9b01065945a32535c139132");
// 71 bytes: two of SEQUENCE header, 35 for r and 34 for s. The first byte of r is 0x80, which
// would read as negative, so a zero byte precedes it; s starts with 0x02 and needs none.
const std::string OPENSSL_SIGNATURE = bytes_of_hex(
    "3045022100804ca95808e48ea755dea67e3324f2f5b393c3cabfb6b5074393f05656420cd9022002ac3a811eb3918a39aba7efea40f88826"
    "d4cdef6684967c5bf0828ed1663e4b");
const std::string MESSAGE = "tavirel signature test vector";

TEST(Signature, OpenSslsKeysAndSignaturesAreTakenAsTheyAre) {
  EXPECT_TRUE(verify_p256(OPENSSL_PUBLIC, MESSAGE, OPENSSL_SIGNATURE));
  EXPECT_FALSE(verify_p256(OPENSSL_PUBLIC, MESSAGE + ".", OPENSSL_SIGNATURE));
  // What this side signs with OpenSSL's key, OpenSSL's public key verifies.
  const std::string ours = sign_p256(OPENSSL_PRIVATE, "another message");
  EXPECT_TRUE(verify_p256(OPENSSL_PUBLIC, "another message", ours));
}

TEST(Signature, ANewKeySignsWhatOnlyItsPublicKeyVerifies) {
  const SigningKey key = generate_signing_key();
  EXPECT_TRUE(p256::private_key_of_der(key.private_der));
  // ASSERT, because the next line dereferences this optional.
  ASSERT_TRUE(p256::point_of_public_der(key.public_der));
  // The private form carries the public point as well; both encodings must describe one key pair.
  EXPECT_EQ(p256::private_key_of_der(key.private_der)->point, *p256::point_of_public_der(key.public_der));

  const std::string signature = sign_p256(key.private_der, MESSAGE);
  EXPECT_TRUE(verify_p256(key.public_der, MESSAGE, signature));
  // Crossed both ways: the new signature under a foreign key, then a foreign signature under the
  // new key. The message is the same, so the key alone makes the difference.
  EXPECT_FALSE(verify_p256(OPENSSL_PUBLIC, MESSAGE, signature));
  EXPECT_FALSE(verify_p256(key.public_der, MESSAGE, OPENSSL_SIGNATURE));
  EXPECT_NE(generate_signing_key().private_der, key.private_der);
}

TEST(Signature, KeysOfAnotherFormAreRefused) {
  std::string off_curve = OPENSSL_PUBLIC;
  // Changes the lowest bit of y, from 0x32 to 0x33 in the last byte. The length and header stay
  // right, so only a check of the curve equation can refuse this key.
  off_curve.back() = static_cast<char>(off_curve.back() ^ 1);
  // Keeps the 26 header bytes and x but drops y: 59 bytes instead of 91.
  std::string compressed = OPENSSL_PUBLIC.substr(0, 26) + '\x03' + OPENSSL_PUBLIC.substr(27, 32);
  for (const std::string& key : {off_curve, compressed, OPENSSL_PUBLIC + '\0', std::string(), OPENSSL_PRIVATE})
    EXPECT_FALSE(verify_p256(key, MESSAGE, OPENSSL_SIGNATURE));
  // Signing throws on a key it cannot read, whereas verifying just answers false.
  EXPECT_THROW(sign_p256(OPENSSL_PUBLIC, MESSAGE), std::invalid_argument);
  EXPECT_THROW(sign_p256(OPENSSL_PRIVATE.substr(1), MESSAGE), std::invalid_argument);
}

TEST(Signature, OnlyTheShortestDerOfTwoNumbersIsASignature) {
  const std::string r = OPENSSL_SIGNATURE.substr(2, 35);  // 02 21 00 80...: a padded INTEGER
  const std::string s = OPENSSL_SIGNATURE.substr(37);     // 02 20 02 ac...
  // Writes the length as a single byte, which is valid DER up to 127. The longest body here, r + s
  // + s, has 35 + 34 + 34 = 103 bytes.
  const auto sequence = [](const std::string& body) { return std::string{'\x30', static_cast<char>(body.size())} + body; };
  const std::string zero = std::string{'\x02', '\x01', '\0'};
  const std::string negative = std::string{'\x02', '\x01', '\x80'};
  // The byte after the zero is 0x01, whose top bit is clear, so the zero is padding that DER
  // forbids, unlike the one in r.
  const std::string unneeded_zero = std::string{'\x02', '\x02', '\0', '\x01'};
  // 33 bytes starting with 0x01 rather than a zero: the number needs more than 32 bytes and cannot
  // fit its half of a raw signature.
  const std::string too_large = std::string{'\x02', '\x21', '\x01'} + std::string(32, '\x01');
  struct Case {
    const char* what;
    std::string der;
  } refused[] = {
      {"empty", ""},
      {"huge", std::string(1 << 16, '\x30')},
      {"a byte after it", OPENSSL_SIGNATURE + '\0'},
      {"a byte short", OPENSSL_SIGNATURE.substr(0, OPENSSL_SIGNATURE.size() - 1)},
      {"not a sequence", '\x31' + OPENSSL_SIGNATURE.substr(1)},
      {"one number", sequence(r)},
      {"three numbers", sequence(r + s + s)},
      {"zero", sequence(zero + s)},
      {"negative", sequence(r + negative)},
      {"a leading zero not needed", sequence(unneeded_zero + s)},
      {"2^256 or more", sequence(too_large + s)},
      {"raw r and s", std::string(64, '\x11')},
  };
  for (const Case& c : refused) {
    // The parser is asked directly as well, since a false from verify_p256 alone would not show
    // that the encoding was the reason.
    EXPECT_FALSE(p256::raw_of_signature_der(c.der)) << c.what;
    EXPECT_FALSE(verify_p256(OPENSSL_PUBLIC, MESSAGE, c.der)) << c.what;
  }

  const std::optional<p256::RawSignature> raw = p256::raw_of_signature_der(OPENSSL_SIGNATURE);
  ASSERT_TRUE(raw);
  EXPECT_EQ(p256::signature_der_of(*raw), OPENSSL_SIGNATURE);
  // Each number fills 32 bytes with its lowest byte last, so this is r = 1 and s = 128.
  p256::RawSignature small{};
  small[31] = 1;
  small[63] = 0x80;
  // r shrinks to 02 01 01; s is 0x80 and needs a zero in front, 02 02 00 80. That makes a body of
  // 3 + 4 = 7 bytes and 9 in all. The length is given because the literal contains a NUL.
  EXPECT_EQ(p256::signature_der_of(small), std::string("\x30\x07\x02\x01\x01\x02\x02\x00\x80", 9));
  EXPECT_EQ(p256::raw_of_signature_der(p256::signature_der_of(small)), small);
}

}  // namespace
}  // namespace tavirel::platform
