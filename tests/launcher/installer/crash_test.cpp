// Installs, removals and runtime fetches killed (SIGKILL) at each step boundary
// in a child process: what the record names must be complete, the next install
// must succeed, and nothing a killed step left may outlive that install.
#ifndef _WIN32
#include "launcher/installer/install.h"
#include "launcher/installer/runtimes.h"
#include "launcher/installer/work_locks.h"

#include <gtest/gtest.h>

#include <map>

#include "launcher/paths.h"
#include "launcher/store.h"
#include "support/child_process.h"
#include "support/release_fixture.h"
#include "support/test_programs.h"

namespace tavirel::launcher::installer {
namespace {

namespace fs = std::filesystem;
using test::ZipMember;

constexpr int KILLED = 128 + 9;

// Wrapped in a folder, with several members so that extraction has a middle.
// A rebuild of a version differs in its program only.
std::vector<ZipMember> program(const std::string& version, const std::string& build = "") {
  std::vector<ZipMember> members = {
      {.name = "sample/Sample.exe", .data = "program " + version + build, .unix_mode = 0755}};
  for (int i = 0; i < 6; ++i)
    members.push_back({.name = "sample/data/" + std::to_string(i) + ".txt", .data = version + " part " + std::to_string(i)});
  return members;
}

std::vector<ZipMember> runtime(const std::string& version) {
  return {{.name = "driver/node.exe", .data = "node " + version},
          {.name = "driver/lib.js", .data = "lib " + version},
          {.name = "package.json", .data = "{\"version\":\"" + version + "\"}"}};
}

// Every file below `folder` but the runtime placed in it; none when it is missing.
std::map<std::string, std::string> tree(const fs::path& folder) {
  std::map<std::string, std::string> files = test::files_below(folder);
  std::erase_if(files, [](const auto& file) { return file.first.starts_with("runtime/"); });
  return files;
}

std::map<std::string, std::string> expected_tree(const std::vector<ZipMember>& members, const std::string& strip) {
  std::map<std::string, std::string> files;
  for (const ZipMember& member : members) files[member.name.substr(strip.size())] = member.data;
  return files;
}

// The record the release API makes of the manifest's release of `version`.
api::Release release(const std::string& version, const Json& meta = nullptr) {
  Json record = {{"product", "sample"}, {"version", version}};
  if (!meta.is_null()) record["meta"] = meta;
  return api::release_of(record).value();
}

const Json WITH_RUNTIME = {{"requires", {"playwright"}}, {"links", {{"playwright", "runtime/pw"}}}};

class CrashTest : public ::testing::Test {
 protected:
  test::ReleaseFixture server{RELEASE_SERVER};

  // Runs `argv` (core_child's arguments) killed at `halt`; expects the kill.
  void killed_at(const std::string& halt, std::vector<std::string> argv) {
    const fs::path output = server.temp() / "child.out";
    const fs::path go = server.temp() / "go";
    test::write_file(go, "");
    argv.insert(argv.begin(), CORE_CHILD);
    if (argv[1] == "install") argv.insert(argv.begin() + 2, go.string());
    const int status = test::run_child({.argv = argv, .env = {{"TAVIREL_TEST_HALT_AT", halt}}, .output_file = output});
    ASSERT_EQ(status, KILLED) << "not killed at " << halt << ": " << test::read_file(output);
  }

  // The product's record names complete folders only: its version's and the
  // kept one's hold exactly what their archives did.
  void expect_record_names_complete_folders() {
    const auto entry = store::get("sample");
    if (!entry) return;
    EXPECT_EQ(tree(paths::version_dir("sample", entry->version)), expected_tree(program(entry->version), "sample/"))
        << "recorded version " << entry->version;
    if (!entry->previous) return;
    EXPECT_EQ(tree(paths::version_dir("sample", entry->previous->version)),
              expected_tree(program(entry->previous->version), "sample/"))
        << "kept version " << entry->previous->version;
  }
  void expect_runtime_record_names_complete_folder() {
    const auto entry = store::get("runtime:playwright");
    if (!entry) return;
    EXPECT_EQ(tree(paths::runtime_dir() / "playwright"), expected_tree(runtime(entry->version), ""))
        << "recorded runtime " << entry->version;
  }

