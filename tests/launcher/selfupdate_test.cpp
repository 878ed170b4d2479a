// The launcher's self-update: which record offers an update, the update script's
// exact text, the script run by the system's own interpreter, and whole updates
// run by a stand-in launcher (selfupdate_child) copied out of the build tree,
// fetching from the development release server.
#include "launcher/selfupdate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <thread>

#include "launcher/installer/download.h"
#include "launcher/installer/errors.h"
#include "launcher/paths.h"
#include "launcher/release_client/base64.h"
#include "launcher/selfupdate_script.h"
#include "platform/platform.h"
#include "support/child_process.h"
#include "support/host_system.h"
#include "support/scoped_env.h"
#include "support/release_fixture.h"
#include "support/test_programs.h"

namespace tavirel::launcher::selfupdate {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using api::Json;
using test::read_file;
using test::write_file;
using test::ZipMember;

// A folder name that cmd and sh would both misread unless it is quoted and
// escaped: a blank, '%', '&', a single quote and a Korean word.
constexpr const char* AWKWARD = "런처 50%PATH%&'x";

constexpr const char* NO_BATCH_TOOLS_UNDER_WINE =
    "Wine's robocopy is a stub and Wine has no timeout command: the update script cannot run";

// The stand-in launcher's file name once installed, and the libraries it loads
// from its own folder (Windows: the DLLs beside it in the build tree).
#ifdef _WIN32
const std::string CHILD = "selfupdate_child.exe";
#else
const std::string CHILD = "selfupdate_child";
#endif

std::vector<fs::path> libraries_beside_the_child() {
  std::vector<fs::path> libraries;
#ifdef _WIN32
  for (const auto& item : fs::directory_iterator(fs::path(SELFUPDATE_CHILD).parent_path()))
    if (item.path().extension() == ".dll") libraries.push_back(item.path());
#endif
  return libraries;
}

void install_the_child(const fs::path& folder) {
  fs::create_directories(folder);
  fs::copy_file(SELFUPDATE_CHILD, folder / CHILD);
  fs::permissions(folder / CHILD, fs::perms::owner_all);
  for (const fs::path& library : libraries_beside_the_child()) fs::copy_file(library, folder / library.filename());
}

bool eventually(const std::function<bool()>& condition, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return condition();
}

// Every entry below `folder` (folders as "name/"), with the content of files.
std::map<std::string, std::string> tree_of(const fs::path& folder) {
  std::map<std::string, std::string> tree;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() == ".dll") continue;  // the child's own libraries
    const std::string name = it->path().lexically_relative(folder).generic_string();
    if (it->is_directory()) tree[name + "/"] = "";
    else tree[name] = read_file(it->path());
  }
  return tree;
}

// ---- Which record offers an update --------------------------------------------------

TEST(SelfUpdateAvailable, OnlyANewerLauncherRecordIsOffered) {
  struct Case {
    const char* label;
    Json manifest;
    bool offered;
  };
  const Json newer = {{"version", "1.5.19"}, {"notes", "빨라졌습니다"}};
  const Case cases[] = {
      {"no launcher record", {{"releases", Json::array()}}, false},
      {"empty record", {{"launcher", Json::object()}}, false},
      {"not an object", {{"launcher", "1.6.0"}}, false},
      {"same version", {{"launcher", {{"version", "1.5.18"}}}}, false},
      {"older version", {{"launcher", {{"version", "1.5.9"}}}}, false},
      {"older major", {{"launcher", {{"version", "0.99.99"}}}}, false},
      {"longer with the same start", {{"launcher", {{"version", "1.5.18.1"}}}}, true},
      {"numerically newer", {{"launcher", {{"version", "1.5.100"}}}}, true},
      {"newer with notes", {{"launcher", newer}}, true},
  };
  for (const Case& c : cases) {
    const auto offered = update_available(api::manifest_of(c.manifest));
    EXPECT_EQ(offered.has_value(), c.offered) << c.label;
    if (offered) {
      EXPECT_EQ(offered, api::launcher_release_of(c.manifest["launcher"])) << c.label;
    }
  }
}

