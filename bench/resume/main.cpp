// Bytes a download transfers on the attempt after it was cut off, against the
// development release server (a child process on loopback):
//   resume_after_cut: a 200 MiB archive whose first attempt stopped at 150 MiB
//                     (as when the launcher closes); ours continues the partial
//                     file, the peer is the same download without a partial file
//                     to continue, which transfers the whole archive again.
#include <cstdio>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>

#include "launcher/config.h"
#include "launcher/installer/download.h"
#include "launcher/installer/internal.h"
#include "launcher/paths.h"
#include "launcher/release_client/api.h"
#include "platform/platform.h"
#include "support/scoped_env.h"
#include "support/server_process.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

namespace {

namespace fs = std::filesystem;
using namespace tavirel;
namespace installer = launcher::installer;

constexpr std::int64_t MIB = 1 << 20;
constexpr std::int64_t CUT = 150 * MIB;

std::string noise(std::size_t size) {
  std::mt19937_64 generator(200);
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i + 8 <= size; i += 8) {
    const std::uint64_t value = generator();
    std::memcpy(bytes.data() + i, &value, 8);
  }
  return bytes;
}

// The bytes of the attempt after one cut at CUT; `key` empty: nothing is continued.
std::int64_t transferred_after_cut(const launcher::api::DownloadInfo& reply, const std::string& key) {
  const fs::path destination = launcher::paths::downloads_dir() / "big.zip";
  const std::string& url = reply.url;
  const std::string& sha = reply.sha256;
  const installer::ProgressCb closed = [](std::string_view, std::int64_t done, std::int64_t) {
    if (done >= CUT) throw std::runtime_error("closed");
  };
  try {
    installer::_download(url, destination, sha, 0, closed, key);
    std::fprintf(stderr, "bench_resume: the first attempt was not cut\n");
    std::exit(1);
  } catch (const installer::InstallerError&) {
  }
  const std::int64_t received = installer::_download(url, destination, sha, 0, {}, key);
  platform::remove_tree(destination);
  return received;
}

}  // namespace

int main() {
  test::TempDir temp;
  const fs::path work = temp.path();
  const fs::path folder = work / "releases" / "files" / "big" / "1.0.0";
  fs::create_directories(folder);
  test::write_zip(folder / "big.zip", {{.name = "payload.bin", .data = noise(200 * MIB), .store = true}});
  test::write_file(work / "releases" / "manifest.json", "{}");
  test::ServerProcess server({RELEASE_SERVER, "--root", (work / "releases").string()}, work / "server.log");
  test::ScopedEnv home("TAVIREL_HOME", (work / "data").string());
  test::ScopedEnv server_env("TAVIREL_SERVER", "http://127.0.0.1:" + std::to_string(server.port()));
  launcher::config::init();
  installer::ensure_data_folders();
  const launcher::api::DownloadInfo reply = launcher::api::download_info("big", "1.0.0");

  const double ours = static_cast<double>(transferred_after_cut(reply, "big 1.0.0")) / MIB;
  const double peer = static_cast<double>(transferred_after_cut(reply, "")) / MIB;
  std::printf("resume_after_cut_150_of_200MiB: ours %.1f MiB | peer %.1f MiB | ratio %.3f (target <= %.3f)\n", ours,
              peer, ours / peer, 55.0 / 200.0);
  std::printf("resume_after_cut_transferred: ours %.1f MiB (target <= 55 MiB)\n", ours);
  return ours <= 55.0 ? 0 : 1;
}
