// Install figures, each beside its peer measured in the same run:
//   install_200MiB      install() end to end against `curl | tee | sha256sum`
//                       + `unzip -q`, and against a Python reference (urllib +
//                       hashlib + zipfile)
//   install_peak_rss    peak memory of install() of a 1 GiB archive (own process)
//   runtime_placement   placing a 5,000-file, 300 MiB runtime against `cp -al`
//   runtime_repair      a repair whose three markers are current
//   verify_signature    one check of a release's signature against a pinned key
//   install_signed      install_200MiB with a key pinned and the release signed,
//                       against the same install unsigned with no key pinned
// Usage: bench_install            all figures
//        bench_install --install-only PRODUCT VERSION   (the child of the RSS figure)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "launcher/config.h"
#include "launcher/installer/install.h"
#include "launcher/installer/internal.h"
#include "launcher/installer/runtimes.h"
#include "launcher/paths.h"
#include "launcher/release_client/release_signature.h"
#include "launcher/release_client/records.h"
#include "launcher/store.h"
#include "platform/platform.h"
#include "support/scoped_env.h"
#include "support/server_process.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

namespace {

namespace fs = std::filesystem;
using namespace tavirel;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Takes its own copy, so the sort leaves the caller's samples in measuring order. The list must
// not be empty. Three rounds give the middle value, values[1]; 200 checks give the mean of
// values[99] and values[100].
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The time covers starting the shell as well as the command. A nonzero status ends the whole
// benchmark, so a failed peer never enters a median.
double run_shell(const std::string& command) {
  const auto start = Clock::now();
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::exit(1);
  }
  return seconds_since(start);
}

// About `total` bytes in `files` members: half deflated text, half stored random bytes.
std::vector<test::ZipMember> archive_members(std::size_t total, int files) {
  // The fixed seed gives the same bytes on each run, which keeps figures of different runs
  // comparable.
  std::mt19937_64 random(42);
  std::vector<test::ZipMember> members;
  // Integer division drops the remainder: 209,715,200 bytes in 2,000 files gives 104,857 each,
  // 1,200 bytes short of the total.
  const std::size_t each = total / static_cast<std::size_t>(files);
  for (int i = 0; i < files; ++i) {
    // Spreads the files over 40 folders. As 40 is even, i % 40 is odd exactly when i is, so a
    // folder holds either text files or random ones, not both.
    test::ZipMember member{.name = "product/part" + std::to_string(i % 40) + "/file" + std::to_string(i) + ".dat"};
    member.data.resize(each);
    if (i % 2 == 0) {
      // 7 and 18 share no factor, so the index passes through all 18 characters before repeating,
      // and i shifts the starting point. The short period makes this half compress well.
      for (std::size_t at = 0; at < each; ++at) member.data[at] = "abcdefgh ijklmnop\n"[(at * 7 + i) % 18];
    } else {
      // Only whole 8-byte words are written. With 104,857 bytes a file, the last byte keeps the
      // zero that resize gave it.
      for (std::size_t at = 0; at + 8 <= each; at += 8) {
        const std::uint64_t word = random();
        std::memcpy(member.data.data() + at, &word, 8);
      }
      // Random bytes would not shrink, so they are stored and reading them back involves no
      // inflating.
      member.store = true;
    }
    members.push_back(std::move(member));
  }
  return members;
}

void publish(const fs::path& root, const std::string& product, const std::string& version,
             const std::vector<test::ZipMember>& members) {
  // This layout is the one the download URLs use: /files/big/1.0.0/big.zip is served from
  // files/big/1.0.0/big.zip under the root.
  const fs::path folder = root / "files" / product / version;
  fs::create_directories(folder);
  test::write_zip(folder / (product + ".zip"), members);
}

launcher::api::Release release(const std::string& product, const std::string& version) {
  return launcher::api::release_of(launcher::api::Json{{"product", product}, {"version", version}}).value();
}

