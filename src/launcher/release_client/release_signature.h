// The publisher's signature of a release: ECDSA P-256 over the SHA-256 of a fixed
// text that names exactly what gets installed (the product, its version, the
// archive's file name, size and SHA-256). The release server hands it out beside
// the download information; the launcher checks it against the public keys built
// into it, so that a server that names other bytes cannot make it install them.
// The text is documented in docs/release_server.md for publishers who sign with
// other tools.
//
// Pure functions but for the cryptography of the platform seam; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/module_settings.h"

namespace tavirel::launcher::release_signature {

// What a signature covers.
struct SignedFields {
  std::string product;  // a product code, "runtime-{name}" or "launcher"
  std::string version;
  std::string file_name;
  std::int64_t size = 0;
  std::string sha256;  // hex digits, taken without regard to case
};

// The signed text:
//   tavirel-release-signature-1\n
//   product={product}\nversion={version}\nfile_name={file_name}\nsize={size}\nsha256={sha256}\n
// with size in decimal and sha256 in lower case. Nothing when a field is empty
// or holds a line break or NUL (no text would name it unambiguously), or size is
// negative: such a release can be neither signed nor verified.
std::optional<std::string> signed_text(const SignedFields& fields);

// The longest signature text taken: a DER signature of P-256 is at most 72
// bytes, 96 base64 characters. Longer ones are refused unread.
inline constexpr std::size_t MAX_SIGNATURE_TEXT = 96;

enum class Verdict {
  unchecked,  // no keys are pinned: releases are taken as before
  valid,      // one of the keys signed exactly these fields
  missing,    // keys are pinned and the release carries no signature
  malformed,  // not base64, too long, or not a DER signature
  wrong,      // a well-formed signature none of the keys made for these fields
};
// Judges `signature` (base64 of the DER signature; empty when the release carries
// none) against every key of `public_keys` (DER SubjectPublicKeyInfo). Throws
// std::runtime_error only when the system's cryptography is missing.
Verdict check(const SignedFields& fields, std::string_view signature, const std::vector<std::string>& public_keys);

// The base64 signature of the fields by `private_der` (a SEC 1 P-256 key), for
// publishers. Throws std::invalid_argument for fields that cannot be signed or a
// key that is not one.
std::string sign(const SignedFields& fields, std::string_view private_der);

// Public keys given as text: base64 SubjectPublicKeyInfo entries separated by ';'
// (what `release_server keygen` prints and the build option holds). Throws
// std::invalid_argument naming the first entry that is not a P-256 public key.
std::vector<std::string> keys_of_text(std::string_view text);

// The keys releases must be signed with: those the build pins (empty unless the
// build names some). Tests put others in force with ScopedSettings, and a build
// that is not a shipped one (build_config::PACKAGED) takes the keys of
// TAVIREL_TEST_RELEASE_KEYS instead when it is set, for the tests of programs
// started as processes.
struct Settings {
  std::vector<std::string> public_keys;
};
ModuleSettings<Settings>& settings();

}  // namespace tavirel::launcher::release_signature
