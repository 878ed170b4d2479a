#include "signing.h"

#include <fstream>
#include <ostream>
#include <sstream>

#include "launcher/json_file.h"
#include "launcher/release_client/base64.h"
#include "platform/common/p256_der.h"
#include "platform/platform.h"
#include "publish.h"

namespace tavirel::release_server {

namespace {

constexpr std::string_view PEM_BEGIN = "-----BEGIN EC PRIVATE KEY-----";
constexpr std::string_view PEM_END = "-----END EC PRIVATE KEY-----";

std::string utf8(const fs::path& path) { return platform::path_to_utf8(path); }

std::string pem_of(std::string_view der) {
  const std::string body = launcher::base64::encode(der);
  std::string pem = std::string(PEM_BEGIN) + "\n";
  for (std::size_t at = 0; at < body.size(); at += 64) pem += body.substr(at, 64) + "\n";
  return pem + std::string(PEM_END) + "\n";
}

// Creates `file` empty, readable and writable by its owner only, before any of
// the key is written to it; refuses a file that already exists.
void write_private(const fs::path& file, const std::string& text) {
  std::error_code error;
  if (fs::exists(file, error)) throw PublishError(utf8(file) + " already exists; a key is never replaced");
  { std::ofstream create(file, std::ios::binary); }
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, error);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (error || !out) {
    fs::remove(file, error);
    throw PublishError("cannot write " + utf8(file));
  }
}

}  // namespace

std::string read_private_key(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  if (!in) throw PublishError("cannot read the signing key " + utf8(file));
  const std::string text = content.str();
  const std::size_t begin = text.find(PEM_BEGIN);
  const std::size_t end = text.find(PEM_END);
  if (begin == std::string::npos || end == std::string::npos || end < begin)
    throw PublishError(utf8(file) + " holds no \"EC PRIVATE KEY\" block");
  std::string body;
  for (std::size_t i = begin + PEM_BEGIN.size(); i < end; ++i)
    if (text[i] != '\n' && text[i] != '\r' && text[i] != ' ') body += text[i];
  const std::optional<std::string> der = launcher::base64::decode(body, 1024);
  if (!der || !platform::p256::private_key_of_der(*der))
    throw PublishError(utf8(file) + " is not a P-256 private key (make one with release_server keygen)");
  return *der;
}

std::string read_signature(const fs::path& version_folder) {
  std::ifstream in(version_folder / SIGNATURE_FILE, std::ios::binary);
  std::string line;
  if (!in || !std::getline(in, line)) return {};
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line.size() <= launcher::release_signature::MAX_SIGNATURE_TEXT ? line : std::string();
}

void write_signature(const fs::path& version_folder, const std::string& signature) {
  const fs::path file = version_folder / SIGNATURE_FILE;
  try {
    if (signature.empty()) {
      fs::remove(file);
    } else {
      launcher::json_file::write_text(file, signature + "\n");
    }
  } catch (const fs::filesystem_error& failed) {
    throw PublishError("cannot write " + utf8(file) + ": " + platform::error_text(failed.code()));
  }
}

int keygen_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  static constexpr const char* USAGE =
      "usage: release_server keygen --out DIR\n"
      "  Writes a new signing key pair: DIR/release-signing.key (private; keep it secret\n"
      "  and backed up) and DIR/release-signing.pub (the value of TAVIREL_RELEASE_KEYS).\n";
  fs::path folder;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--help" || args[i] == "-h") {
      out << USAGE;
      return 0;
    }
    if (args[i] == "--out" && i + 1 < args.size()) {
      folder = platform::path_from_utf8(args[++i]);
    } else if (args[i].starts_with("--out=")) {
      folder = platform::path_from_utf8(args[i].substr(6));
    } else {
      err << "release_server keygen: unknown argument \"" << args[i] << "\"\n" << USAGE;
      return 2;
    }
  }
  if (folder.empty()) {
    err << "release_server keygen: --out is required\n" << USAGE;
    return 2;
  }
  try {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) throw PublishError("cannot create " + utf8(folder) + ": " + platform::error_text(error));
    if (fs::exists(folder / PUBLIC_KEY_FILE, error))
      throw PublishError(utf8(folder / PUBLIC_KEY_FILE) + " already exists; a key is never replaced");
    const platform::SigningKey key = platform::generate_signing_key();
    const std::string public_text = launcher::base64::encode(key.public_der);
    write_private(folder / PRIVATE_KEY_FILE, pem_of(key.private_der));
    launcher::json_file::write_text(folder / PUBLIC_KEY_FILE, public_text + "\n");
    out << public_text << "\n";
    return 0;
  } catch (const PublishError& error) {
    err << "release_server keygen: " << error.what() << "\n";
  } catch (const std::exception& error) {
    err << "release_server keygen: " << error.what() << "\n";
  }
  return 1;
}

}  // namespace tavirel::release_server