void install_figures(const fs::path& work, const std::string& server) {
  const fs::path data = work / "data";
  // Read from the zip on disk, since the deflated half makes it much smaller than the 200 MiB of
  // content. Throughput therefore counts archive bytes, not unpacked ones.
  const double archive_mib = static_cast<double>(fs::file_size(work / "releases" / "files" / "big" / "1.0.0" / "big.zip")) / (1 << 20);
  std::vector<double> ours, curl_unzip, python;
  for (int round = 0; round < 3; ++round) {
    // Cleared before the clock starts, so each round installs into an empty home and the removal
    // is not counted.
    platform::remove_tree(data);
    auto start = Clock::now();
    launcher::installer::install("big", release("big", "1.0.0"));
    ours.push_back(seconds_since(start));

    const std::string url = server + "/files/big/1.0.0/big.zip";
    platform::remove_tree(work / "peer");
    fs::create_directories(work / "peer");
    // tee saves the archive while sha256sum reads the same stream, so the peer also downloads,
    // hashes and writes in one pass. unzip starts only after that pipeline has ended.
    curl_unzip.push_back(run_shell("curl -s " + url + " | tee " + (work / "peer/big.zip").string() +
                                   " | sha256sum >/dev/null && unzip -q -o " + (work / "peer/big.zip").string() +
                                   " -d " + (work / "peer/out").string()));
    // Emptied again so that the Python reference finds neither the archive nor the files curl and
    // unzip left.
    platform::remove_tree(work / "peer");
    fs::create_directories(work / "peer");
    python.push_back(run_shell("python3 " REFERENCE_SCRIPT " " + server + " big 1.0.0 " +
                               (work / "peer/big.zip").string() + " " + (work / "peer/out").string()));
  }
  const double o = median(ours), a = median(curl_unzip), b = median(python);
  std::printf("install_200MiB_vs_curl_unzip: ours %.0f ms | peer %.0f ms | ratio %.2f (target <= 0.5)\n", o * 1000,
              a * 1000, o / a);
  std::printf("install_200MiB_vs_python: ours %.0f ms | peer %.0f ms | ratio %.2f (target <= 0.8)\n", o * 1000,
              b * 1000, o / b);
  std::printf("install_200MiB_throughput: ours %.0f MB/s (no target)\n", archive_mib / o);
}

// Needs big.zip published and the server running. It leaves a .signature file beside the archive,
// so it has to follow install_figures, whose installs are timed without one.
void signature_figures(const fs::path& work) {
  namespace signature = launcher::release_signature;
  const platform::SigningKey key = platform::generate_signing_key();
  const fs::path archive = work / "releases" / "files" / "big" / "1.0.0" / "big.zip";
  // Reading and hashing the archive happen once, outside the timed loop. The check receives only
  // the finished fields, so its figure does not grow with the archive.
  const std::string bytes = test::read_file(archive);
  platform::Sha256 digest;
  digest.update(bytes.data(), bytes.size());
  const signature::SignedFields fields{"big", "1.0.0", "big.zip", static_cast<std::int64_t>(bytes.size()),
                                       digest.hex()};
  const std::string signed_by = signature::sign(fields, key.private_der);
  std::vector<double> checks;
  for (int round = 0; round < 200; ++round) {
    auto start = Clock::now();
    if (signature::check(fields, signed_by, {key.public_der}) != signature::Verdict::valid) std::exit(1);
    checks.push_back(seconds_since(start));
  }
  std::printf("verify_signature: ours %.3f ms (target <= 1 ms)\n", median(checks) * 1000);

  // Written before either install is timed, so both variants see the same release folder and
  // differ in the pinned key.
  test::write_file(archive.parent_path() / ".signature", signed_by + "\n");
  std::vector<double> pinned, unpinned;
  for (int round = 0; round < 3; ++round) {
    platform::remove_tree(work / "data");
    auto start = Clock::now();
    launcher::installer::install("big", release("big", "1.0.0"));
    unpinned.push_back(seconds_since(start));
    platform::remove_tree(work / "data");
    // Created after the unpinned install and limited to the loop body, so the key applies to the
    // second install of a round. The clock restarts below it, which keeps this setup out of the
    // time.
    launcher::ScopedSettings<signature::Settings> keys(signature::settings(),
                                                       [&](signature::Settings& s) { s.public_keys = {key.public_der}; });
    start = Clock::now();
    launcher::installer::install("big", release("big", "1.0.0"));
    pinned.push_back(seconds_since(start));
  }
  const double o = median(pinned), p = median(unpinned);
  std::printf("install_200MiB_signed_vs_unsigned: ours %.0f ms | peer %.0f ms | ratio %.3f (target <= 1.02)\n",
              o * 1000, p * 1000, o / p);
}

// Starts this same program in its --install-only mode and reads the peak from its output. The huge
// archive must be published, and the home and server variables set, before the call.
void rss_figure(const std::string& self) {
  // The child reports its own high-water mark (VmHWM): a forked child's
  // ru_maxrss would include this process's pages from before the exec.
  FILE* child = ::popen((self + " --install-only huge 1.0.0").c_str(), "r");
  char line[256] = {};
  // Stays -1 if the child prints no VmHWM line, which the check after the loop treats as a
  // failure.
  long kib = -1;
  while (child && std::fgets(line, sizeof line, child))
    if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
  // pclose waits for the child and returns its status, so an install that failed is rejected even
  // if a figure was read.
  if (!child || ::pclose(child) != 0 || kib < 0) {
    std::fprintf(stderr, "the 1 GiB install failed\n");
    std::exit(1);
  }
  std::printf("install_1GiB_peak_rss: ours %.1f MiB (target <= 64 MiB)\n", static_cast<double>(kib) / 1024);
}

