// Interrupted downloads continued against the development release server, which
// answers ranges and names its files with an entity tag.
#include "launcher/installer/download.h"
#include "launcher/installer/install.h"
#include "launcher/installer/internal.h"

#include <gtest/gtest.h>

#include <random>

#include "launcher/paths.h"
#include "launcher/release_client/api.h"
#include "platform/platform.h"
#include "support/release_fixture.h"
#include "support/test_programs.h"

namespace tavirel::launcher::installer {
namespace {

namespace fs = std::filesystem;
using test::read_file;

constexpr std::int64_t CUT = 1 << 20;

// Bytes that do not compress, so the archive is about as large as its member.
std::string noise(std::size_t size) {
  std::mt19937 generator(19);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(generator());
  return bytes;
}

std::vector<fs::path> files_in(const fs::path& folder) {
  std::vector<fs::path> found;
  for (const auto& item : fs::directory_iterator(folder)) found.push_back(item.path());
  std::sort(found.begin(), found.end());
  return found;
}

class ResumeTest : public ::testing::Test {
 protected:
  test::ReleaseFixture server{RELEASE_SERVER};
  fs::path published;
  api::DownloadInfo reply;
  fs::path destination;
  std::string url, sha;
  std::int64_t size = 0;

  void SetUp() override {
    published = server.publish("sample", "1.0.0", {{.name = "payload.bin", .data = noise(3 << 20), .store = true}});
    ensure_data_folders();
    reply = api::download_info("sample", "1.0.0");
    destination = paths::downloads_dir() / "sample.zip";
    url = reply.url;
    sha = reply.sha256;
    size = static_cast<std::int64_t>(fs::file_size(published));
  }

