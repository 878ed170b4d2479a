/*
 * Signs and checks the fields of a release with P-256 keys. sign and check both build their
 * message with signed_text, so the two sides agree byte for byte. check takes its keys from the
 * caller; settings() holds the pinned ones, read by keys_of_text from the build's option or, in an
 * unpackaged build, from the environment.
 */
#include "launcher/release_client/release_signature.h"

#include <stdexcept>

#include "launcher/ascii.h"
#include "launcher/release_client/base64.h"
#include "platform/common/p256_der.h"
#include "platform/platform.h"
#include "tavirel/build_config.h"
#include "tavirel/release_keys.h"

namespace tavirel::launcher::release_signature {

namespace {

// A DER signature of P-256 is at most 72 bytes.
constexpr std::size_t MAX_SIGNATURE_BYTES = 72;
constexpr std::size_t MAX_KEY_BYTES = 91;

// The length 3 keeps the NUL in the set; without it the view would end before it. Signed fields
// are joined by line breaks, so a version like "1\nsize=5" could otherwise pass for two fields.
bool one_line(std::string_view field) {
  return !field.empty() && field.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

}  // namespace

std::optional<std::string> signed_text(const SignedFields& fields) {
  if (!one_line(fields.product) || !one_line(fields.version) || !one_line(fields.file_name) ||
      !one_line(fields.sha256) || fields.size < 0)
    return std::nullopt;
  // Any change to the names, their order or the breaks invalidates existing signatures. The hash
  // is lowered so that its letter case does not matter.
  return "tavirel-release-signature-1\nproduct=" + fields.product + "\nversion=" + fields.version +
         "\nfile_name=" + fields.file_name + "\nsize=" + std::to_string(fields.size) +
         "\nsha256=" + lower_ascii(fields.sha256) + "\n";
}

// The first test that applies decides: without keys even a malformed signature gives unchecked.
Verdict check(const SignedFields& fields, std::string_view signature, const std::vector<std::string>& public_keys) {
  if (public_keys.empty()) return Verdict::unchecked;
  if (signature.empty()) return Verdict::missing;
  if (signature.size() > MAX_SIGNATURE_TEXT) return Verdict::malformed;
  const std::optional<std::string> der = base64::decode(signature, MAX_SIGNATURE_BYTES);
  if (!der || !platform::p256::raw_of_signature_der(*der)) return Verdict::malformed;
  const std::optional<std::string> text = signed_text(fields);
  // Fields that cannot be put into the signed form cannot have been signed by sign either.
  if (!text) return Verdict::wrong;
  // One matching key is enough.
  for (const std::string& key : public_keys)
    if (platform::verify_p256(key, *text, *der)) return Verdict::valid;
  return Verdict::wrong;
}

// A negative size throws as well, since signed_text refuses it.
std::string sign(const SignedFields& fields, std::string_view private_der) {
  const std::optional<std::string> text = signed_text(fields);
  if (!text) throw std::invalid_argument("a field of this release holds a line break or is empty");
  return base64::encode(platform::sign_p256(private_der, *text));
}

// One bad entry throws and discards the whole list; blank entries, as after a trailing ';', are
// skipped.
std::vector<std::string> keys_of_text(std::string_view text) {
  std::vector<std::string> keys;
  while (!text.empty()) {
    const std::size_t end = text.find(';');
    std::string_view entry = text.substr(0, end);
    while (!entry.empty() && (entry.front() == ' ' || entry.front() == '\n')) entry.remove_prefix(1);
    while (!entry.empty() && (entry.back() == ' ' || entry.back() == '\n')) entry.remove_suffix(1);
    // Advance before the `continue` below, or a blank entry would loop forever.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (entry.empty()) continue;
    const std::optional<std::string> der = base64::decode(entry, MAX_KEY_BYTES);
    if (!der || !platform::p256::point_of_public_der(*der))
      throw std::invalid_argument("not a P-256 public key: " + std::string(entry));
    keys.push_back(*der);
  }
  return keys;
}

namespace {

// Keys from the environment replace the built-in ones, they are not added to them.
Settings builtin_settings() {
  // The build checked the option's entries, so they read here.
  Settings builtin{keys_of_text(build_config::RELEASE_PUBLIC_KEYS)};
  // The tests of programs started as processes (tavirelctl, the window) pin
  // their own keys; a shipped build takes only its own.
  if (!build_config::PACKAGED) {
    // A mistyped key throws here, at every release, so nothing installs unchecked.
    if (const auto keys = platform::get_env_nonempty("TAVIREL_TEST_RELEASE_KEYS")) builtin.public_keys = keys_of_text(*keys);
  }
  return builtin;
}

}  // namespace

// If builtin_settings throws, the static stays unbuilt and the next call runs it again.
ModuleSettings<Settings>& settings() {
  static ModuleSettings<Settings> pinned(builtin_settings());
  return pinned;
}

}  // namespace tavirel::launcher::release_signature