  // Nothing of killed work left: the product's folder holds `versions` only, the
  // downloads folder is empty, the runtime folder holds the shared copies and
  // their lock files only (no staging, nothing set aside).
  void expect_nothing_stale(const std::vector<std::string>& versions) {
    EXPECT_EQ(test::names_in(paths::app_dir("sample")), versions);
    EXPECT_EQ(test::names_in(paths::downloads_dir()), std::vector<std::string>{});
    for (const std::string& name : test::names_in(paths::runtime_dir()))
      EXPECT_TRUE(name == "playwright" || name == "playwright.lock") << name;
  }
};

// 1.0.0 and 2.0.0 installed (2.0.0 keeps 1.0.0); the update to 3.0.0, which
// removes 1.0.0 and keeps 2.0.0, is killed at each step and then run again.
TEST_F(CrashTest, UpdateKilledAtEachStep) {
  for (const char* version : {"1.0.0", "2.0.0", "3.0.0"}) server.publish("sample", version, program(version));
  const std::vector<std::string> halts = {"download_renamed", "member_extracted:4", "staging_renamed",
                                          "record_written", "removing_old_version"};
  for (const std::string& halt : halts) {
    SCOPED_TRACE(halt);
    fs::remove_all(paths::root());
    ASSERT_TRUE(install("sample", release("1.0.0")));
    ASSERT_TRUE(install("sample", release("2.0.0")));
    killed_at(halt, {"install", "sample", "3.0.0"});
    expect_record_names_complete_folders();

    const auto entry = install("sample", release("3.0.0"));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->version, "3.0.0");
    ASSERT_TRUE(entry->previous);
    EXPECT_EQ(entry->previous->version, "2.0.0");
    expect_record_names_complete_folders();
    expect_nothing_stale({"2.0.0", "3.0.0"});
  }
}

// The recorded version reinstalled from a rebuilt archive: its own folder is
// replaced, killed once the old copy is out of the way.
TEST_F(CrashTest, ReinstallOfTheRecordedVersionKilledWhileItsFolderIsReplaced) {
  server.publish("sample", "1.0.0", program("1.0.0"));
  server.publish("sample", "2.0.0", program("2.0.0"));
  ASSERT_TRUE(install("sample", release("1.0.0")));
  ASSERT_TRUE(install("sample", release("2.0.0")));
  server.publish("sample", "2.0.0", program("2.0.0", " rebuilt"));
  killed_at("target_vacated", {"install", "sample", "2.0.0"});
  // What the launcher does as it starts (and any install first).
  sweep_folders();
  expect_record_names_complete_folders();

  ASSERT_TRUE(install("sample", release("2.0.0")));
  EXPECT_EQ(test::read_file(paths::version_dir("sample", "2.0.0") / "Sample.exe"), "program 2.0.0 rebuilt");
  expect_nothing_stale({"1.0.0", "2.0.0"});
}

// Killed right after its archive was renamed in, an install leaves the archive
// and the lock file of its finished download. Once older than any running work,
// both go with the next install, also of another release.
TEST_F(CrashTest, WhatAKilledDownloadLeftGoesOnceItIsOld) {
  server.publish("sample", "1.0.0", program("1.0.0"));
  server.publish("sample", "2.0.0", program("2.0.0"));
  killed_at("download_renamed", {"install", "sample", "1.0.0"});
  ASSERT_EQ(test::names_in(paths::downloads_dir()).size(), 2u) << "the archive and its download's lock file";
  for (const auto& item : fs::directory_iterator(paths::downloads_dir()))
    test::set_modified_time(item.path(), fs::file_time_type::clock::now() - std::chrono::hours(24));

  ASSERT_TRUE(install("sample", release("2.0.0")));
  expect_nothing_stale({"2.0.0"});
}

TEST_F(CrashTest, UninstallKilledMidway) {
  server.publish("sample", "1.0.0", program("1.0.0"));
  server.publish("sample", "2.0.0", program("2.0.0"));
  ASSERT_TRUE(install("sample", release("1.0.0")));
  ASSERT_TRUE(install("sample", release("2.0.0")));
  killed_at("uninstall_midway", {"uninstall", "sample"});
  expect_record_names_complete_folders();

  ASSERT_TRUE(install("sample", release("1.0.0")));
  EXPECT_FALSE(store::get("sample")->previous) << "a fresh install keeps nothing";
  expect_nothing_stale({"1.0.0"});
}

// The product 2.0.0 runs on runtime 1.0; the update to product 3.0.0 needs
// runtime 2.0, whose fetch is killed at each step (the product's own archive
// passes each point first).
TEST_F(CrashTest, RuntimeFetchKilledAtEachStep) {
  for (const char* version : {"2.0.0", "3.0.0"}) server.publish("sample", version, program(version));
  server.publish("runtime-playwright", "1.0", runtime("1.0"), "runtime-playwright.zip");
  const std::vector<std::string> halts = {"download_renamed:2", "member_extracted:9", "staging_renamed:2"};
  fs::path newer;
  for (const std::string& halt : halts) {
    SCOPED_TRACE(halt);
    fs::remove_all(paths::root());
    if (!newer.empty()) fs::remove_all(newer.parent_path());
    ASSERT_TRUE(install("sample", release("2.0.0", WITH_RUNTIME)));
    newer = server.publish("runtime-playwright", "2.0", runtime("2.0"), "runtime-playwright.zip");
    killed_at(halt, {"install", "sample", "3.0.0", WITH_RUNTIME.dump()});
    expect_runtime_record_names_complete_folder();
    expect_record_names_complete_folders();
    EXPECT_EQ(test::read_file(paths::version_dir("sample", "2.0.0") / "runtime" / "pw" / "driver" / "node.exe"),
              "node 1.0")
        << "the running version's placement is its own copy";
    // As at the next start of the installed version: a placement that does not
    // match the record is made again from a complete shared copy.
    repair_runtime_layout("sample");
    const fs::path placement = paths::version_dir("sample", "2.0.0") / "runtime" / "pw";
    const std::string recorded = store::get("runtime:playwright")->version;
    EXPECT_EQ(test::read_file(placement / "driver" / "node.exe"), "node " + recorded);
    EXPECT_EQ(test::read_file(placement / ".tavirel-runtime.json"),
              R"({"name":"playwright","version":")" + recorded + R"("})");

    ASSERT_TRUE(install("sample", release("3.0.0", WITH_RUNTIME)));
    EXPECT_EQ(store::get("runtime:playwright")->version, "2.0");
    expect_runtime_record_names_complete_folder();
    EXPECT_EQ(test::read_file(paths::version_dir("sample", "3.0.0") / "runtime" / "pw" / "driver" / "node.exe"),
              "node 2.0");
    expect_nothing_stale({"2.0.0", "3.0.0"});
  }
}

}  // namespace
}  // namespace tavirel::launcher::installer
#endif
