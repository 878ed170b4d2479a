// The publisher's keys and the signatures of published releases.
//   release_server keygen --out DIR
// writes DIR/release-signing.key (the private key, PEM "EC PRIVATE KEY" as
// OpenSSL writes it, readable by its owner only) and DIR/release-signing.pub (the
// public key: one line of base64, the value a launcher build pins in
// TAVIREL_RELEASE_KEYS). It never replaces an existing key: a lost private key
// means every launcher in the field must be rebuilt.
//
// A signed release keeps its signature in the hidden file SIGNATURE_FILE of its
// version folder (the server skips hidden names when it looks for the archive),
// and a product's or the launcher's record in manifest.json carries it as
// "signature". Main thread of the command; failures throw PublishError.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

#include "launcher/release_client/release_signature.h"

namespace tavirel::release_server {

namespace fs = std::filesystem;

inline constexpr const char* SIGNATURE_FILE = ".signature";
inline constexpr const char* PRIVATE_KEY_FILE = "release-signing.key";
inline constexpr const char* PUBLIC_KEY_FILE = "release-signing.pub";

// The DER private key of a PEM key file. Throws PublishError saying what is wrong.
std::string read_private_key(const fs::path& file);

// The signature text of a version folder's SIGNATURE_FILE; empty when there is
// none or it is not one line of at most MAX_SIGNATURE_TEXT characters.
std::string read_signature(const fs::path& version_folder);
// Replaces the folder's SIGNATURE_FILE with `signature`, or removes it when the
// release is unsigned, so an older signature never stays beside a new archive.
void write_signature(const fs::path& version_folder, const std::string& signature);

// The whole `keygen` command; `args` are the words after "keygen". Exit status 0,
// 2 for a bad command line, 1 when no key was written.
int keygen_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tavirel::release_server