void runtime_figures(const fs::path& work) {
  using namespace launcher;
  const fs::path shared = paths::runtime_dir() / "bigrt";
  std::string block(60 * 1024, 'r');
  // 5,000 files of 61,440 bytes, 307,200,000 bytes in all, with 100 files in each of 50 folders.
  for (int i = 0; i < 5000; ++i) test::write_file(shared / ("d" + std::to_string(i % 50)) / ("f" + std::to_string(i)), block);
  std::vector<double> ours, cp;
  for (int round = 0; round < 5; ++round) {
    const fs::path destination = work / "placement";
    platform::remove_tree(destination);
    auto start = Clock::now();
    installer::_materialize_runtime(destination, shared, "bigrt", "1");
    ours.push_back(seconds_since(start));
    // The target must be gone: cp would otherwise put the tree inside the existing folder. With -l
    // it makes hard links, so the peer copies no file contents.
    platform::remove_tree(work / "cp");
    cp.push_back(run_shell("cp -al " + shared.string() + " " + (work / "cp").string()));
  }
  std::printf("runtime_placement_5000_files: ours %.1f ms | peer %.1f ms | ratio %.2f (target <= 1.5)\n",
              median(ours) * 1000, median(cp) * 1000, median(ours) / median(cp));

  // Three current placements: a repair only reads their markers.
  test::write_file(paths::runtime_dir() / "small" / "a.txt", "a");
  store::set_installed("runtime:small", {.version = "1", .kind = "runtime"});
  store::set_installed("prod", {.version = "1.0.0",
                                .runtime_links = {{"small", "r1"}, {"small", "r2"}, {"small", "r3"}}});
  fs::create_directories(paths::version_dir("prod", "1.0.0"));
  // Untimed first call that brings the three placements up to date, so the loop below measures
  // repairs with nothing left to do.
  installer::repair_runtime_layout("prod");
  std::vector<double> repairs;
  for (int round = 0; round < 200; ++round) {
    auto start = Clock::now();
    // A true result would mean the layout was not current, and the timing would be of something
    // else, so the run stops.
    if (installer::repair_runtime_layout("prod")) std::exit(1);
    repairs.push_back(seconds_since(start));
  }
  std::printf("runtime_repair_current: ours %.3f ms (target <= 1 ms)\n", median(repairs) * 1000);
}

}  // namespace

int main(int argc, char** argv) {
  // Child mode comes before all setup: it makes no archives or server and uses the parent's, found
  // through the inherited environment.
  if (argc == 4 && std::string(argv[1]) == "--install-only") {
    launcher::config::init();
    launcher::installer::install(argv[2], release(argv[2], argv[3]));
    // The peak of this process alone: the parent's pages before exec do not count.
    std::ifstream status("/proc/self/status");
    // VmHWM is a high-water mark, so reading it after the install still gives the peak. rss_figure
    // parses this line.
    for (std::string line; std::getline(status, line);)
      if (line.rfind("VmHWM:", 0) == 0) std::printf("%s\n", line.c_str());
    return 0;
  }
  // Declared before the server, so it is destroyed after it and the folder outlives the process
  // serving from it.
  test::TempDir temp;
  const fs::path work = temp.path();
  std::fprintf(stderr, "bench_install: preparing archives in %s\n", work.c_str());
  publish(work / "releases", "big", "1.0.0", archive_members(200u << 20, 2000));
  test::write_file(work / "releases" / "manifest.json", "{}");
  test::ServerProcess server({RELEASE_SERVER, "--root", (work / "releases").string()}, work / "server.log");
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port());
  // Both variables are set before config::init, and they stay set for the child that rss_figure
  // starts.
  test::ScopedEnv home("TAVIREL_HOME", (work / "data").string());
  test::ScopedEnv server_env("TAVIREL_SERVER", url);
  launcher::config::init();

  install_figures(work, url);
  signature_figures(work);
  platform::remove_tree(work / "peer");
  platform::remove_tree(work / "data");
  publish(work / "releases", "huge", "1.0.0", archive_members(1024u << 20, 4000));
  rss_figure(platform::path_to_utf8(platform::self_executable()));
  // The 1 GiB archive and its installed copy are no longer needed, so their disk space is freed
  // before the runtime files are written.
  platform::remove_tree(work / "releases" / "files" / "huge");
  platform::remove_tree(work / "data");
  runtime_figures(work);
  return 0;
}
