// tavirelctl end to end: the program runs as a child process on the fixture's
// data root (TAVIREL_HOME) against a real release server (TAVIREL_SERVER), and
// installs and starts the fake product. Product codes here are unknown to the
// built-in catalog, so nothing opens a web page.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "launcher/json_file.h"
#include "launcher/release_client/base64.h"
#include "launcher/run_settings.h"
#include "platform/platform.h"
#include "support/child_process.h"
#include "support/loopback_server.h"
#include "support/release_fixture.h"
#include "support/temp_dir.h"
#include "support/test_programs.h"

namespace tavirel::test {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// What tavirelctl printed, with the line ends of Windows' text mode ("\r\n")
// read as the "\n" it wrote; a lone "\r" stays.
std::string printed(const fs::path& file) {
  std::string text = read_file(file);
#ifdef _WIN32
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
#endif
  return text;
}

class TavirelctlTest : public ::testing::Test {
 protected:
  ReleaseFixture server{RELEASE_SERVER};
  Json releases = Json::array();

  // Runs tavirelctl to its end with standard output and error kept apart.
  Outcome ctl(const std::vector<std::string>& args, std::vector<std::pair<std::string, std::string>> env = {}) {
    const fs::path out = server.temp() / "ctl.out";
    const fs::path err = server.temp() / "ctl.err";
    std::vector<std::string> argv = {TAVIRELCTL};
    argv.insert(argv.end(), args.begin(), args.end());
    const int status = run_child({.argv = argv, .env = std::move(env), .output_file = out, .error_file = err});
    return {status, printed(out), printed(err)};
  }
  // The JSON document of a --json run; a failed parse fails the test.
  Json ctl_json(std::vector<std::string> args, int expected_status = 0,
                std::vector<std::pair<std::string, std::string>> env = {}) {
    args.push_back("--json");
    const Outcome run = ctl(args, std::move(env));
    EXPECT_EQ(run.status, expected_status) << args.front() << ": " << run.err;
    Json document = Json::parse(run.out, nullptr, false);
    EXPECT_TRUE(document.is_object()) << args.front() << " printed: " << run.out;
    return document;
  }

  // Publishes the fake product as `product` `version` and sets its release
  // record in the manifest (replacing an earlier one).
  void publish(const std::string& product, const std::string& version, const nlohmann::json& behaviour,
               Json meta = Json::object()) {
    meta["entry"] = "fake_product";
    const fs::path archive = server.publish(product, version, fake_product_members(FAKE_PRODUCT, behaviour));
    Json record = {{"product", product},
                   {"version", version},
                   {"sha256", sha256_of_file(archive)},
                   {"size", fs::file_size(archive)},
                   {"meta", meta}};
    for (Json& existing : releases)
      if (existing["product"] == product) existing = record;
    if (std::none_of(releases.begin(), releases.end(), [&](const Json& r) { return r["product"] == product; }))
      releases.push_back(record);
    server.write_manifest({{"releases", releases}});
  }
  void withdraw(const std::string& product) {
    Json kept = Json::array();
    for (const Json& record : releases)
      if (record["product"] != product) kept.push_back(record);
    releases = kept;
    server.write_manifest({{"releases", releases}});
  }