// ---- The script's text ----------------------------------------------------------------

TEST(SelfUpdateScript, BatchScriptIsFiveCrLfLinesWithNoneAfterTheLast) {
  const auto script = batch_update_script(R"(C:\Users\kim\AppData\Local\Tavirel\downloads\launcher-1.5.19)",
                                          R"(C:\Program Files\Tavirel)", "Tavirel.exe");
  ASSERT_TRUE(script);
  EXPECT_EQ(*script,
            "@echo off\r\n"
            "timeout /t 2 /nobreak >nul\r\n"
            R"(robocopy "C:\Users\kim\AppData\Local\Tavirel\downloads\launcher-1.5.19" "C:\Program Files\Tavirel")"
            " /E /MOVE /R:30 /W:1 /NFL /NDL /NJH /NJS >nul\r\n"
            R"(start "" "C:\Program Files\Tavirel\Tavirel.exe")"
            "\r\n"
            R"(del "%~f0")");
}

TEST(SelfUpdateScript, BatchScriptQuotesPathsAndDoublesEveryPercent) {
  const std::string folder = std::string(R"(D:\)") + AWKWARD;
  const auto script = batch_update_script(folder + R"(\downloads\launcher-2.0)", folder, "Tavirel.exe");
  ASSERT_TRUE(script);
  EXPECT_EQ(*script,
            "@echo off\r\n"
            "timeout /t 2 /nobreak >nul\r\n"
            "robocopy \"D:\\런처 50%%PATH%%&'x\\downloads\\launcher-2.0\" \"D:\\런처 50%%PATH%%&'x\""
            " /E /MOVE /R:30 /W:1 /NFL /NDL /NJH /NJS >nul\r\n"
            "start \"\" \"D:\\런처 50%%PATH%%&'x\\Tavirel.exe\"\r\n"
            "del \"%~f0\"");

  // A launcher in a drive's root: robocopy must not read "C:\" as an escaped quote.
  const auto root = batch_update_script(R"(C:\data\launcher-2.0)", R"(C:\)", "Tavirel.exe");
  ASSERT_TRUE(root);
  EXPECT_NE(root->find(R"(robocopy "C:\data\launcher-2.0" "C:\\" /E)"), std::string::npos) << *root;
  EXPECT_NE(root->find(R"(start "" "C:\Tavirel.exe")"), std::string::npos) << *root;

  // Text a quoted batch argument cannot carry is refused, never written.
  EXPECT_FALSE(batch_update_script(R"(C:\a"b)", R"(C:\app)", "Tavirel.exe"));
  EXPECT_FALSE(batch_update_script(R"(C:\stage)", "C:\\app\r\ndel x", "Tavirel.exe"));
}

TEST(SelfUpdateScript, ShellScriptHasTheSameStepsInTheSameOrder) {
  const std::string script = shell_update_script("/data/it's here/launcher-2.0", "/opt/tavirel", "tavirel");
  const std::string quoted_staging = R"('/data/it'\''s here/launcher-2.0')";
  const std::vector<std::string> steps = {
      "#!/bin/sh\n",
      "sleep 2\n",
      "(cd " + quoted_staging + " && find . -depth ! -name . -exec sh -c ",
      "'/opt/tavirel' {} +) >/dev/null 2>&1; rmdir " + quoted_staging + " >/dev/null 2>&1\n",
      "'/opt/tavirel/tavirel' </dev/null >/dev/null 2>&1 &\n",
      "rm -f -- \"$0\"\n",
  };
  std::size_t at = 0;
  for (const std::string& step : steps) {
    const std::size_t found = script.find(step, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << step << "\n" << script;
    at = found + step.size();
  }
  EXPECT_EQ(at, script.size()) << script;
}

// The script run by the system's own interpreter (cmd or /bin/sh): a staged tree
// with a sub-folder and an empty folder moves over an installed folder (both
// with awkward names), the new program starts, and the script deletes itself
// and the emptied staging folder. Under sh a file that cannot be placed at first
// is retried until it can.
TEST(SelfUpdateScript, ScriptMovesTheStagedLauncherInThenStartsIt) {
  if (test::under_wine()) GTEST_SKIP() << NO_BATCH_TOOLS_UNDER_WINE;
  test::TempDir temp;
  const fs::path app = temp / AWKWARD;
  const fs::path downloads = temp / (std::string("data ") + AWKWARD) / "downloads";
  const fs::path staging = downloads / "launcher-2.0";
  fs::create_directories(staging / "plugins");
  install_the_child(staging);
  write_file(staging / "VERSION.txt", "2.0");
  write_file(staging / "lib" / "core.txt", "new core");
  write_file(app / CHILD, "old program");
  write_file(app / "VERSION.txt", "1.5.18");
  write_file(app / "user.cfg", "kept");

#ifdef _WIN32
  const fs::path script = downloads / BATCH_SCRIPT_NAME;
  const auto text = batch_update_script(platform::path_to_utf8(staging), platform::path_to_utf8(app), CHILD);
  ASSERT_TRUE(text);
  const auto bytes = platform::to_system_code_page(*text);
  if (!bytes) GTEST_SKIP() << "this system's ANSI code page cannot hold the test's Hangul folder names";
  write_file(script, *bytes);
  platform::Process run = platform::spawn_process(platform::script_spawn_options(script, app));
#else
  // A file where the new release has a folder: lib/core.txt cannot be placed yet.
  write_file(app / "lib", "blocker");
  const fs::path script = downloads / SHELL_SCRIPT_NAME;
  write_file(script, shell_update_script(platform::path_to_utf8(staging), platform::path_to_utf8(app), CHILD));
  platform::Process run = platform::spawn_process(
      {.argv = {platform::path_to_utf8(script)}, .working_dir = app, .detached = true});

  // 2 s of waiting, then a failed attempt every second: the script is still at work.
  std::this_thread::sleep_for(4s);
  EXPECT_FALSE(run.poll().has_value()) << "the script gave up on the blocked file";
  EXPECT_TRUE(fs::exists(staging / "lib" / "core.txt"));
  fs::remove(app / "lib");
#endif

  ASSERT_TRUE(run.wait(30s).has_value()) << "the script did not end";
  ASSERT_TRUE(eventually([&] { return fs::exists(app / "started.txt"); }, 10s)) << "the new launcher did not start";
  EXPECT_EQ(read_file(app / "started.txt"), "2.0");
  EXPECT_EQ(read_file(app / CHILD), read_file(SELFUPDATE_CHILD));
  EXPECT_EQ(read_file(app / "lib" / "core.txt"), "new core");
  EXPECT_TRUE(fs::is_directory(app / "plugins"));
  EXPECT_EQ(read_file(app / "user.cfg"), "kept");
  EXPECT_TRUE(eventually([&] { return !fs::exists(staging) && !fs::exists(script); }, 10s))
      << "left: " << testing::PrintToString(tree_of(downloads));
}

// ---- Whole updates ----------------------------------------------------------------------

class SelfUpdateTest : public ::testing::Test {
 protected:
  test::ReleaseFixture server{RELEASE_SERVER};
  // Paths the update script must carry through quoting: the data root and the
  // installed launcher's folder.
  fs::path home = server.temp() / (std::string("home ") + AWKWARD);
  test::ScopedEnv home_env{"TAVIREL_HOME", platform::path_to_utf8(home)};
  fs::path installed = server.temp() / AWKWARD / "Tavirel";
  fs::path program = installed / CHILD;
  std::string output;

  void SetUp() override {
    install_the_child(installed);
    write_file(installed / "VERSION.txt", "1.5.18");
    write_file(installed / "user.cfg", "kept");
  }

  // Runs `apply_update` in the installed stand-in launcher; its exit status.
  int apply_in_child(const std::string& version) {
    const fs::path out = server.temp() / "child.out";
    const int status =
        test::run_child({.argv = {platform::path_to_utf8(program), "apply", version}, .output_file = out});
    output = read_file(out);
    std::erase(output, '\r');  // a console program's text output on Windows
    return status;
  }
  std::vector<ZipMember> release_members(const std::string& tail) {
    return {{.name = "tavirel-1.5.19/", .folder = true},
            {.name = "tavirel-1.5.19/" + CHILD, .data = read_file(SELFUPDATE_CHILD) + tail, .unix_mode = 0755},
            {.name = "tavirel-1.5.19/VERSION.txt", .data = "1.5.19"},
            {.name = "tavirel-1.5.19/lib/core.txt", .data = "new core"},
            {.name = "tavirel-1.5.19/plugins/", .folder = true}};
  }
  int download_requests() const { return server.count_log("/v1/releases/download"); }
  int archive_fetches() const { return server.count_log("GET /files/launcher/"); }
};

TEST_F(SelfUpdateTest, DevelopmentBuildRefusesBeforeAskingTheServer) {
  ASSERT_TRUE(platform::is_development_build()) << "the test program runs from its build tree";
  server.publish("launcher", "1.5.19", release_members(""));
  try {
    apply_update({.version = "1.5.19"});
    FAIL() << "apply_update returned";
  } catch (const installer::InstallerError& error) {
    EXPECT_STREQ(error.what(), "개발 모드(소스 실행)에서는 자가 업데이트를 건너뜁니다.");
  }
  EXPECT_EQ(download_requests(), 0);
  EXPECT_FALSE(fs::exists(paths::downloads_dir()));
}

TEST_F(SelfUpdateTest, InstalledLauncherIsReplacedStartedAndLeavesNothingBehind) {
  const std::string tail = "\n#build 1.5.19\n";
  server.publish("launcher", "1.5.19", release_members(tail));
  // Left by an earlier attempt: replaced, never merged into the new launcher.
  write_file(paths::downloads_dir() / "launcher-1.5.19" / "stale.txt", "stale");

  ASSERT_EQ(apply_in_child("1.5.19"), 0) << output;
  EXPECT_EQ(output, "");
  EXPECT_FALSE(fs::exists(installer::archive_path("launcher", "launcher-1.5.19.zip")));
  EXPECT_EQ(download_requests(), 1);
  EXPECT_EQ(archive_fetches(), 1);
  if (test::under_wine()) GTEST_SKIP() << NO_BATCH_TOOLS_UNDER_WINE;

  ASSERT_TRUE(eventually([&] { return fs::exists(installed / "started.txt"); }, 30s))
      << "the new launcher was not started";
  EXPECT_EQ(read_file(installed / "started.txt"), "1.5.19");
  EXPECT_TRUE(eventually([&] { return fs::is_empty(paths::downloads_dir()); }, 10s))
      << "left in the downloads folder: " << testing::PrintToString(tree_of(paths::downloads_dir()));

  auto expected = tree_of(installed);
  EXPECT_EQ(expected[CHILD], read_file(SELFUPDATE_CHILD) + tail);
  expected.erase(CHILD);
  EXPECT_EQ(expected, (std::map<std::string, std::string>{{"VERSION.txt", "1.5.19"},
                                                          {"lib/", ""},
                                                          {"lib/core.txt", "new core"},
                                                          {"plugins/", ""},
                                                          {"started.txt", "1.5.19"},
                                                          {"user.cfg", "kept"}}));
}

TEST_F(SelfUpdateTest, BadVersionIsRefusedAndNothingIsDownloaded) {
  server.publish("launcher", "1.5.19", release_members(""));
  const auto before = tree_of(installed);
  for (const char* version : {"../x", "1.5.19/..", "..", ""}) {
    EXPECT_EQ(apply_in_child(version), 1) << version;
    EXPECT_EQ(output, "서버가 잘못된 런처 버전 값을 보냈습니다.\n") << version;
  }
  EXPECT_EQ(download_requests(), 0);
  EXPECT_EQ(archive_fetches(), 0);
  EXPECT_TRUE(tree_of(paths::downloads_dir()).empty());
  EXPECT_EQ(tree_of(installed), before);
}

TEST_F(SelfUpdateTest, ALauncherItsPublisherDidNotSignIsNeitherFetchedNorRun) {
  const platform::SigningKey publisher = platform::generate_signing_key();
  const fs::path file = server.publish("launcher", "1.5.19", release_members(""));
  server.sign("launcher", "1.5.19", file, platform::generate_signing_key().private_der);
  const auto before = tree_of(installed);
  test::ScopedEnv pinned("TAVIREL_TEST_RELEASE_KEYS", base64::encode(publisher.public_der));
  EXPECT_EQ(apply_in_child("1.5.19"), 1) << output;
  EXPECT_TRUE(output.starts_with("배포 파일이 게시자가 서명한 것과 달라 받지 않았습니다.")) << output;
  EXPECT_EQ(download_requests(), 1);
  EXPECT_EQ(archive_fetches(), 0);
  EXPECT_EQ(tree_of(installed), before);
  EXPECT_TRUE(tree_of(paths::downloads_dir()).empty());
}

// A failed download or a refused archive ends in the installer's message: the
// stand-in launcher is still running (apply_update returned), its folder is as it
// was, and neither the archive nor a script nor a staged launcher is left.
TEST_F(SelfUpdateTest, FailedDownloadOrArchiveLeavesTheLauncherAlone) {
  struct Case {
    const char* label;
    const char* version;
    std::function<void()> publish;
    const char* message;  // nullptr: the release API's message, whatever it says
  };
  const Case cases[] = {
      {"wrong checksum", "1.5.19",
       [&] {
         const fs::path file = server.publish("launcher", "1.5.19", release_members(""));
         // The server hashes an archive once and trusts the digest while its size
         // and modification time stay: change a byte behind its back.
         api::download_info("launcher", "1.5.19");
         const auto modified = fs::last_write_time(file);
         std::string bytes = read_file(file);
         bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x5a);
         write_file(file, bytes);
         fs::last_write_time(file, modified);
       },
       "받은 파일이 손상되었습니다 (체크섬 불일치). 다시 시도해 주세요."},
      {"damaged archive", "1.5.20",
       [&] { write_file(server.publish("launcher", "1.5.20", release_members("")), "this is not a zip archive"); },
       "압축 파일이 손상되었습니다."},
      {"member climbing out", "1.5.21",
       [&] {
         server.publish("launcher", "1.5.21",
                        {{.name = "tavirel/" + CHILD, .data = "evil"}, {.name = "../escape.txt", .data = "x"}});
       },
       "압축 파일에 잘못된 경로가 있습니다: ../escape.txt"},
      {"version the server does not have", "1.5.99", [] {}, nullptr},
  };
  const auto before = tree_of(installed);
  for (const Case& c : cases) {
    c.publish();
    EXPECT_EQ(apply_in_child(c.version), 1) << c.label << ": " << output;
    if (c.message) {
      EXPECT_EQ(output, std::string(c.message) + "\n") << c.label;
    } else {
      EXPECT_FALSE(output.empty() || output.starts_with("unexpected")) << c.label << ": " << output;
    }
    EXPECT_EQ(tree_of(installed), before) << c.label;
    const fs::path downloads = paths::downloads_dir();
    const std::string archive = std::string("launcher-") + c.version + ".zip";
    EXPECT_FALSE(fs::exists(downloads / archive)) << c.label;
    EXPECT_FALSE(fs::exists(downloads / (archive + ".part"))) << c.label;
    EXPECT_FALSE(fs::exists(downloads / SHELL_SCRIPT_NAME)) << c.label;
    EXPECT_FALSE(fs::exists(downloads / BATCH_SCRIPT_NAME)) << c.label;
    EXPECT_FALSE(fs::exists(downloads / (std::string("launcher-") + c.version))) << c.label;
  }
  EXPECT_FALSE(fs::exists(paths::downloads_dir() / "escape.txt"));
  EXPECT_FALSE(fs::exists(home / "escape.txt"));
}

}  // namespace
}  // namespace tavirel::launcher::selfupdate
