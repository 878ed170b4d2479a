// Installs, updates and removals against the development release server.
// "sample" and "prodN" are products the built-in catalog does not know.
#include "launcher/installer/install.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include "launcher/installer/runtimes.h"
#include "launcher/paths.h"
#include "launcher/release_client/api.h"
#include "launcher/store.h"
#include "platform/platform.h"
#include "support/child_process.h"
#include "support/release_fixture.h"
#include "support/test_programs.h"

namespace tavirel::launcher::installer {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::ZipMember;

// The record the release API makes of a release in the manifest.
api::Release release_record(const Json& record) { return api::release_of(record).value(); }

// A release record for "sample". An empty digest or an empty meta leaves its key out of the record
// altogether, so a test that passes neither installs from a record holding just the product and
// the version.
api::Release release(const std::string& version, Json meta = Json::object(), const std::string& sha256 = {}) {
  Json record = {{"product", "sample"}, {"version", version}};
  if (!sha256.empty()) record["sha256"] = sha256;
  if (!meta.empty()) record["meta"] = std::move(meta);
  return release_record(record);
}

// The members sit in one wrapping folder, and the tests look for Sample.exe directly in the
// version's folder, so an install has to drop "sample-wrap" while keeping the "data" folder below
// it. The text becomes the content of Sample.exe, which lets a test tell which release a folder
// came from.
std::vector<ZipMember> program(const std::string& text) {
  return {{.name = "sample-wrap/", .folder = true},
          {.name = "sample-wrap/Sample.exe", .data = text, .unix_mode = 0755},
          {.name = "sample-wrap/data/config.txt", .data = "config"}};
}

// Shared by the install tests: a release server of the test's own, a progress callback that notes
// the stages passed through, and two helpers that turn an outcome into something that can be
// compared exactly.
class InstallTest : public ::testing::Test {
 protected:
  test::ReleaseFixture server{RELEASE_SERVER};
  std::vector<std::string> stages;
  // Reports that repeat the last stage are folded into one entry, because the number of reports
  // during a download is not fixed. A stage that returns after a different one is listed again, so
  // the order of the stages can be compared exactly.
  ProgressCb progress = [this](std::string_view stage, std::int64_t, std::int64_t) {
    if (stages.empty() || stages.back() != stage) stages.emplace_back(stage);
  };

  // Success gives "(no error)" rather than an empty text, so it cannot be mistaken for an
  // exception without a message or for a step that never ran.
  std::string error_of(const std::function<void()>& step) {
    try {
      step();
    } catch (const std::exception& error) {
      return error.what();
    }
    return "(no error)";
  }
  // Whatever stands in the product's folder is listed, not just versions, so an exact comparison
  // also notices a staging folder left behind.
  std::vector<std::string> version_folders(const std::string& product) {
    return test::names_in(paths::app_dir(product));
  }
};

TEST_F(InstallTest, UpdateSwitchesTheEntryAndKeepsOnlyTheReplacedVersion) {
  server.publish("sample", "1.0.0", program("one"));
  server.publish("sample", "2.0.0", program("two"));
  auto first = install("sample", release("1.0.0"), progress);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->version, "1.0.0");
  EXPECT_EQ(first->entry, "Sample.exe");
  EXPECT_EQ(read_file(paths::version_dir("sample", "1.0.0") / "data" / "config.txt"), "config");
  // "sample" requires no runtime here, so no stage for a shared component appears between these
  // four.
  EXPECT_EQ(stages, (std::vector<std::string>{"다운로드 준비", "다운로드 중", "설치 중", "완료"}));

  const auto second = install("sample", release("2.0.0"));
  EXPECT_EQ(second->version, "2.0.0");
  // The release passed in names no digest, yet the entry must record one: 64 hex digits are the 32
  // bytes of a SHA-256. Later comparisons by fingerprint depend on it being there.
  EXPECT_EQ(second->sha256.size(), 64u);
  EXPECT_EQ(version_folders("sample"), (std::vector<std::string>{"1.0.0", "2.0.0"}))
      << "the replaced version stays until the new one has started";
  EXPECT_EQ(second->previous->version, "1.0.0");
  // installed_entry follows the record to the program. Both folders exist at this point, so
  // reading "two" shows that the record has switched, not merely that the new folder arrived.
  EXPECT_EQ(read_file(*installed_entry("sample")), "two");
  EXPECT_TRUE(fs::is_empty(paths::downloads_dir())) << "the archive is deleted";
}