  // product -> (installed version or "-", offered version or "-", status)
  std::vector<std::string> listed() {
    std::vector<std::string> rows;
    const Json document = ctl_json({"list"});
    for (const Json& item : document["products"]) {
      const auto text = [](const Json& value) { return value.is_null() ? std::string("-") : value.get<std::string>(); };
      rows.push_back(item["product"].get<std::string>() + " " + text(item["installed_version"]) + " " +
                     text(item["offered_version"]) + " " + item["status"].get<std::string>());
    }
    return rows;
  }
  int history_rows(const Json& history, const std::string& product, const std::string& event) {
    int count = 0;
    for (const Json& row : history["rows"]) count += row["product"] == product && row["event"] == event;
    return count;
  }
};

const nlohmann::json STAYS = {{"run_ms", -1}};

TEST_F(TavirelctlTest, InstallsListsAndUpdatesFromTheServer) {
  server.publish("runtime-ffmpeg", "6.0", {{.name = "ffmpeg", .data = "f"}});
  publish("alpha", "1.0.0", STAYS, {{"requires", {"ffmpeg"}}, {"links", {{"ffmpeg", "bin/ffmpeg"}}}});
  publish("beta", "1.0.0", STAYS);
  releases.push_back({{"product", "gamma"}, {"version", "2.0"}});
  server.write_manifest({{"releases", releases}});

  const Outcome install = ctl({"install", "alpha", "beta"});
  ASSERT_EQ(install.status, 0) << install.err;
  // Not a terminal: plain lines, never a redrawn one.
  EXPECT_FALSE(contains(install.out, "\r"));
  EXPECT_TRUE(contains(install.out, "alpha: 다운로드 중 100% · ")) << install.out;
  EXPECT_TRUE(contains(install.out, " MB/s\n")) << install.out;
  EXPECT_TRUE(contains(install.out, "alpha: 공용 구성요소(ffmpeg) 받는 중")) << install.out;
  EXPECT_TRUE(contains(install.out, "alpha: alpha v1.0.0 설치 완료")) << install.out;
  EXPECT_TRUE(contains(install.out, "beta: beta v1.0.0 설치 완료")) << install.out;
  EXPECT_TRUE(fs::exists(server.data() / "apps/alpha/1.0.0/bin/ffmpeg/.tavirel-runtime.json"));

  EXPECT_EQ(listed(), (std::vector<std::string>{"alpha 1.0.0 1.0.0 current", "beta 1.0.0 1.0.0 current",
                                                "gamma - 2.0 not_installed"}));
  const Outcome text = ctl({"list"});
  EXPECT_EQ(text.status, 0);
  EXPECT_TRUE(contains(text.out, "gamma  gamma  -      2.0    not_installed")) << text.out;

  // A new alpha, and beta no longer offered: beta moves behind the listed ones.
  publish("alpha", "1.1.0", {{"run_ms", -1}, {"v", 2}}, {{"requires", {"ffmpeg"}}, {"links", {{"ffmpeg", "bin/ffmpeg"}}}});
  withdraw("beta");
  EXPECT_EQ(listed(), (std::vector<std::string>{"alpha 1.0.0 1.1.0 outdated", "gamma - 2.0 not_installed",
                                                "beta 1.0.0 - unlisted"}));
  const Outcome update = ctl({"update-all"});
  ASSERT_EQ(update.status, 0) << update.err;
  EXPECT_TRUE(contains(update.out, "alpha: alpha v1.1.0 설치 완료")) << update.out;
  EXPECT_FALSE(contains(update.out, "beta")) << "an unlisted product is never updated";
  EXPECT_EQ(listed(), (std::vector<std::string>{"alpha 1.1.0 1.1.0 current", "gamma - 2.0 not_installed",
                                                "beta 1.0.0 - unlisted"}));
  EXPECT_TRUE(fs::exists(server.data() / "apps/alpha/1.0.0")) << "kept until 1.1.0 has started once";
  EXPECT_TRUE(contains(ctl({"update-all"}).out, "업데이트할 제품이 없습니다."));
}

TEST_F(TavirelctlTest, FailuresAreReportedPerProductAndUsageErrorsExitTwo) {
  publish("beta", "1.0.0", STAYS);
  // The unknown product fails; the next one is still installed.
  const Outcome install = ctl({"install", "nosuch", "beta"});
  EXPECT_EQ(install.status, 1);
  EXPECT_TRUE(contains(install.err, "nosuch: 서버 목록에 없는 제품입니다.")) << install.err;
  EXPECT_EQ(listed(), std::vector<std::string>{"beta 1.0.0 1.0.0 current"});

  const Outcome removed = ctl({"uninstall", "beta"});
  EXPECT_EQ(removed.status, 0) << removed.err;
  EXPECT_FALSE(fs::exists(server.data() / "apps/beta"));
  EXPECT_EQ(listed(), std::vector<std::string>{"beta - 1.0.0 not_installed"});
  for (const auto& args : std::vector<std::vector<std::string>>{{"uninstall", "beta"}, {"launch", "beta"}}) {
    const Outcome run = ctl(args);
    EXPECT_EQ(run.status, 1) << args.front();
    EXPECT_TRUE(contains(run.err, "설치되어 있지 않습니다.")) << args.front() << ": " << run.err;
  }

  const std::vector<std::vector<std::string>> misuses = {
      {}, {"frobnicate"}, {"install"}, {"launch"}, {"launch", "a", "b"}, {"list", "extra"},
      {"history", "0"}, {"history", "ten"}, {"list", "--verbose"}};
  for (const auto& args : misuses) {
    const Outcome run = ctl(args);
    const std::string shown = args.empty() ? "(nothing)" : args.front() + " …";
    EXPECT_EQ(run.status, 2) << shown;
    EXPECT_TRUE(contains(run.err, "사용법: tavirelctl")) << shown;
    EXPECT_EQ(run.out, "") << shown;
  }
  const Outcome help = ctl({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(contains(help.out, "update-all"));
}

// A removal cut off midway leaves a folder and no record; uninstall still clears it.
TEST_F(TavirelctlTest, UninstallClearsAFolderLeftWithoutARecord) {
  write_file(server.data() / "apps/ghost/1.0.0/fake_product", "left behind");
  const Outcome first = ctl({"uninstall", "ghost"});
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out, "ghost: 삭제했습니다.\n");
  EXPECT_FALSE(fs::exists(server.data() / "apps/ghost"));
  const Outcome second = ctl({"uninstall", "ghost"});
  EXPECT_EQ(second.status, 1);
  EXPECT_TRUE(contains(second.err, "설치되어 있지 않습니다.")) << second.err;
}

// A launch and an uninstall started at the same moment, in two processes: the
// launch's runtime repair once placed the 3,000 files of a runtime again into
// the folder being removed, and its start then failed in English.
TEST_F(TavirelctlTest, LaunchRacingUninstallLeavesNothingOfTheProduct) {
  std::vector<ZipMember> runtime;
  for (int i = 0; i < 3000; ++i) runtime.push_back({.name = "lib/part" + std::to_string(i), .data = "x"});
  server.publish("runtime-ffmpeg", "6.0", runtime);
  publish("alpha", "1.0.0", {{"run_ms", 0}, {"exit_code", 0}},
          {{"requires", {"ffmpeg"}}, {"links", {{"ffmpeg", "bin/ffmpeg"}}}});
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_EQ(ctl({"install", "alpha"}).status, 0);
    const fs::path launch_err = server.temp() / "launch.err";
    Child launch({.argv = {TAVIRELCTL, "launch", "alpha"}, .error_file = launch_err});
    // The uninstall starts a little later each round, so that some rounds meet
    // the launch between its look at the record and its spawn.
    std::this_thread::sleep_for(std::chrono::milliseconds(8 * round));
    Child uninstall({.argv = {TAVIRELCTL, "uninstall", "alpha"}});
    EXPECT_EQ(uninstall.wait(), 0);
    const int launched = launch.wait();
    const std::string error = printed(launch_err);
    if (launched != 0) {
      EXPECT_EQ(error, "설치되어 있지 않습니다.\n");
    }
    EXPECT_FALSE(fs::exists(server.data() / "apps/alpha")) << "launch " << launched << ": " << error;
  }
}

TEST_F(TavirelctlTest, LaunchOfAProductThatDiesEarlyFailsAfterFourStarts) {
  publish("crashy", "1.0.0", {{"run_ms", 50}, {"exit_code", 1}});
  ASSERT_EQ(ctl({"install", "crashy"}).status, 0);

  const Outcome launch = ctl({"launch", "crashy"});
  EXPECT_EQ(launch.status, 1);
  EXPECT_TRUE(contains(launch.err, "crashy: crashy 이(가) 비정상 종료됐습니다 (코드 1).")) << launch.err;

  const Json history = ctl_json({"history"});
  EXPECT_EQ(history_rows(history, "crashy", "start"), 4);
  EXPECT_EQ(history_rows(history, "crashy", "error"), 1);
  EXPECT_EQ(history["rows"][0]["event"], "error") << "the newest row comes first";
  EXPECT_EQ(history["rows"][0]["detail"], "시작 직후 종료 (코드 1)");
  EXPECT_TRUE(contains(history["rows"][0]["when"].get<std::string>(), "오늘 "));
  EXPECT_EQ(ctl_json({"history", "2"})["rows"].size(), 2u);
  const Outcome text = ctl({"history"});
  EXPECT_TRUE(contains(text.out, "crashy  오류  시작 직후 종료 (코드 1)")) << text.out;
}

// The undoing of an update the launcher's product page offers, from a script.
TEST_F(TavirelctlTest, RollbackReturnsToTheVersionTheUpdateReplacedOnce) {
  publish("alpha", "1.0.0", STAYS);
  ASSERT_EQ(ctl({"install", "alpha"}).status, 0);
  publish("alpha", "2.0.0", {{"run_ms", 0}, {"exit_code", 1}});
  ASSERT_EQ(ctl({"install", "alpha"}).status, 0);

  const Outcome rolled = ctl({"rollback", "alpha"});
  EXPECT_EQ(rolled.status, 0) << rolled.err;
  EXPECT_EQ(rolled.out, "alpha: alpha을(를) 이전 버전(v1.0.0)으로 되돌렸습니다. 다시 실행해 보세요.\n");
  EXPECT_FALSE(fs::exists(server.data() / "apps/alpha/2.0.0")) << "the failed version's folder goes";
  EXPECT_EQ(history_rows(ctl_json({"history"}), "alpha", "rollback"), 1);

  // The release that failed is held: no update offers it again...
  EXPECT_EQ(listed(), std::vector<std::string>{"alpha 1.0.0 2.0.0 current"});
  const Outcome update = ctl({"update-all"});
  EXPECT_EQ(update.status, 0) << update.err;
  EXPECT_EQ(update.out,
            "alpha: v2.0.0은(는) 시작에 실패해 건너뜁니다. 'install alpha'로 직접 설치할 수 있습니다.\n"
            "업데이트할 제품이 없습니다.\n");
  EXPECT_EQ(listed(), std::vector<std::string>{"alpha 1.0.0 2.0.0 current"});

  const Json again = ctl_json({"rollback", "alpha"}, 1);
  EXPECT_EQ(again["error"], "되돌릴 이전 버전이 없습니다.");
  const Outcome missing = ctl({"rollback", "beta"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_TRUE(contains(missing.err, "설치되어 있지 않습니다.")) << missing.err;

  // ...but an explicit install still takes it, and the next release is offered.
  ASSERT_EQ(ctl({"install", "alpha"}).status, 0);
  EXPECT_EQ(listed(), std::vector<std::string>{"alpha 2.0.0 2.0.0 current"});
  publish("alpha", "3.0.0", STAYS);
  EXPECT_EQ(listed(), std::vector<std::string>{"alpha 2.0.0 3.0.0 outdated"});
}

TEST_F(TavirelctlTest, LaunchWaitsOutTheStartWindowAndLeavesTheProductRunning) {
  publish("alpha", "1.0.0", {{"run_ms", -1}, {"record", true}});
  ASSERT_EQ(ctl({"install", "alpha"}).status, 0);
  const Json launch = ctl_json({"launch", "alpha"});
  EXPECT_EQ(launch["result"], "running");
  ASSERT_TRUE(launch["pid"].is_number());
  const int pid = launch["pid"].get<int>();
  EXPECT_TRUE(process_alive(pid)) << "the product outlives tavirelctl";
  kill_process(pid);
  const std::string starts = read_file(server.data() / "apps/alpha/1.0.0/starts.jsonl");
  EXPECT_EQ(std::count(starts.begin(), starts.end(), '\n'), 1) << "started once";
}

TEST_F(TavirelctlTest, ReportShowsTheStatusFileOfAProductThatRanAndEnded) {
  const std::int64_t now = std::time(nullptr);
  publish("worker", "1.0.0",
          {{"run_ms", 100}, {"exit_code", 0}, {"status", {{"today", {{"done", 5}, {"ok", 4}, {"fail", 1}}}, {"last_run", now}}}});
  publish("idle", "1.0.0", STAYS);
  publish("odd", "1.0.0", STAYS);
  ASSERT_EQ(ctl({"install", "worker", "idle", "odd"}).status, 0);
  // Counters that are no count: beyond the integer range, negative, with a
  // fraction. Each is shown as absent; a whole number written as 7.0 counts.
  write_file(server.data() / "apps/odd/1.0.0/tavirel_status.json",
             R"({"today":{"done":1e30,"ok":7.0,"fail":-3},"last_run":2.5})");

  const Json launch = ctl_json({"launch", "worker"});
  EXPECT_EQ(launch["result"], "exited");
  EXPECT_TRUE(launch["exit_code"].is_null());

  const Json report = ctl_json({"report"});
  ASSERT_EQ(report["products"].size(), 3u);
  EXPECT_EQ(report["products"][0]["today"], Json({{"done", 5}, {"ok", 4}, {"fail", 1}}));
  EXPECT_EQ(report["products"][0]["last_run"], now);
  EXPECT_TRUE(report["products"][1]["status"].is_null());
  EXPECT_EQ(report["products"][2]["today"], Json({{"done", nullptr}, {"ok", 7}, {"fail", nullptr}}));
  EXPECT_TRUE(report["products"][2]["last_run"].is_null());
  const Outcome text = ctl({"report"});
  EXPECT_TRUE(contains(text.out, "worker  worker  오늘 처리 5 · 성공 4 · 실패 1 · 마지막 작업 오늘 ")) << text.out;
  EXPECT_TRUE(contains(text.out, "idle    idle    상태 파일 없음")) << text.out;
  EXPECT_TRUE(contains(text.out, "odd     odd     오늘 처리 - · 성공 7 · 실패 -\n")) << text.out;
}

#ifndef _WIN32
// A FIFO in the status file's place once held the report up for good.
TEST_F(TavirelctlTest, ReportOfAStatusFileThatIsAFifoSaysThereIsNone) {
  publish("idle", "1.0.0", STAYS);
  ASSERT_EQ(ctl({"install", "idle"}).status, 0);
  const fs::path status = server.data() / "apps/idle/1.0.0/tavirel_status.json";
  ASSERT_EQ(::mkfifo(status.c_str(), 0600), 0);
  const fs::path out = server.temp() / "report.out";
  Child report({.argv = {TAVIRELCTL, "report"}, .output_file = out});
  auto ended = std::async(std::launch::async, [&] { return report.wait(); });
  if (ended.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    report.kill_hard();
    ended.wait();
    FAIL() << "report waited on the FIFO";
  }
  EXPECT_EQ(ended.get(), 0);
  EXPECT_TRUE(contains(printed(out), "idle  idle  상태 파일 없음")) << printed(out);
}
#endif

TEST_F(TavirelctlTest, WithKeysPinnedOnlySignedReleasesInstallAndDoctorNamesTheOthers) {
  const platform::SigningKey key = platform::generate_signing_key();
  const std::vector<std::pair<std::string, std::string>> pinned = {
      {"TAVIREL_TEST_RELEASE_KEYS", launcher::base64::encode(key.public_der)}};
  publish("alpha", "1.0.0", STAYS);
  publish("beta", "1.0.0", STAYS);
  server.sign("alpha", "1.0.0", server.temp() / "releases/files/alpha/1.0.0/alpha-1.0.0.zip", key.private_der);

  EXPECT_EQ(ctl({"install", "alpha"}, pinned).status, 0);
  const Outcome refused = ctl({"install", "beta"}, pinned);
  EXPECT_NE(refused.status, 0);
  EXPECT_TRUE(contains(refused.err, "배포 파일에 게시자의 서명이 없어 받지 않았습니다.")) << refused.err;
  EXPECT_EQ(listed(), (std::vector<std::string>{"alpha 1.0.0 1.0.0 current", "beta - 1.0.0 not_installed"}));

  const Outcome doctor = ctl({"doctor"}, pinned);
  EXPECT_EQ(doctor.status, 1);
  EXPECT_TRUE(contains(doctor.out, "[OK]   alpha 1.0.0 서명: 게시자의 서명이 맞습니다")) << doctor.out;
  EXPECT_TRUE(contains(doctor.out, "[문제] beta 1.0.0 서명: 배포 파일에 게시자의 서명이 없어")) << doctor.out;
  // A build that pins nothing installs either, and its doctor has nothing to say of signatures.
  EXPECT_EQ(ctl({"install", "beta"}).status, 0);
  EXPECT_FALSE(contains(ctl({"doctor"}).out, " 서명: ")) << "unpinned doctor";
}

TEST_F(TavirelctlTest, DoctorNamesWhatIsWrongAndListFallsBackToTheCache) {
  server.publish("runtime-ffmpeg", "6.0", {{.name = "ffmpeg", .data = "f"}});
  publish("alpha", "1.0.0", STAYS, {{"requires", {"ffmpeg"}}, {"links", {{"ffmpeg", "bin/ffmpeg"}}}});
  publish("beta", "1.0.0", STAYS);
  ASSERT_EQ(ctl({"install", "alpha", "beta"}).status, 0);

  const Outcome healthy = ctl({"doctor"});
  EXPECT_EQ(healthy.status, 0) << healthy.out;
  EXPECT_TRUE(contains(healthy.out, "모두 정상입니다.")) << healthy.out;
  EXPECT_TRUE(contains(healthy.out, "[OK]   릴리스 서버 " + server.url() + ": 응답함 (제품 2개)")) << healthy.out;

  // A runtime placement gone (the launcher mends it at the next start) and a
  // product folder gone (it needs a reinstall).
  fs::remove_all(server.data() / "apps/alpha/1.0.0/bin/ffmpeg");
  fs::remove_all(server.data() / "apps/beta/1.0.0");
  const Outcome broken = ctl({"doctor"});
  EXPECT_EQ(broken.status, 1);
  EXPECT_TRUE(contains(broken.out, "[주의] alpha 공용 구성요소 ffmpeg: ")) << broken.out;
  EXPECT_TRUE(contains(broken.out, "[문제] beta 설치 폴더: ")) << broken.out;
  EXPECT_TRUE(contains(broken.out, "`tavirelctl install beta`로 다시 설치해 주세요.")) << broken.out;
  EXPECT_TRUE(contains(broken.out, "[OK]   alpha 실행 파일: ")) << broken.out;

  const std::string down = "http://127.0.0.1:" + std::to_string(refused_port());
  const Outcome offline = ctl({"doctor"}, {{"TAVIREL_SERVER", down}});
  EXPECT_EQ(offline.status, 1);
  EXPECT_TRUE(contains(offline.out, "[문제] 릴리스 서버 " + down + ": 릴리스 서버에 연결할 수 없습니다. "
                                    "서버가 연결을 거부했습니다.")) << offline.out;
  EXPECT_TRUE(contains(offline.out, "[OK]   저장된 제품 목록: ")) << offline.out;

  const Outcome list = ctl({"list"}, {{"TAVIREL_SERVER", down}});
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_TRUE(contains(list.err, "서버에 연결할 수 없어 저장된 목록")) << list.err;
  EXPECT_TRUE(contains(list.out, "alpha  alpha  1.0.0  1.0.0  current")) << list.out;
  const Json cached = ctl_json({"list"}, 0, {{"TAVIREL_SERVER", down}});
  EXPECT_EQ(cached["source"], "cache");
  EXPECT_EQ(cached["failure"], "connection");
  EXPECT_TRUE(contains(cached["server_error"].get<std::string>(), "서버가 연결을 거부했습니다"));

  // A server that answers with an error was reached: the note says so.
  LoopbackServer maintenance;
  maintenance.http().Post(".*", [](const httplib::Request&, httplib::Response& res) {
    res.status = 500;
    res.set_content(R"({"detail":"점검"})", "application/json");
  });
  maintenance.start();
  const Outcome answered = ctl({"list"}, {{"TAVIREL_SERVER", maintenance.url()}});
  EXPECT_EQ(answered.status, 0) << answered.err;
  EXPECT_TRUE(contains(answered.err, "서버가 오류로 답해 저장된 목록(")) << answered.err;
  EXPECT_TRUE(contains(answered.err, "을 보여 줍니다: 점검\n")) << answered.err;
  EXPECT_FALSE(contains(answered.err, "연결할 수 없어")) << answered.err;
  const Json answered_json = ctl_json({"list"}, 0, {{"TAVIREL_SERVER", maintenance.url()}});
  EXPECT_EQ(answered_json["failure"], "server");
  EXPECT_EQ(answered_json["server_error"], "점검");

  const Outcome install = ctl({"install", "beta"}, {{"TAVIREL_SERVER", down}});
  EXPECT_EQ(install.status, 1);
  EXPECT_TRUE(contains(install.err, "릴리스 서버에 연결할 수 없습니다.")) << install.err;
}

// JSON nested 30,000 deep (60 KB) ended every reader on a stack overflow: in a
// reply, in the saved list it went on to crash from, and in a status file.
// Each is now refused unread, as any unreadable reply or file is.
TEST_F(TavirelctlTest, DeeplyNestedJsonIsRefusedWhereverItIsRead) {
  const std::string deep = std::string(30'000, '[') + std::string(30'000, ']');
  publish("alpha", "1.0.0", STAYS);
  ASSERT_EQ(ctl({"install", "alpha"}).status, 0);

  // In a reply: the manifest, in a member the launcher does not even read.
  std::string manifest = Json{{"releases", releases}}.dump();
  manifest.insert(1, "\"unread\":" + deep + ",");
  LoopbackServer nesting;
  nesting.http().Post(".*", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(manifest, "application/json");
  });
  nesting.start();
  const Outcome reply = ctl({"list"}, {{"TAVIREL_SERVER", nesting.url()}});
  EXPECT_LT(reply.status, 128) << "killed by a signal";
  EXPECT_TRUE(contains(reply.err, "저장된 목록")) << reply.err;
  EXPECT_TRUE(contains(reply.out, "alpha  alpha  1.0.0")) << reply.out;

  // In the saved list, with the server away.
  write_file(server.data() / "manifest_cache.json", manifest);
  const std::string down = "http://127.0.0.1:" + std::to_string(refused_port());
  for (const char* command : {"list", "doctor"}) {
    const Outcome offline = ctl({command}, {{"TAVIREL_SERVER", down}});
    EXPECT_LT(offline.status, 128) << command << " was killed by a signal";
    EXPECT_EQ(offline.status, 1) << command << ": " << offline.out << offline.err;
  }

  // In the product's status file.
  write_file(server.data() / "apps/alpha/1.0.0/tavirel_status.json", "{\"today\":" + deep + "}");
  const Outcome report = ctl({"report"});
  EXPECT_EQ(report.status, 0) << report.err;
  EXPECT_TRUE(contains(report.out, "alpha  alpha  상태 파일 없음")) << report.out;
}

// A name from the server is text, never terminal commands: a title change, a
// screen clear, a bell, a carriage return over the line and a NUL all show
// escaped in the text output, and exactly as sent in the JSON document.
TEST_F(TavirelctlTest, ControlCharactersFromTheServerReachTheTerminalEscaped) {
  const std::string name = std::string("\x1B]0;pwned\x07\x1B[2J가나\rok") + '\0' + "\xC2\x9B" + "1m";
  publish("alpha", "1.0.0", STAYS, {{"display_name", name}});
  const Outcome text = ctl({"list"});
  EXPECT_EQ(text.status, 0) << text.err;
  for (const char control : {'\x1B', '\x07', '\r', '\0'})
    EXPECT_EQ(text.out.find(control), std::string::npos) << "raw control " << int(control) << " in: " << text.out;
  EXPECT_EQ(text.out.find("\xC2\x9B"), std::string::npos) << text.out;
  EXPECT_TRUE(contains(text.out, "\\x1B]0;pwned\\x07\\x1B[2J가나\\x0Dok\\x00\\x9B1m")) << text.out;
  EXPECT_EQ(ctl_json({"list"})["products"][0]["display_name"], name);
}

TEST_F(TavirelctlTest, EveryCommandPrintsOneJsonDocument) {
  publish("alpha", "1.0.0", {{"run_ms", 50}, {"exit_code", 0}});
  const std::vector<std::pair<std::vector<std::string>, int>> commands = {
      {{"list"}, 0},      {{"install", "alpha"}, 0}, {{"update-all"}, 0}, {{"launch", "alpha"}, 0},
      {{"history", "5"}, 0}, {{"report"}, 0},        {{"doctor"}, 0},     {{"uninstall", "alpha"}, 0},
      {{"launch", "alpha"}, 1}, {{"install", "nosuch"}, 1}};
  for (const auto& [args, status] : commands) {
    const Json document = ctl_json(args, status);
    EXPECT_EQ(document["command"], args.front());
  }
  EXPECT_EQ(ctl_json({"install", "nosuch"}, 1)["results"][0]["error"], "서버 목록에 없는 제품입니다.");
  EXPECT_EQ(ctl_json({"launch", "alpha"}, 1)["error"], "설치되어 있지 않습니다.");
  EXPECT_EQ(ctl_json({"doctor"}, 0)["ok"], true);
}

}  // namespace
}  // namespace tavirel::test

namespace tavirel::test {
namespace {

TEST_F(TavirelctlTest, KeepShowsTheSwitchesAndTheLastRunningSet) {
  Json document = ctl_json({"keep"});
  EXPECT_EQ(document["start_at_sign_in"], false);
  EXPECT_EQ(document["restore_previous"], false);
  EXPECT_EQ(document["keep_running"], Json::array());
  launcher::run_settings::set_keeps_running("quill", true);
  launcher::run_settings::set_restores_previous(true);
  launcher::json_file::write_text(launcher::run_settings::running_file(), R"({"products": ["quill", "loom"]})");
  document = ctl_json({"keep"});
  EXPECT_EQ(document["restore_previous"], true);
  EXPECT_EQ(document["keep_running"], Json::array({"quill"}));
  EXPECT_EQ(document["last_running"], Json::array({"quill", "loom"}));
}

}  // namespace
}  // namespace tavirel::test