  // A download that stops once `cut` bytes are in, as when the launcher closes.
  void interrupted(std::int64_t cut, std::string_view key = "sample 1.0.0") {
    const ProgressCb closed = [cut](std::string_view, std::int64_t done, std::int64_t) {
      if (done >= cut) throw std::runtime_error("closed");
    };
    EXPECT_THROW(_download(url, destination, sha, size, closed, key), InstallerError);
  }
  // The resumable partial file and its lock file left in the downloads folder.
  std::pair<fs::path, fs::path> leftovers() {
    const auto files = files_in(paths::downloads_dir());
    EXPECT_EQ(files.size(), 2u);
    if (files.size() != 2) return {};
    const fs::path lock = files[0].extension() == ".resume" ? files[0] : files[1];
    return {resume_partial_of(lock), lock};
  }
  void expect_published_and_clean() {
    EXPECT_EQ(test::sha256_of_file(destination), sha);
    EXPECT_EQ(files_in(paths::downloads_dir()), std::vector<fs::path>{destination}) << "no partial or lock file left";
  }
};

TEST_F(ResumeTest, NextAttemptTransfersOnlyTheMissingBytes) {
  interrupted(CUT);
  const auto [partial, lock] = leftovers();
  const auto kept = static_cast<std::int64_t>(fs::file_size(partial));
  ASSERT_GE(kept, CUT);
  ASSERT_LT(kept, size);
  EXPECT_EQ(read_file(lock).front(), '"') << "the server's entity tag is kept for If-Range";

  std::vector<std::int64_t> done;
  const std::int64_t received =
      _download(url, destination, sha, size, [&](std::string_view, std::int64_t d, std::int64_t) { done.push_back(d); },
                "sample 1.0.0");
  EXPECT_EQ(received, size - kept);
  ASSERT_FALSE(done.empty());
  EXPECT_EQ(done.front(), kept) << "progress starts at what was already there";
  EXPECT_EQ(done.back(), size);
  expect_published_and_clean();
  EXPECT_EQ(server.count_log(" 206"), 1);
}

// What a continued download finds, and that each case still ends with the
// verified file, transferred whole where the kept bytes are of no use.
TEST_F(ResumeTest, KeptBytesTheServerWillNotContinueStartOver) {
  struct Case {
    const char* what;
    const char* interrupted_key;
    std::function<void(const fs::path& partial, const fs::path& lock)> change;
    bool size_known;  // false: a partial longer than the file reaches the server
  };
  const std::vector<Case> cases = {
      {"the file changed on the server (stale entity tag: 200)", "sample 1.0.0",
       [](const fs::path&, const fs::path& lock) { test::write_file(lock, "\"0-0\"\n"); }, true},
      {"the partial is longer than the server's file (416)", "sample 1.0.0",
       [](const fs::path& partial, const fs::path&) { test::write_file(partial, noise(4 << 20)); }, false},
      {"a partial of another version", "sample 0.9.0", [](const fs::path&, const fs::path&) {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    interrupted(CUT, c.interrupted_key);
    const auto [partial, lock] = leftovers();
    c.change(partial, lock);
    EXPECT_EQ(_download(url, destination, sha, c.size_known ? size : 0, {}, "sample 1.0.0"), size);
    EXPECT_EQ(test::sha256_of_file(destination), sha);
    for (const fs::path& file : files_in(paths::downloads_dir())) fs::remove(file);
  }
}

TEST_F(ResumeTest, DamagedKeptBytesFailTheDigestAndAreNotContinuedAgain) {
  interrupted(CUT);
  const auto [partial, lock] = leftovers();
  std::string bytes = read_file(partial);
  bytes[100] = static_cast<char>(bytes[100] ^ 0x5a);
  test::write_file(partial, bytes);

  try {
    _download(url, destination, sha, size, {}, "sample 1.0.0");
    ADD_FAILURE() << "damaged bytes were accepted";
  } catch (const InstallerError& error) {
    EXPECT_EQ(std::string(error.what()), "받은 파일이 손상되었습니다 (체크섬 불일치). 다시 시도해 주세요.");
  }
  EXPECT_TRUE(fs::is_empty(paths::downloads_dir()));
  EXPECT_EQ(_download(url, destination, sha, size, {}, "sample 1.0.0"), size);
  expect_published_and_clean();
}

TEST_F(ResumeTest, WithoutDigestOrKeyNothingIsKept) {
  interrupted(CUT, "");
  EXPECT_TRUE(fs::is_empty(paths::downloads_dir()));
  const ProgressCb closed = [](std::string_view, std::int64_t done, std::int64_t) {
    if (done >= CUT) throw std::runtime_error("closed");
  };
  EXPECT_THROW(_download(url, destination, "", size, closed, "sample 1.0.0"), InstallerError);
  EXPECT_TRUE(fs::is_empty(paths::downloads_dir()));
}

// The disk fills while a kept download continues (/dev/full refuses every
// write with "no space left on device", as a full disk does): the partial file
// goes, so the space it took is free again, and the message names the disk.
TEST_F(ResumeTest, AFullDiskRemovesThePartialFileAndSaysSo) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
  interrupted(CUT);
  const auto [partial, lock] = leftovers();
  fs::remove(partial);
  fs::create_symlink("/dev/full", partial);
  try {
    _download(url, destination, sha, size, {}, "sample 1.0.0");
    ADD_FAILURE() << "the write to a full disk passed";
  } catch (const InstallerError& error) {
    EXPECT_EQ(std::string(error.what()), "다운로드에 실패했습니다: 디스크 공간이 부족합니다. 디스크 공간을 확인해 주세요.");
  }
  EXPECT_EQ(files_in(paths::downloads_dir()), std::vector<fs::path>{}) << "neither the partial nor its lock is kept";
  EXPECT_EQ(_download(url, destination, sha, size, {}, "sample 1.0.0"), size) << "the next attempt starts afresh";
  expect_published_and_clean();
}

// An install the launcher's closing cut off, installed again: the archive request
// continues the partial file, and the partial survives the sweep of other installs.
TEST_F(ResumeTest, InstallContinuesTheArchiveOfAnInterruptedInstall) {
  const ProgressCb closed = [](std::string_view stage, std::int64_t done, std::int64_t) {
    if (stage == "다운로드 중" && done >= CUT) throw std::runtime_error("closed");
  };
  const api::Release release = *api::release_of({{"product", "sample"}, {"version", "1.0.0"}});
  EXPECT_THROW(install("sample", release, closed), InstallerError);
  server.publish("other", "1.0.0", {{.name = "other.txt", .data = "other"}});
  ASSERT_TRUE(install("other", *api::release_of({{"product", "other"}, {"version", "1.0.0"}})));
  EXPECT_EQ(files_in(paths::downloads_dir()).size(), 2u) << "the partial and its lock outlive another install";

  ASSERT_TRUE(install("sample", release));
  EXPECT_EQ(read_file(paths::version_dir("sample", "1.0.0") / "payload.bin").size(), 3u << 20);
  EXPECT_EQ(server.count_log(" 206"), 1);
  EXPECT_TRUE(fs::is_empty(paths::downloads_dir()));
}

}  // namespace
}  // namespace tavirel::launcher::installer