TEST_F(InstallTest, ReinstallOfTheSameVersionReplacesTheFolderInPlace) {
  server.publish("sample", "1.0.0", program("one"));
  const std::string first_sha = install("sample", release("1.0.0"))->sha256;
  // The same version number with other content: the version cannot tell the two apart, only the
  // digest can, and the install has to go ahead all the same.
  server.publish("sample", "1.0.0", program("one, rebuilt"));
  const auto again = install("sample", release("1.0.0"));
  EXPECT_NE(again->sha256, first_sha);
  EXPECT_EQ(read_file(paths::version_dir("sample", "1.0.0") / "Sample.exe"), "one, rebuilt");
}

// For a release whose meta says "extension" the folder is named "extension" instead of after the
// version, so its path stays the same through updates. Folders named after versions are removed,
// and as there is no program to start, installed_entry gives nothing.
TEST_F(InstallTest, ExtensionProductsLiveInOneStableFolder) {
  fs::create_directories(paths::app_dir("sample") / "0.9.0");  // from an older install
  server.publish("sample", "1.0.0", {{.name = "ext/manifest.json", .data = "{}"}});
  const auto entry = install("sample", release("1.0.0", {{"kind", "extension"}}));
  EXPECT_EQ(entry->kind, "extension");
  EXPECT_EQ(read_file(paths::app_dir("sample") / "extension" / "manifest.json"), "{}");
  EXPECT_EQ(version_folders("sample"), std::vector<std::string>{"extension"});
  EXPECT_EQ(installed_entry("sample"), std::nullopt);
}

// "requires" lists what a product needs, and "links" says where in its version folder a runtime is
// placed. Playwright has both and is fetched and placed; chrome is only written to the entry.
TEST_F(InstallTest, RequiredRuntimesAreFetchedAndPlacedChromeOnlyRecorded) {
  server.publish("sample", "1.0.0", program("one"));
  // A runtime is published as the product "runtime-" plus its name but recorded in the store under
  // "runtime:" plus its name. The two spellings are not interchangeable.
  server.publish("runtime-playwright", "1.40.0",
                 {{.name = "driver/node.exe", .data = "node"}, {.name = "package.json", .data = "{}"}});
  const Json meta = {{"requires", {"playwright", "chrome"}}, {"links", {{"playwright", "runtime/pw"}}}};
  const auto entry = install("sample", release("1.0.0", meta), progress);
  EXPECT_EQ(entry->requires_, (std::vector<std::string>{"playwright", "chrome"}));
  EXPECT_EQ(entry->runtime_links, (store::RuntimeLinks{{"playwright", "runtime/pw"}}));
  const fs::path placement = paths::version_dir("sample", "1.0.0") / "runtime" / "pw";
  EXPECT_EQ(read_file(placement / "driver" / "node.exe"), "node");
  // The placement carries a marker with the name and version of the copy it was made from. The
  // text is compared to the byte, so a change in key order or spacing fails here too.
  EXPECT_EQ(read_file(placement / ".tavirel-runtime.json"), R"({"name":"playwright","version":"1.40.0"})");
  EXPECT_EQ(store::get("runtime:playwright")->display_name, "공용 playwright");
  EXPECT_NE(std::find(stages.begin(), stages.end(), "공용 구성요소(playwright) 받는 중"), stages.end());
  // Nothing named runtime-chrome was published, so an attempt to fetch it would also have made the
  // install above fail.
  EXPECT_EQ(server.count_log("runtime-chrome"), 0);
}

