/*
 * Builds a releases folder and a data folder in one temporary directory, runs the server program
 * over the first and points the launcher's environment at both. Publishing, signing and manifest
 * writing go straight into the server's root folder, and the log readers parse the file that takes
 * the server's standard error. Construction order matters: the folder and manifest come before the
 * server, the server before its URL, and the environment before the launcher's configuration.
 */
#include "support/release_fixture.h"

#include <fstream>
#include <sstream>

#include "launcher/config.h"
#include "launcher/release_client/release_signature.h"
#include "platform/platform.h"

namespace tavirel::test {

namespace fs = std::filesystem;

ReleaseFixture::ReleaseFixture(const std::string& server_program)
    : root_(temp_ / "releases"), data_(temp_ / "data") {
  fs::create_directories(root_ / "files");
  write_manifest({{"releases", nlohmann::ordered_json::array()}});
  // Port 0 lets the system choose. The ServerProcess constructor returns only once the address
  // line has been read, so url() has a port to give from here on.
  server_ = std::make_unique<ServerProcess>(
      std::vector<std::string>{server_program, "--root", root_.string(), "--port", "0"}, temp_ / "server.log");
  home_ = std::make_unique<ScopedEnv>("TAVIREL_HOME", platform::path_to_utf8(data_));
  // The desktop's own settings (the sign-in start's entry) stay out of the real home.
  desktop_config_ = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", platform::path_to_utf8(temp_ / "config"));
  server_env_ = std::make_unique<ScopedEnv>("TAVIREL_SERVER", url());
  launcher::config::init();
}

std::string ReleaseFixture::url() const { return "http://127.0.0.1:" + std::to_string(server_->port()); }

// An empty file name becomes product and version: "demo" and "1.2" give "demo-1.2.zip". The
// manifest is not touched, so a test that needs an entry there writes it itself.
fs::path ReleaseFixture::publish(const std::string& product, const std::string& version,
                                 const std::vector<ZipMember>& members, std::string file_name) {
  if (file_name.empty()) file_name = product + "-" + version + ".zip";
  const fs::path folder = root_ / "files" / product / version;
  fs::create_directories(folder);
  // Written under a hidden name and renamed, so the server never serves half an archive.
  write_zip(folder / ("." + file_name), members);
  // Both names are in one folder, so this is a plain rename, and it replaces an archive published
  // earlier under the same name.
  fs::rename(folder / ("." + file_name), folder / file_name);
  return folder / file_name;
}

// Name, size and digest are taken from the file on disk, so publish first and sign again after the
// archive changes. A version folder holds one signature; a second call overwrites it.
std::string ReleaseFixture::sign(const std::string& product, const std::string& version, const fs::path& file,
                                 const std::string& private_der) {
  const std::string bytes = read_file(file);
  platform::Sha256 digest;
  digest.update(bytes.data(), bytes.size());
  const std::string signature = launcher::release_signature::sign(
      {product, version, platform::path_to_utf8(file.filename()), static_cast<std::int64_t>(bytes.size()), digest.hex()},
      private_der);
  write_file(root_ / "files" / product / version / ".signature", signature + "\n");
  return signature;
}

void ReleaseFixture::write_manifest(const nlohmann::ordered_json& manifest) {
  write_file(root_ / "manifest.json", manifest.dump());
}

std::vector<std::string> ReleaseFixture::log_lines() const {
  std::vector<std::string> lines;
  std::istringstream in(read_file(temp_ / "server.log"));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

int ReleaseFixture::count_log(const std::string& fragment) const {
  int count = 0;
  // The comparison adds 0 or 1, so a line that holds the fragment twice still counts once.
  for (const std::string& line : log_lines()) count += line.find(fragment) != std::string::npos;
  return count;
}

std::vector<ZipMember> fake_product_members(const std::string& fake_program, const nlohmann::json& behaviour,
                                            const std::string& wrap) {
  // The prefix is joined as it stands, so a folder needs its own slash: "app/" gives
  // "app/fake_product".
  return {{.name = wrap + "fake_product", .data = read_file(fake_program), .unix_mode = 0755},
          {.name = wrap + "fake_product.json", .data = behaviour.dump()}};
}

}  // namespace tavirel::test
