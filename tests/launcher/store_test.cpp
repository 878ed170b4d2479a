/*
 * Exercises the JSON record of installed apps that set_installed and remove change and get and
 * installed_apps read. Each StoreTest points TAVIREL_HOME into its own temporary folder, so it
 * starts with no record. Missing, damaged and hand-edited records must read as empty or as
 * defaults, while failed writes throw. The last tests put threads, child processes and a killed
 * writer on one record, where no finished change may be lost and the file must still parse.
 */
#include "launcher/store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "launcher/json_file.h"
#include "launcher/paths.h"
#include "platform/platform.h"
#include "support/child_process.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/test_programs.h"

namespace tavirel::launcher::store {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

class StoreTest : public ::testing::Test {
 protected:
  // Order matters here: members are built top down, so the folder exists before TAVIREL_HOME names
  // it, and record asks for installed_file() with the variable already set.
  test::TempDir temp;
  test::ScopedEnv home{"TAVIREL_HOME", platform::path_to_utf8(temp / "data")};
  fs::path record = paths::installed_file();
};

TEST_F(StoreTest, MissingRecordIsEmptyAndRemoveWritesNothing) {
  EXPECT_EQ(get("quill"), std::nullopt);
  EXPECT_TRUE(installed_apps().empty());
  remove("quill");
  EXPECT_FALSE(fs::exists(record));
}

TEST_F(StoreTest, MalformedRecordsReadAsEmptyAndAreReplacedByTheNextWrite) {
  std::string junk(10 * 1024 * 1024, '\0');
  // 131 and 251 share no factor, so the bytes cycle through 0 to 250, the same on every run: 0,
  // 131, 11 and so on.
  for (std::size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<char>((i * 131) % 251);
  const std::string cases[] = {"{", "[1, 2]", "42", "\"text\"", "{\"quill\": \"\xff\xfe\"}", junk, ""};
  for (const std::string& content : cases) {
    write_file(record, content);
    EXPECT_EQ(get("quill"), std::nullopt) << content.substr(0, 20);
    EXPECT_TRUE(installed_apps().empty());
  }
  // The loop ends on an empty file, so a damaged one is put back before the write. Reading it
  // through json_file shows what is on disk: one entry and nothing carried over.
  write_file(record, "{");
  set_installed("quill", {.version = "1.0.0"});
  auto parsed = json_file::read(record);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->size(), 1u);
  EXPECT_EQ(get("quill")->version, "1.0.0");
}

TEST_F(StoreTest, WritesEveryFieldInOrderAsReadableUtf8) {
  set_installed("quill", {.version = "1.2.0",
                          .entry = "bin\\quill.exe",
                          .display_name = "퀼 포스터",
                          .requires_ = {"playwright", "chrome"},
                          .runtime_links = {{"playwright", "runtime\\playwright"}},
                          .sha256 = "ab12"});
  const std::string text = read_file(record);
  EXPECT_NE(text.find("퀼 포스터"), std::string::npos) << "non-ASCII kept as UTF-8, not escaped";
  const std::string eol(platform::text_line_end());
  EXPECT_NE(text.find("{" + eol + "  \"quill\": {" + eol + "    \"version\": \"1.2.0\","), std::string::npos)
      << text;
  // kind and installed_at were not passed in but must be written too. Each name has to be found
  // further along than the one before, and the first passes because the opening brace takes offset
  // 0.
  std::size_t last = 0;
  for (const char* field : {"\"version\"", "\"entry\"", "\"display_name\"", "\"kind\"", "\"requires\"",
                            "\"runtime_links\"", "\"sha256\"", "\"installed_at\""}) {
    const std::size_t at = text.find(field);
    ASSERT_NE(at, std::string::npos) << field;
    EXPECT_GT(at, last) << field << " out of order";
    last = at;
  }
  const auto entry = get("quill");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->entry, "bin\\quill.exe");
  EXPECT_EQ(entry->kind, "app");
  EXPECT_EQ(entry->requires_, (std::vector<std::string>{"playwright", "chrome"}));
  EXPECT_EQ(entry->runtime_links, (RuntimeLinks{{"playwright", "runtime\\playwright"}}));
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  EXPECT_NEAR(static_cast<double>(entry->installed_at), static_cast<double>(now), 5.0);
}

TEST_F(StoreTest, SecondSetReplacesTheWholeEntry) {
  set_installed("quill", {.version = "1.0.0", .entry = "a.exe", .display_name = "퀼", .requires_ = {"ffmpeg"}});
  set_installed("quill", {.version = "1.1.0"});
  const auto entry = get("quill");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->version, "1.1.0");
  EXPECT_EQ(entry->entry, "");
  EXPECT_EQ(entry->display_name, "");
  EXPECT_TRUE(entry->requires_.empty());
}

TEST_F(StoreTest, RuntimesAreNotProductsAndOrderIsKept) {
  set_installed("zeta", {.version = "1"});
  set_installed("runtime:ffmpeg", {.version = "6", .display_name = "공용 ffmpeg", .kind = "runtime"});
  set_installed("alpha", {.version = "2"});
  const auto apps = installed_apps();
  ASSERT_EQ(apps.size(), 2u);
  EXPECT_EQ(apps[0].first, "zeta");
  EXPECT_EQ(apps[1].first, "alpha");
  EXPECT_EQ(get("runtime:ffmpeg")->kind, "runtime");
  remove("zeta");
  EXPECT_EQ(get("zeta"), std::nullopt);
  EXPECT_TRUE(get("alpha"));
}