// Shows the order of an install: the new version's folder is put in place, then the runtimes are
// fetched, and the record is written last. A failure in the middle step therefore leaves the
// record pointing at 1.0.0, whose folder must still be there to launch.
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
  // Product and version become parts of a path, so they are checked before use. "../sample" would
  // step out of the folder for products, and "1.0.0/.." would lead back to the product's own
  // folder, which holds its other versions.
  EXPECT_EQ(error_of([&] { install("../sample", release("1.0.0")); }), "서버가 잘못된 제품 값을 보냈습니다.");
  EXPECT_EQ(error_of([&] { install("sample", release("1.0.0/..")); }), "서버가 잘못된 버전 값을 보냈습니다.");
  // A record without a version is refused with the same message as a malformed one, instead of
  // installing into a folder with an empty name.
  EXPECT_EQ(error_of([&] { install("sample", release_record({{"product", "sample"}})); }), "서버가 잘못된 버전 값을 보냈습니다.");
  // Two steps up from a folder inside the product's own lead to the folder that holds all
  // products, which is why evil.exe is looked for there below.
  server.publish("sample", "1.1.0", {{.name = "../../evil.exe", .data = "x"}});
  EXPECT_EQ(error_of([&] { install("sample", release("1.1.0")); }), "압축 파일에 잘못된 경로가 있습니다: ../../evil.exe");
  EXPECT_EQ(store::get("sample")->version, "1.0.0");
  EXPECT_TRUE(fs::is_empty(paths::downloads_dir()));
  EXPECT_FALSE(fs::exists(paths::apps_dir() / "evil.exe"));
}

// An archive without a program is no error. The entry is recorded with an empty program name, and
// installed_entry must report that as nothing to start rather than return the folder's path.
TEST_F(InstallTest, ArchiveWithoutProgramInstallsWithEmptyEntry) {
  server.publish("sample", "1.0.0", {{.name = "readme.txt", .data = "docs"}});
  EXPECT_EQ(install("sample", release("1.0.0"))->entry, "");
  EXPECT_EQ(installed_entry("sample"), std::nullopt);
}

