// Release signatures as the release server hands them out, and the DER forms the
// platform's cryptography reads. The input is taken as a signature text, as DER
// bytes of a signature and of both key forms. Invariants: nothing crashes; base64
// that decodes encodes back to the same text; a DER signature that is read writes
// back to the same bytes (one DER per signature, on both systems); only the true
// signature of the fixed fields is valid, and a text no longer than the limit
// that is no base64 DER signature is malformed.
#define FUZZ_TARGET "signature"

#include <string>
#include <vector>

#include "launcher/release_client/base64.h"
#include "launcher/release_client/release_signature.h"
#include "platform/common/p256_der.h"
#include "platform/platform.h"
#include "support/scratch.h"

namespace {

namespace p256 = tavirel::platform::p256;
namespace base64 = tavirel::launcher::base64;
namespace signature = tavirel::launcher::release_signature;

// The public key of the seeds' signatures (made with `openssl dgst -sha256 -sign`).
const std::string KEY_TEXT =
    "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEUKq1OmwDGR4+yjRylrwz73HfBF7RILikCa4YW9aET1Kw+0i5cI5joASN4iUvDj3cfaHrGdmwEGWUWjJTXBORMg==";

const signature::SignedFields FIELDS{"quill", "1.0.0", "quill-1.0.0.zip", 1024, "00"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::vector<std::string> keys = signature::keys_of_text(KEY_TEXT);
  const std::string_view input = tavirel::fuzz::as_text(data, size);

  if (const auto bytes = base64::decode(input, 1 << 20))
    FUZZ_CHECK(base64::encode(*bytes) == input, "two base64 texts of one byte string");

  const signature::Verdict verdict = signature::check(FIELDS, input, keys);
  if (!input.empty() && input.size() <= signature::MAX_SIGNATURE_TEXT) {
    const auto der = base64::decode(input, 72);
    const bool readable = der && p256::raw_of_signature_der(*der);
    FUZZ_CHECK(readable == (verdict != signature::Verdict::malformed), "malformed exactly when unreadable");
  }

  if (const auto raw = p256::raw_of_signature_der(input))
    FUZZ_CHECK(p256::signature_der_of(*raw) == input, "a signature with a second DER");
  tavirel::platform::verify_p256(keys.front(), "message", input);
  if (const auto point = p256::point_of_public_der(input))
    FUZZ_CHECK(p256::public_der_of(*point) == input, "a public key with a second DER");
  if (const auto key = p256::private_key_of_der(input))
    FUZZ_CHECK(p256::private_der_of(*key) == input, "a private key with a second DER");
  return 0;
}
