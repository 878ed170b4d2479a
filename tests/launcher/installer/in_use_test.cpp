// Naming the program that holds a file: real processes holding real files, and a
// download whose final rename the system refuses while one does.
#include "platform/file_holders.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "launcher/installer/internal.h"
#include "platform/platform.h"
#include "support/host_system.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"
#include "support/test_programs.h"

namespace tavirel::launcher::installer {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A process of another program that keeps `file` open until it is killed:
// "sleep" with the file on a spare descriptor, or on Windows the test children's
// program, which the system names by its file name (it has no version resource).
#ifdef _WIN32
const std::string HOLDER_NAME = "core_child.exe";
platform::SpawnOptions holding(const fs::path& file) {
  return {.argv = {CORE_CHILD, "hold-file", platform::path_to_utf8(file)}};
}
#else
const std::string HOLDER_NAME = "sleep";
platform::SpawnOptions holding(const fs::path& file) {
  return {.argv = {"/bin/sh", "-c", "exec sleep 60 3<\"$0\"", file.string()}};
}
#endif

// Wine's Restart Manager answers every question with an empty list.
#define SKIP_UNDER_WINE()                                                                  \
  if (test::under_wine()) GTEST_SKIP() << "Wine's Restart Manager names no program holding a file"

class Holder {
 public:
  explicit Holder(const fs::path& file) : process_(platform::spawn_process(holding(file))) {}
  ~Holder() {
    (void)process_.kill();
    (void)process_.wait(5s);
  }

 private:
  platform::Process process_;
};

// The holders of `path` once they are `expected` (the shell holds the file for a
// moment before it becomes "sleep"; a child opens it a moment after it starts),
// else the last answer after two seconds.
std::vector<std::string> holders_of(const fs::path& path, const std::vector<std::string>& expected) {
  std::vector<std::string> names;
  for (int attempt = 0; attempt < 100; ++attempt) {
    names = platform::programs_holding(path);
    if (names == expected) break;
    std::this_thread::sleep_for(20ms);
  }
  return names;
}

TEST(FileHolders, NamesTheProgramHoldingAFileOrAFileBelowAFolder) {
  SKIP_UNDER_WINE();
  test::TempDir temp;
  test::write_file(temp / "product" / "data" / "held.db", "held");
  test::write_file(temp / "product" / "free.txt", "free");
  test::write_file(temp / "ours.txt", "ours");
  std::ifstream ours(temp / "ours.txt");  // this process's own handle is no other program's

  {
    const Holder holder(temp / "product" / "data" / "held.db");
    const std::vector<std::string> holder_only = {HOLDER_NAME};
    EXPECT_EQ(holders_of(temp / "product" / "data" / "held.db", holder_only), holder_only);
    EXPECT_EQ(holders_of(temp / "product", holder_only), holder_only) << "a folder is held through a file below it";
    EXPECT_EQ(platform::programs_holding(temp / "product" / "free.txt"), std::vector<std::string>{});
    EXPECT_EQ(platform::programs_holding(temp / "ours.txt"), std::vector<std::string>{});
    EXPECT_EQ(platform::programs_holding(temp / "missing"), std::vector<std::string>{});
  }
  EXPECT_EQ(holders_of(temp / "product", {}), std::vector<std::string>{}) << "nobody after the holder ended";
}

// The download's final rename is refused (a folder with a file in it stands where
// the archive goes); a program holding that file is named, otherwise the message
// stays the general one.
TEST(FileHolders, ARefusedRenameNamesTheHolderOrKeepsTheGeneralMessage) {
  SKIP_UNDER_WINE();
  test::TempDir temp;
  test::LoopbackServer server;
  server.http().Get("/ok", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("archive bytes", "application/zip");
  });
  server.start();
  const fs::path destination = temp / "archive.zip";
  test::write_file(destination / "inside", "in the way");
  auto failure = [&] {
    try {
      _download(server.url() + "/ok", destination, "", 0);
    } catch (const InstallerError& error) {
      return std::string(error.what());
    }
    return std::string("(no error)");
  };

  EXPECT_EQ(failure(), "다운로드 파일을 다른 프로그램이 사용 중입니다. 잠시 후 다시 시도해 주세요.");
  const Holder holder(destination / "inside");
  ASSERT_EQ(holders_of(destination, {HOLDER_NAME}), std::vector<std::string>{HOLDER_NAME});
  EXPECT_EQ(failure(), "'" + HOLDER_NAME + "'이(가) 파일을 사용 중입니다. 그 프로그램을 닫은 뒤 다시 시도해 주세요.");
}

}  // namespace
}  // namespace tavirel::launcher::installer