TEST_F(InstallTest, ConcurrentInstallsAllRecordAndShareOneRuntimeDownload) {
  const Json meta = {{"requires", {"ffmpeg"}}, {"links", {{"ffmpeg", "ffmpeg"}}}};
  server.publish("runtime-ffmpeg", "6.0", {{.name = "ffmpeg.exe", .data = std::string(3 << 20, 'f')}});
  std::vector<std::thread> workers;
  // Sized before the threads start and never resized, so each worker writes its own element
  // without a lock. The elements are read after the joins.
  std::vector<std::string> failures(4);
  for (int i = 0; i < 4; ++i) {
    const std::string product = "prod" + std::to_string(i);
    // Each product is published before its own worker starts, but while earlier workers may
    // already be installing, so the server has to take new releases as it serves.
    server.publish(product, "1.0.0", program(product));
    // The index and the name are copied because they change or end with the loop pass while the
    // thread runs on. The rest is taken by reference and outlives the joins below.
    workers.emplace_back([&, i, product] {
      // An exception that left the thread's function would end the whole test program through
      // std::terminate, so the message is handed over in the worker's slot instead.
      try {
        install(product, release_record({{"product", product}, {"version", "1.0.0"}, {"meta", meta}}));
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

// Archives are named by the server, and two releases may share a name. Each
// install unpacks the very file it verified, even when another install (of a
// product or of a shared runtime) downloads an archive of that name between its
// download and its extraction.
TEST_F(InstallTest, ArchivesOfOneNameNeverCrossBetweenInstalls) {
  // The path of alpha's published archive is kept so that its digest can be compared with the
  // recorded one. All three archives are called app.zip on purpose.
  const fs::path alpha = server.publish("alpha", "1.0.0", {{.name = "Alpha.exe", .data = "alpha"}}, "app.zip");
  server.publish("beta", "1.0.0", {{.name = "Beta.exe", .data = "beta"}}, "app.zip");
  server.publish("runtime-ffmpeg", "6.0", {{.name = "ffmpeg.exe", .data = "ffmpeg"}}, "app.zip");
  const std::vector<std::pair<std::string, std::function<void()>>> cuts_in = {
      {"another product", [] { install("beta", release_record({{"product", "beta"}, {"version", "1.0.0"}})); }},
      {"a shared runtime", [] { ensure_runtime("ffmpeg"); }},
  };
  for (const auto& [what, other] : cuts_in) {
    SCOPED_TRACE(what);
    std::string other_failure;
    // Runs inside alpha's install, on the thread that reports progress, so alpha stands still
    // until this returns. The copy gives the lambda a variable of its own, as not every compiler
    // lets a structured binding be captured by name.
    const ProgressCb between = [&, other = other](std::string_view stage, std::int64_t, std::int64_t) {
      if (stage != "설치 중") return;  // downloaded and verified, not yet unpacked
      // Joined at once, so the other install runs from start to end within alpha's gap. An install
      // must therefore hold no lock during this report that the other one waits for, or the join
      // would never return.
      std::thread([&] { other_failure = error_of(other); }).join();
    };
    const api::Release alpha_release = release_record({{"product", "alpha"}, {"version", "1.0.0"}});
    EXPECT_EQ(error_of([&] { install("alpha", alpha_release, between); }), "(no error)");
    // This also proves that the other install ran: had the stage text not matched, the variable
    // would still be empty and not "(no error)".
    EXPECT_EQ(other_failure, "(no error)");
    EXPECT_EQ(test::names_in(paths::version_dir("alpha", "1.0.0")), std::vector<std::string>{"Alpha.exe"});
    EXPECT_EQ(store::get("alpha")->sha256, test::sha256_of_file(alpha));
    EXPECT_TRUE(fs::is_empty(paths::downloads_dir())) << testing::PrintToString(test::names_in(paths::downloads_dir()));
    // The next round then installs alpha afresh instead of over an existing folder. Beta and the
    // runtime stay for the checks after the loop.
    uninstall("alpha");
  }
  EXPECT_EQ(test::names_in(paths::version_dir("beta", "1.0.0")), std::vector<std::string>{"Beta.exe"});
  EXPECT_EQ(read_file(paths::runtime_dir() / "ffmpeg" / "ffmpeg.exe"), "ffmpeg");
}

// A runtime update that cannot be unpacked leaves the shared copy and its
// entry as they were, so the products placed from it keep launching without
// asking the server while it serves the bad version.
TEST_F(InstallTest, RefusedRuntimeUpdateKeepsTheSharedCopyAndItsEntry) {
  server.publish("runtime-ffmpeg", "6.0", {{.name = "ffmpeg.exe", .data = "ffmpeg 6"}});
  server.publish("sample", "1.0.0", program("one"));
  const Json meta = {{"requires", {"ffmpeg"}}, {"links", {{"ffmpeg", "ffmpeg"}}}};
  ASSERT_TRUE(install("sample", release("1.0.0", meta)));
  const auto recorded = store::get("runtime:ffmpeg");
  ASSERT_TRUE(recorded);

  // Each pair holds the kind of damage and the message it must give. The first text also serves as
  // the content of the broken archive in the second round.
  for (const auto& [damage, message] : {std::pair{"a member leaving the folder", "압축 파일에 잘못된 경로가 있습니다: ../evil.exe"},
                                        std::pair{"not a zip archive", "압축 파일이 손상되었습니다."}}) {
    SCOPED_TRACE(damage);
    const fs::path archive = server.publish("runtime-ffmpeg", "7.0", {{.name = "../evil.exe", .data = "x"}});
    // Overwrites the zip just published with plain text. The message expected is the one for a
    // damaged archive and not for a checksum, so the download has to pass and the unpacking has to
    // fail.
    if (std::string_view(damage) == "not a zip archive") test::write_file(archive, damage);
    EXPECT_EQ(error_of([] { ensure_runtime("ffmpeg"); }), message);
    const auto after = store::get("runtime:ffmpeg");
    ASSERT_TRUE(after) << "the entry is kept";
    EXPECT_EQ(after->version, "6.0");
    EXPECT_EQ(after->sha256, recorded->sha256);
    // An unchanged time shows that the entry was not rewritten, not even with the same version and
    // digest.
    EXPECT_EQ(after->installed_at, recorded->installed_at);
    EXPECT_EQ(test::files_below(paths::runtime_dir() / "ffmpeg"),
              (std::map<std::string, std::string>{{"ffmpeg.exe", "ffmpeg 6"}}));
    // Counted after the failed update, whose own request for the bad archive may be in the log.
    // Only a further request made by the repair would raise the number.
    const int fetches = server.count_log("GET /files/runtime-ffmpeg/");
    // False means that nothing had to be repaired. The placement is judged against the recorded
    // 6.0, so the 7.0 on offer does not make it outdated.
    EXPECT_FALSE(repair_runtime_layout("sample")) << "the placement is current";
    EXPECT_EQ(server.count_log("GET /files/runtime-ffmpeg/"), fetches) << "nothing fetched to launch";
    fs::remove(archive);
  }
}

// Installs running in several processes at once (tavirelctl runs beside the
// launcher): children begin together on a signal file and report any error.
class InstallProcesses {
 public:
  explicit InstallProcesses(const fs::path& folder) : folder_(folder) {}
  // Starts a child that waits for the file "go" before it installs. A null meta leaves the last
  // argument out. The number of children so far names the output file, so no two children write to
  // the same one.
  void start(const std::string& product, const std::string& version, const Json& meta = Json()) {
    const fs::path output = folder_ / ("child" + std::to_string(children_.size()) + ".out");
    std::vector<std::string> argv = {CORE_CHILD, "install", (folder_ / "go").string(), product, version};
    if (!meta.is_null()) argv.push_back(meta.dump());
    children_.push_back(std::make_unique<test::Child>(test::ChildOptions{.argv = argv, .output_file = output}));
    outputs_.push_back(output);
  }
  // Lets them all begin, then expects each to end successfully.
  void go_and_expect_success() {
    // Written once all children have been started, and after the callers have published what they
    // install, so no child can ask for a release that is not there yet.
    test::write_file(folder_ / "go", "");
    // A failed child does not stop the loop, so the others are still waited for. Its own output is
    // added to the failure, since its exception cannot cross the process boundary.
    for (std::size_t i = 0; i < children_.size(); ++i)
      EXPECT_EQ(children_[i]->wait(), 0) << "child " << i << ": " << read_file(outputs_[i]);
  }

 private:
  fs::path folder_;
  // Grows in step with outputs_, so one index names a child and its output file.
  std::vector<std::unique_ptr<test::Child>> children_;
  std::vector<fs::path> outputs_;
};

TEST_F(InstallTest, InstallsInSeveralProcessesAtOnceAllRecordAndFetchTheSharedRuntimeOnce) {
  const Json meta = {{"requires", {"ffmpeg"}}, {"links", {{"ffmpeg", "ffmpeg"}}}};
  server.publish("runtime-ffmpeg", "6.0", {{.name = "ffmpeg.exe", .data = std::string(3 << 20, 'f')}});
  InstallProcesses processes(server.temp().path());
  constexpr int PRODUCTS = 6;
  for (int i = 0; i < PRODUCTS; ++i) {
    const std::string product = "prod" + std::to_string(i);
    server.publish(product, "1.0.0", program(product));
    processes.start(product, "1.0.0", meta);
  }
  processes.go_and_expect_success();
  for (int i = 0; i < PRODUCTS; ++i) {
    const std::string product = "prod" + std::to_string(i);
    const auto entry = store::get(product);
    ASSERT_TRUE(entry) << product << " missing from the record";
    EXPECT_EQ(entry->version, "1.0.0");
    EXPECT_EQ(read_file(paths::version_dir(product, "1.0.0") / "Sample.exe"), product);
    // Each product has a complete runtime in its own folder, 3 << 20 = 3,145,728 bytes, although
    // the archive was fetched once. A shorter file would mean that a product was given a copy
    // still being written.
    EXPECT_EQ(fs::file_size(paths::version_dir(product, "1.0.0") / "ffmpeg" / "ffmpeg.exe"), 3u << 20);
  }
  EXPECT_TRUE(store::get("runtime:ffmpeg"));
  EXPECT_EQ(server.count_log("GET /files/runtime-ffmpeg/"), 1) << "one fetch; the other processes found it current";
  EXPECT_EQ(test::names_in(paths::downloads_dir()), std::vector<std::string>{});
}

// Three processes install the same version into the same folder. Each later one replaces what the
// earlier one placed, so without taking turns they could remove or mix one another's files. The
// size of big.bin, 6 << 20 = 6,291,456 bytes, would reveal a partial extraction.
TEST_F(InstallTest, SameProductInSeveralProcessesAtOnceOneAfterAnotherIntact) {
  // Large enough that the downloads and extractions would overlap.
  std::vector<ZipMember> members = program("one");
  members.push_back({.name = "sample-wrap/data/big.bin", .data = std::string(6 << 20, 'b')});
  server.publish("sample", "1.0.0", members);
  InstallProcesses processes(server.temp().path());
  for (int i = 0; i < 3; ++i) processes.start("sample", "1.0.0");
  processes.go_and_expect_success();
  EXPECT_EQ(store::get("sample")->version, "1.0.0");
  EXPECT_EQ(read_file(*installed_entry("sample")), "one");
  EXPECT_EQ(fs::file_size(paths::version_dir("sample", "1.0.0") / "data" / "big.bin"), 6u << 20);
  EXPECT_EQ(version_folders("sample"), std::vector<std::string>{"1.0.0"}) << "no staging folder left";
  EXPECT_EQ(test::names_in(paths::downloads_dir()), std::vector<std::string>{});
}

// What an install killed during its download or extraction leaves behind is
// swept by the next install of any product, as far as no running install of any
// process can own it.
TEST_F(InstallTest, InstallSweepsWhatKilledInstallsLeftButNotWhatRunningInstallsOwn) {
  using namespace std::chrono;
  // Must be called after the last write to a path, because writing sets the time to now again. For
  // a folder just its own time goes back; the files in it keep their recent one.
  const auto backdate = [](const fs::path& path, hours age) {
    test::set_modified_time(path, fs::file_time_type::clock::now() - age);
  };
  const fs::path downloads = paths::downloads_dir();
  // Killed a day ago: an archive being unpacked, partial downloads (this
  // launcher's form and an older one's), a product's and a runtime's staging.
  const std::vector<fs::path> leftovers = {downloads / "old-1.0.zip", downloads / "old-1.1.zip.4242.0.part",
                                           downloads / "OLD-0.9.ZIP.part", paths::app_dir("old") / "1.0.unzip",
                                           paths::runtime_dir() / "ffmpeg.unzip"};
  for (const fs::path& path : leftovers) {
    // The names ending in .unzip stand for staging folders, so they are made as folders with a
    // program inside; the others are plain files.
    if (path.extension() == ".unzip") test::write_file(path / "wrap" / "Old.exe", "old");
    else test::write_file(path, std::string(1000, 'x'));
    backdate(path, hours(24));
  }
  // Files of the launcher's own update and of a user are no installs' to sweep.
  test::write_file(downloads / "tavirel_update.sh", "#!/bin/sh");
  backdate(downloads / "tavirel_update.sh", hours(24));

  // An install of "busy" in another process, running for two hours now: its
  // files are an hour old, older than this install but not than its own start.
  const auto started = duration_cast<seconds>(system_clock::now().time_since_epoch()) - hours(2);
  const fs::path held = server.temp() / "holder.out";
  // The child is told its start time in seconds since the epoch, so it can pass for an install
  // begun two hours ago without the test waiting.
  test::Child holder({.argv = {CORE_CHILD, "hold-work", "busy", std::to_string(started.count())},
                      .output_file = held});
  const auto deadline = steady_clock::now() + seconds(20);
  // The child prints "holding" once it is ready. Going on earlier could let the install below
  // sweep before the child counts as running; the limit of 20 seconds keeps a child that fails to
  // start from hanging the test.
  while (read_file(held).find("holding") == std::string::npos && steady_clock::now() < deadline)
    std::this_thread::sleep_for(milliseconds(5));
  ASSERT_NE(read_file(held).find("holding"), std::string::npos);
  const std::vector<fs::path> running = {downloads / "busy-2.0.zip", downloads / "busy-2.0.zip.777.0.part",
                                         paths::app_dir("busy") / "2.0.unzip"};
  for (const fs::path& path : running) {
    if (path.extension() == ".unzip") test::write_file(path / "Busy.exe", "busy");
    else test::write_file(path, "busy");
    backdate(path, hours(1));
  }

  server.publish("sample", "1.0.0", program("one"));
  // Three ages meet here. The leftovers are 24 hours old, from before the running install began 2
  // hours ago, and must go. The files of "busy" are 1 hour old, younger than that start, and must
  // stay although this install began after them.
  install("sample", release("1.0.0"));
  for (const fs::path& path : leftovers) EXPECT_FALSE(fs::exists(path)) << path << " left behind";
  for (const fs::path& path : running) EXPECT_TRUE(fs::exists(path)) << path << " of a running install swept";
  EXPECT_TRUE(fs::exists(downloads / "tavirel_update.sh"));

  // Killed in its turn: the system frees its lock, and the next install sweeps.
  holder.kill_hard();
  // Waits until the process is really gone, since its lock is freed only when it ends. The install
  // after this would otherwise still see it as running and spare its files.
  holder.wait();
  // The files are the same age as before; what changed is that no running install can own them any
  // more. Installing a version that is already there sweeps as well.
  install("sample", release("1.0.0"));
  for (const fs::path& path : running) EXPECT_FALSE(fs::exists(path)) << path << " left behind";
  EXPECT_EQ(test::names_in(downloads), std::vector<std::string>{"tavirel_update.sh"});
}

TEST_F(InstallTest, UninstallRemovesFolderAndEntryButNotRuntimes) {
  server.publish("sample", "1.0.0", program("one"));
  server.publish("runtime-ffmpeg", "6.0", {{.name = "ffmpeg.exe", .data = "f"}});
  // The placement is called "ff", unlike the runtime's own name, so the link's path and not the
  // name decides where it goes.
  install("sample", release("1.0.0", {{"requires", {"ffmpeg"}}, {"links", {{"ffmpeg", "ff"}}}}));
  uninstall("sample");
  EXPECT_FALSE(fs::exists(paths::app_dir("sample")));
  EXPECT_EQ(store::get("sample"), std::nullopt);
  EXPECT_TRUE(store::get("runtime:ffmpeg"));
  // The placement went away with the product's folder. Removing it must not reach through to the
  // shared copy, which other products may be placed from.
  EXPECT_EQ(read_file(paths::runtime_dir() / "ffmpeg" / "ffmpeg.exe"), "f");
  // Uninstalling deletes a whole folder by name, so the name is checked as on install: ".." would
  // point above the products' folders.
  EXPECT_EQ(error_of([] { uninstall(".."); }), "서버가 잘못된 제품 값을 보냈습니다.");
}

TEST(NeedsUpdate, ByVersionThenByFingerprint) {
  const auto installed = [](std::string version, std::string sha) {
    return store::InstallEntry{{.version = std::move(version), .sha256 = std::move(sha)}};
  };
  // Versions compare by number, so 1.10 is newer than 1.9 although it sorts lower as text. When
  // both sides have a digest, a different one calls for an update even if the server's version is
  // lower (1.1 over 1.2); letter case does not count. If either digest is missing, only a newer
  // version counts, and a release with neither version nor digest asks for nothing.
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
  for (const auto& c : cases) {
    Json record = c.release;
    // The product has no bearing on the result, so the table leaves it out and it is added to each
    // record here.
    record["product"] = "sample";
    EXPECT_EQ(needs_update(c.installed, release_record(record)), c.expected) << c.release.dump();
  }
}

// The child may write files of at most 1 << 20 = 1,048,576 bytes, while big.bin unpacks to 4 << 20
// = 4,194,304, so writing fails partway. The limit is set on a child so that it does not bind the
// test program, which writes files itself.
TEST(ExtractDiskFull, FailsWithAMessageAndLeavesTheTarget) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no per-process file size limit to stand in for a full disk";
#endif
  test::TempDir temp;
  test::write_zip(temp / "big.zip", {{.name = "big.bin", .data = std::string(4 << 20, 'x')}});
  test::write_file(temp / "target" / "old.txt", "old");
  const fs::path output = temp / "out.txt";
  const int status = test::run_child({.argv = {CORE_CHILD, "extract-limited", (temp / "big.zip").string(),
                                               (temp / "target").string(), std::to_string(1 << 20)},
                                      .output_file = output});
  EXPECT_EQ(status, 1);
  // Searching backwards from position 0 can match only at the start, so this asks for a prefix and
  // leaves open what follows the message.
  EXPECT_EQ(read_file(output).rfind("압축을 푸는 중 파일을 쓰지 못했습니다.", 0), 0u) << read_file(output);
  EXPECT_EQ(read_file(temp / "target" / "old.txt"), "old");
  // Unpacking goes to a staging folder beside the target, named after it with ".unzip" added. On
  // failure that folder is removed and the target, with old.txt, has not been touched.
  EXPECT_FALSE(fs::exists(temp / "target.unzip"));
}

}  // namespace
}  // namespace tavirel::launcher::installer
