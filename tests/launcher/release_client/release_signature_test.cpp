/*
 * Covers the signing of release records: the exact text that is signed, the verdict of checking a
 * signature against pinned public keys, the reading of those keys from one option text, and the
 * base64 coding beneath. The tests make fresh keys, sign the sample fields with a private key,
 * alter the fields or the signature, and compare the verdicts.
 */
#include "launcher/release_client/release_signature.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "launcher/release_client/base64.h"
#include "platform/platform.h"

namespace tavirel::launcher::release_signature {
namespace {

// The mixed-case hash appears in the signed text as ab12cd, so its capitals play no part in a
// signature.
SignedFields quill() { return {"quill", "1.2.0", "quill-1.2.0.zip", 1234, "AB12cd"}; }

TEST(ReleaseSignature, TheSignedTextNamesEveryFieldOnItsOwnLine) {
  EXPECT_EQ(signed_text(quill()),
            "tavirel-release-signature-1\nproduct=quill\nversion=1.2.0\nfile_name=quill-1.2.0.zip\nsize=1234\n"
            "sha256=ab12cd\n");
  // A field that could end one line and begin another would let two releases share a text.
  for (auto spoil : {+[](SignedFields& f) { f.version = "1.2.0\nsize=1"; },
                     +[](SignedFields& f) { f.file_name = std::string("a\0b", 3); },
                     +[](SignedFields& f) { f.product.clear(); }, +[](SignedFields& f) { f.size = -1; },
                     +[](SignedFields& f) { f.sha256 = "ab\r"; }}) {
    SignedFields fields = quill();
    spoil(fields);
    EXPECT_FALSE(signed_text(fields));
    // sign throws where signed_text returns nothing, so no signature comes out for fields that
    // have no signed text.
    EXPECT_THROW(sign(fields, platform::generate_signing_key().private_der), std::invalid_argument);
  }
}

TEST(ReleaseSignature, OnlyAPinnedKeysSignatureOfTheSameFieldsIsValid) {
  const platform::SigningKey old_key = platform::generate_signing_key();
  const platform::SigningKey new_key = platform::generate_signing_key();
  const std::vector<std::string> pinned{old_key.public_der, new_key.public_der};
  const std::string by_new = sign(quill(), new_key.private_der);

  EXPECT_EQ(check(quill(), by_new, pinned), Verdict::valid);  // the second of two keys: a rotation
  // With no pinned keys the verdict is unchecked, even for a genuine signature.
  EXPECT_EQ(check(quill(), by_new, {}), Verdict::unchecked);
  EXPECT_EQ(check(quill(), "", pinned), Verdict::missing);
  EXPECT_EQ(check(quill(), sign(quill(), platform::generate_signing_key().private_der), pinned), Verdict::wrong);
  SignedFields upper = quill();
  upper.sha256 = "ab12CD";
  EXPECT_EQ(check(upper, by_new, pinned), Verdict::valid);
  for (auto change : {+[](SignedFields& f) { f.product = "parlor"; }, +[](SignedFields& f) { f.version = "1.2.1"; },
                      +[](SignedFields& f) { f.file_name = "other.zip"; }, +[](SignedFields& f) { f.size = 1235; },
                      +[](SignedFields& f) { f.sha256 = "ab12ce"; }}) {
    SignedFields fields = quill();
    change(fields);
    EXPECT_EQ(check(fields, by_new, pinned), Verdict::wrong);
  }
  // Malformed means the text cannot be a signature at all, as opposed to wrong, which is a
  // readable one that fits no pinned key. The last sample is proper base64 of 64 bytes and still
  // malformed, so decoding is not enough.
  for (const std::string& garbage : {std::string("not base64!"), by_new + "A", std::string(97, 'A'),
                                     std::string(100000, 'A'), base64::encode(std::string(64, '\x01'))})
    EXPECT_EQ(check(quill(), garbage, pinned), Verdict::malformed) << garbage.substr(0, 20);
}

TEST(ReleaseSignature, KeysAreTakenAsTheBuildOptionWritesThem) {
  const platform::SigningKey a = platform::generate_signing_key();
  const platform::SigningKey b = platform::generate_signing_key();
  const std::vector<std::string> both{a.public_der, b.public_der};
  EXPECT_EQ(keys_of_text(base64::encode(a.public_der) + ";" + base64::encode(b.public_der)), both);
  // Blanks and empty entries between semicolons are dropped, but one bad entry makes the whole
  // text fail, as the last check shows.
  EXPECT_EQ(keys_of_text(" " + base64::encode(a.public_der) + " ; ;" + base64::encode(b.public_der) + ";"), both);
  EXPECT_TRUE(keys_of_text("").empty());
  EXPECT_THROW(keys_of_text(base64::encode(a.private_der)), std::invalid_argument);
  EXPECT_THROW(keys_of_text(base64::encode(a.public_der) + ";abc"), std::invalid_argument);
}

TEST(Base64, OneTextForEveryByteString) {
  for (const std::string& bytes : {std::string(), std::string("f"), std::string("fo"), std::string("foo"),
                                  std::string("\xff\x00\x80", 3)}) {
    EXPECT_EQ(base64::decode(base64::encode(bytes), 10), bytes);
  }
  EXPECT_EQ(base64::encode("foob"), "Zm9vYg==");
  // In Zm9vYh== the h is 33, binary 100001, and its last four bits belong to no byte; they must be
  // zero, as in g, 32, or several texts would decode to the same bytes.
  for (const char* refused : {"Zm9vYg=", "Zm9vYh==", "Zm9v=mE=", "Zm 9v", "Zm9vYg==Zm9v", "====", "Zg==="})
    EXPECT_FALSE(base64::decode(refused, 100)) << refused;
  // The limit counts decoded bytes: eight characters give six, over a limit of 5 but within 6.
  EXPECT_FALSE(base64::decode("Zm9vYmFy", 5));
  EXPECT_EQ(base64::decode("Zm9vYmFy", 6), "foobar");
}

}  // namespace
}  // namespace tavirel::launcher::release_signature
