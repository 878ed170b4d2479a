// Installs, updates and removals against the development release server.
// "sample" and "prodN" are products the built-in catalog does not know.
#include "launcher/installer/install.h"

#include <gtest/gtest.h>

#include <thread>

#include "launcher/api.h"
#include "launcher/paths.h"
#include "launcher/store.h"
#include "platform/platform.h"
#include "support/child_process.h"
#include "support/release_fixture.h"

namespace tavirel::launcher::installer {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::ZipMember;

Json release(const std::string& version, Json meta = Json::object(), const std::string& sha256 = {}) {
  Json record = {{"product", "sample"}, {"version", version}};
  if (!sha256.empty()) record["sha256"] = sha256;
  if (!meta.empty()) record["meta"] = std::move(meta);
  return record;
}

std::vector<ZipMember> program(const std::string& text) {
  return {{.name = "sample-wrap/", .folder = true},
          {.name = "sample-wrap/Sample.exe", .data = text, .unix_mode = 0755},
          {.name = "sample-wrap/data/config.txt", .data = "config"}};
}

class InstallTest : public ::testing::Test {
 protected:
  test::ReleaseFixture server{RELEASE_SERVER};
  std::vector<std::string> stages;
  ProgressCb progress = [this](std::string_view stage, std::int64_t, std::int64_t) {
    if (stages.empty() || stages.back() != stage) stages.emplace_back(stage);
  };

  std::string error_of(const std::function<void()>& step) {
    try {
      step();
    } catch (const std::exception& error) {
      return error.what();
    }
    return "(no error)";
  }
  std::vector<std::string> version_folders(const std::string& product) {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(paths::app_dir(product)))
      names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(InstallTest, UpdateSwitchesTheEntryThenRemovesTheOldVersion) {
  server.publish("sample", "1.0.0", program("one"));
  server.publish("sample", "2.0.0", program("two"));
  auto first = install("sample", release("1.0.0"), progress);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->version, "1.0.0");
  EXPECT_EQ(first->entry, "Sample.exe");
  EXPECT_EQ(read_file(paths::version_dir("sample", "1.0.0") / "data" / "config.txt"), "config");
  EXPECT_EQ(stages, (std::vector<std::string>{"다운로드 준비", "다운로드 중", "설치 중", "완료"}));