TEST_F(StoreTest, HandEditedEntriesWithWrongTypesReadAsDefaults) {
  // Damage is contained at the smallest level: a wrong type costs one field or one link, so b
  // survives beside a, and an entry that is not an object counts as not installed.
  write_file(record, R"({"quill": {"version": 3, "requires": "chrome", "runtime_links": {"a": 1, "b": "x"}},
                        "bad": 7})");
  const auto entry = get("quill");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->version, "");
  EXPECT_TRUE(entry->requires_.empty());
  EXPECT_EQ(entry->runtime_links, (RuntimeLinks{{"b", "x"}}));
  EXPECT_EQ(get("bad"), std::nullopt);
  EXPECT_EQ(installed_apps().size(), 1u);
}

TEST_F(StoreTest, WriteFailuresAreRaisedAndLeaveNoTemporaryFiles) {
  // A folder standing where the record must go: the rename over it fails.
  fs::create_directories(record / "occupied");
  EXPECT_THROW(set_installed("other", {.version = "1"}), fs::filesystem_error);
  remove("other");  // nothing readable, nothing to remove: no write, no error
  // Directory order is unspecified, so the names are sorted before comparing. The lock file is
  // expected to stay; a leftover temporary file would make a third name.
  std::vector<fs::path> left;
  for (const auto& item : fs::directory_iterator(record.parent_path())) left.push_back(item.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<fs::path>{"installed.json", "installed.json.lock"}));
}

TEST(StoreUnwritableRoot, RootThatIsAFileRaises) {
  test::TempDir temp;
  write_file(temp / "file", "x");
  // A regular file stands where a parent folder is needed, so data cannot be created under it.
  // Writing throws, reading only finds nothing.
  test::ScopedEnv home("TAVIREL_HOME", platform::path_to_utf8(temp / "file" / "data"));
  EXPECT_THROW(set_installed("quill", {.version = "1"}), fs::filesystem_error);
  EXPECT_EQ(get("quill"), std::nullopt);
}

TEST_F(StoreTest, ConcurrentChangesAllSurvive) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([t] {
      // The 800 keys are distinct, p0_0 to p7_99, so two writers starting from the same old record
      // would lose an entry and bring the count below 800.
      for (int i = 0; i < 100; ++i)
        set_installed("p" + std::to_string(t) + "_" + std::to_string(i), {.version = std::to_string(i)});
    });
  // A reader alongside the writers must always see a whole record.
  std::thread reader([] {
    // The results are dropped; an exception from a read would leave the thread and end the whole
    // test program.
    for (int i = 0; i < 200; ++i) (void)installed_apps();
  });
  for (auto& thread : threads) thread.join();
  reader.join();
  EXPECT_EQ(installed_apps().size(), 800u);
}

// The launcher and tavirelctl (or two launchers) change one record side by side:
// every process's entries must survive the others' rewrites.
TEST_F(StoreTest, ChangesFromSeveralProcessesAtOnceAllSurvive) {
  constexpr int PROCESSES = 6;
  constexpr int EACH = 30;
  const fs::path go = temp / "go";
  std::vector<std::unique_ptr<test::Child>> children;
  for (int p = 0; p < PROCESSES; ++p)
    children.push_back(std::make_unique<test::Child>(test::ChildOptions{
        .argv = {CORE_CHILD, "add-entries", go.string(), "proc" + std::to_string(p) + "_", std::to_string(EACH)}}));
  // Written only after all children are started, so those that wait for it begin close together
  // and their rewrites can overlap.
  write_file(go, "");
  for (auto& child : children) EXPECT_EQ(child->wait(), 0);
  const auto apps = installed_apps();
  EXPECT_EQ(apps.size(), static_cast<std::size_t>(PROCESSES * EACH));
  for (int p = 0; p < PROCESSES; ++p)
    for (int i = 0; i < EACH; ++i) {
      const std::string key = "proc" + std::to_string(p) + "_" + std::to_string(i);
      EXPECT_TRUE(get(key)) << key << " lost";
    }
}

TEST_F(StoreTest, ProcessKilledMidRewriteLeavesARecordThatParses) {
  for (int round = 0; round < 5; ++round) {
    const fs::path output = temp / "child.out";
    test::Child child({.argv = {CORE_CHILD, "rewrite-record"}, .output_file = output});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (read_file(output).find("writing") == std::string::npos && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // The delay grows from 10 to 38 ms over the five rounds, so the kill can fall at different
    // points of a rewrite.
    std::this_thread::sleep_for(std::chrono::milliseconds(10 + 7 * round));
    child.kill_hard();
    // This status shows that the child was still running when killed, not already finished.
    EXPECT_EQ(child.wait(), test::KILLED_HARD);
    // Read through json_file, since get and installed_apps would show a torn record as merely
    // empty.
    const auto parsed = json_file::read(record);
    ASSERT_TRUE(parsed) << "round " << round << ": " << read_file(record).substr(0, 200);
    EXPECT_TRUE(parsed->is_object());
  }
}

}  // namespace
}  // namespace tavirel::launcher::store