  const auto second = install("sample", release("2.0.0"));
  EXPECT_EQ(second->version, "2.0.0");
  EXPECT_EQ(second->sha256.size(), 64u);
  EXPECT_EQ(version_folders("sample"), std::vector<std::string>{"2.0.0"});
  EXPECT_EQ(read_file(*installed_entry("sample")), "two");
  EXPECT_TRUE(fs::is_empty(paths::downloads_dir())) << "the archive is deleted";
}

TEST_F(InstallTest, ReinstallOfTheSameVersionReplacesTheFolderInPlace) {
  server.publish("sample", "1.0.0", program("one"));
  const std::string first_sha = install("sample", release("1.0.0"))->sha256;
  server.publish("sample", "1.0.0", program("one, rebuilt"));
  const auto again = install("sample", release("1.0.0"));
  EXPECT_NE(again->sha256, first_sha);
  EXPECT_EQ(read_file(paths::version_dir("sample", "1.0.0") / "Sample.exe"), "one, rebuilt");
}

TEST_F(InstallTest, ExtensionProductsLiveInOneStableFolder) {
  fs::create_directories(paths::app_dir("sample") / "0.9.0");  // from an older install
  server.publish("sample", "1.0.0", {{.name = "ext/manifest.json", .data = "{}"}});
  const auto entry = install("sample", release("1.0.0", {{"kind", "extension"}}));
  EXPECT_EQ(entry->kind, "extension");
  EXPECT_EQ(read_file(paths::app_dir("sample") / "extension" / "manifest.json"), "{}");
  EXPECT_EQ(version_folders("sample"), std::vector<std::string>{"extension"});
  EXPECT_EQ(installed_entry("sample"), std::nullopt);
}

TEST_F(InstallTest, RequiredRuntimesAreFetchedAndPlacedChromeOnlyRecorded) {
  server.publish("sample", "1.0.0", program("one"));
  server.publish("runtime-playwright", "1.40.0",
                 {{.name = "driver/node.exe", .data = "node"}, {.name = "package.json", .data = "{}"}});
  const Json meta = {{"requires", {"playwright", "chrome"}}, {"links", {{"playwright", "runtime/pw"}}}};
  const auto entry = install("sample", release("1.0.0", meta), progress);
  EXPECT_EQ(entry->requires_, (std::vector<std::string>{"playwright", "chrome"}));
  EXPECT_EQ(entry->runtime_links, (store::RuntimeLinks{{"playwright", "runtime/pw"}}));
  const fs::path placement = paths::version_dir("sample", "1.0.0") / "runtime" / "pw";
  EXPECT_EQ(read_file(placement / "driver" / "node.exe"), "node");
  EXPECT_EQ(read_file(placement / ".tavirel-runtime.json"), R"({"name":"playwright","version":"1.40.0"})");
  EXPECT_EQ(store::get("runtime:playwright")->display_name, "공용 playwright");
  EXPECT_NE(std::find(stages.begin(), stages.end(), "공용 구성요소(playwright) 받는 중"), stages.end());
  EXPECT_EQ(server.count_log("runtime-chrome"), 0);
}

TEST_F(InstallTest, FailedRuntimeLeavesTheOldVersionRecorded) {
  server.publish("sample", "1.0.0", program("one"));
  install("sample", release("1.0.0"));
  server.publish("sample", "2.0.0", program("two"));
  const Json meta = {{"requires", {"ffmpeg"}}};  // runtime-ffmpeg is not published
  EXPECT_THROW(install("sample", release("2.0.0", meta)), api::ApiError);
  EXPECT_EQ(store::get("sample")->version, "1.0.0");
  EXPECT_EQ(read_file(*installed_entry("sample")), "one");
  EXPECT_EQ(version_folders("sample"), (std::vector<std::string>{"1.0.0", "2.0.0"})) << "new folder unrecorded";
}

TEST_F(InstallTest, BadNamesAndHostileArchivesChangeNothing) {
  server.publish("sample", "1.0.0", program("one"));
  install("sample", release("1.0.0"));
  EXPECT_EQ(error_of([&] { install("../sample", release("1.0.0")); }), "서버가 잘못된 제품 값을 보냈습니다.");
  EXPECT_EQ(error_of([&] { install("sample", release("1.0.0/..")); }), "서버가 잘못된 버전 값을 보냈습니다.");
  EXPECT_EQ(error_of([&] { install("sample", Json{{"product", "sample"}}); }), "서버가 잘못된 버전 값을 보냈습니다.");
  server.publish("sample", "1.1.0", {{.name = "../../evil.exe", .data = "x"}});
  EXPECT_EQ(error_of([&] { install("sample", release("1.1.0")); }), "압축 파일에 잘못된 경로가 있습니다: ../../evil.exe");
  EXPECT_EQ(store::get("sample")->version, "1.0.0");
  EXPECT_TRUE(fs::is_empty(paths::downloads_dir()));
  EXPECT_FALSE(fs::exists(paths::apps_dir() / "evil.exe"));
}

TEST_F(InstallTest, ArchiveWithoutProgramInstallsWithEmptyEntry) {
  server.publish("sample", "1.0.0", {{.name = "readme.txt", .data = "docs"}});
  EXPECT_EQ(install("sample", release("1.0.0"))->entry, "");
  EXPECT_EQ(installed_entry("sample"), std::nullopt);
}

TEST_F(InstallTest, ConcurrentInstallsAllRecordAndShareOneRuntimeDownload) {
  const Json meta = {{"requires", {"ffmpeg"}}, {"links", {{"ffmpeg", "ffmpeg"}}}};
  server.publish("runtime-ffmpeg", "6.0", {{.name = "ffmpeg.exe", .data = std::string(3 << 20, 'f')}});
  std::vector<std::thread> workers;
  std::vector<std::string> failures(4);
  for (int i = 0; i < 4; ++i) {
    const std::string product = "prod" + std::to_string(i);
    server.publish(product, "1.0.0", program(product));
    workers.emplace_back([&, i, product] {
      try {
        install(product, {{"product", product}, {"version", "1.0.0"}, {"meta", meta}});
      } catch (const std::exception& error) {
        failures[i] = error.what();
      }
    });
  }
  for (auto& worker : workers) worker.join();
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(failures[i], "");
    EXPECT_TRUE(store::get("prod" + std::to_string(i))) << i;
  }
  EXPECT_EQ(server.count_log("GET /files/runtime-ffmpeg/"), 1) << "one download, the others found it current";
}

TEST_F(InstallTest, UninstallRemovesFolderAndEntryButNotRuntimes) {
  server.publish("sample", "1.0.0", program("one"));
  server.publish("runtime-ffmpeg", "6.0", {{.name = "ffmpeg.exe", .data = "f"}});
  install("sample", release("1.0.0", {{"requires", {"ffmpeg"}}, {"links", {{"ffmpeg", "ff"}}}}));
  uninstall("sample");
  EXPECT_FALSE(fs::exists(paths::app_dir("sample")));
  EXPECT_EQ(store::get("sample"), std::nullopt);
  EXPECT_TRUE(store::get("runtime:ffmpeg"));
  EXPECT_EQ(read_file(paths::runtime_dir() / "ffmpeg" / "ffmpeg.exe"), "f");
  EXPECT_EQ(error_of([] { uninstall(".."); }), "서버가 잘못된 제품 값을 보냈습니다.");
}

TEST(NeedsUpdate, ByVersionThenByFingerprint) {
  const auto installed = [](std::string version, std::string sha) {
    return store::InstallEntry{.version = std::move(version), .sha256 = std::move(sha)};
  };
  const struct {
    store::InstallEntry installed;
    Json release;
    bool expected;
  } cases[] = {
      {installed("1.9", ""), {{"version", "1.10"}}, true},
      {installed("1.2", "aa"), {{"version", "1.2"}, {"sha256", "bb"}}, true},
      {installed("1.2", "aa"), {{"version", "1.1"}, {"sha256", "bb"}}, true},
      {installed("1.2", "aa"), {{"version", "1.2"}}, false},
      {installed("1.2", "ABCD"), {{"version", "1.2"}, {"sha256", "abcd"}}, false},
      {installed("1.2", ""), {{"version", "1.1"}}, false},
      {installed("1.2", "aa"), {{"sha256", nullptr}}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(needs_update(c.installed, c.release), c.expected) << c.release.dump();
}

TEST(ExtractDiskFull, FailsWithAMessageAndLeavesTheTarget) {
  test::TempDir temp;
  test::write_zip(temp / "big.zip", {{.name = "big.bin", .data = std::string(4 << 20, 'x')}});
  test::write_file(temp / "target" / "old.txt", "old");
  const fs::path output = temp / "out.txt";
  const int status = test::run_child({.argv = {CORE_CHILD, "extract-limited", (temp / "big.zip").string(),
                                               (temp / "target").string(), std::to_string(1 << 20)},
                                      .output_file = output});
  EXPECT_EQ(status, 1);
  EXPECT_EQ(read_file(output).rfind("압축을 푸는 중 파일을 쓰지 못했습니다.", 0), 0u) << read_file(output);
  EXPECT_EQ(read_file(temp / "target" / "old.txt"), "old");
  EXPECT_FALSE(fs::exists(temp / "target.unzip"));
}

}  // namespace
}  // namespace tavirel::launcher::installer
