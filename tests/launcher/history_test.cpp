/*
 * Tests the run history, a JSON array in run_history.json to which add() appends and from which
 * recent(), last_run() and the counts for today are answered. Some tests go through add(); others
 * write the file directly, to choose timestamps or to plant malformed content. Additions from
 * several threads and from several processes have to survive side by side. A file that cannot be
 * read or written must never disturb the caller.
 */
#include "launcher/history.h"

#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <memory>
#include <thread>

#include "launcher/history_internal.h"
#include "launcher/json_file.h"
#include "launcher/paths.h"
#include "platform/platform.h"
#include "support/child_process.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/test_programs.h"

namespace tavirel::launcher::history {
namespace {

namespace fs = std::filesystem;
using test::write_file;

// Every test has its own data root, so the history starts out without a file.
class HistoryTest : public ::testing::Test {
 protected:
  test::TempDir temp;
  test::ScopedEnv home{"TAVIREL_HOME", platform::path_to_utf8(temp / "data")};
  fs::path file = temp / "data" / "run_history.json";

  // Writes records as given (product, event, ts), oldest first.
  void seed(std::initializer_list<std::tuple<const char*, const char*, std::int64_t>> records) {
    // Bypasses add(), which takes no timestamp, so records can be placed on either side of
    // midnight.
    json_file::Json array = json_file::Json::array();
    for (const auto& [product, event, ts] : records)
      array.push_back({{"product", product}, {"event", event}, {"ts", ts}, {"detail", ""}});
    write_file(file, array.dump());
  }
};

TEST_F(HistoryTest, KeepsTheNewestThreeHundred) {
  // One more than KEEP, so exactly one record, the oldest, has to make way.
  for (int i = 0; i < 301; ++i) add("p" + std::to_string(i), "start");
  const auto newest = recent(1000);
  ASSERT_EQ(newest.size(), KEEP);
  EXPECT_EQ(newest.front().product, "p300");
  EXPECT_EQ(newest.back().product, "p1") << "only the first record is gone";
  const std::string text = test::read_file(file);
  EXPECT_EQ(text.find('\n'), std::string::npos) << "written on one line";
}

TEST_F(HistoryTest, AddWritesFieldsInOrderAsUtf8) {
  add("quill", "error", "시작 직후 종료 (코드 3)");
  const std::string text = test::read_file(file);
  // The timestamp is not known in advance, so the text is compared up to it here and from the
  // detail on below.
  EXPECT_EQ(text.rfind(R"([{"product":"quill","event":"error","ts":)", 0), 0u) << text;
  // The raw string needs a delimiter of its own, because the text contains a closing parenthesis
  // followed by a quote, which would end a plain one.
  EXPECT_NE(text.find(R"x("detail":"시작 직후 종료 (코드 3)"}])x"), std::string::npos) << text;
}

TEST_F(HistoryTest, CountsSearchesAndRecentOrder) {
  const std::int64_t midnight = _midnight();
  seed({{"quill", "start", midnight - 10},
        {"quill", "start", midnight},
        {"reel", "error", midnight + 5},
        {"quill", "error", midnight + 6},
        {"reel", "start", midnight + 7},
        {"reel", "done", midnight + 8}});
  // The starts at midnight and midnight + 7 count; the one at midnight - 10 is yesterday's. Of the
  // other four records "done" counts as neither run nor error, which leaves the two errors.
  EXPECT_EQ(today_runs(), 2);
  EXPECT_EQ(today_errors(), 2);
  // The later "quill" record at midnight + 6 is an error and does not move its last run.
  EXPECT_EQ(last_run("quill"), midnight);
  EXPECT_EQ(last_run("reel"), midnight + 7);
  EXPECT_EQ(last_run("nobody"), std::nullopt);
  const auto two = recent(2);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].event, "done");
  EXPECT_EQ(two[1].ts, midnight + 7);
  EXPECT_EQ(recent(100).size(), 6u);
  EXPECT_EQ(recent().size(), 6u);
}

TEST_F(HistoryTest, LastRunIgnoresErrorRecords) {
  seed({{"quill", "error", 100}});
  EXPECT_EQ(last_run("quill"), std::nullopt);
  EXPECT_EQ(fmt_when(last_run("quill")), "실행한 적 없음");
}

TEST_F(HistoryTest, MalformedFilesAndRecordsAreSkipped) {
  // Valid JSON, but an object where an array is expected: it reads as an empty history.
  write_file(file, R"({"product": "quill"})");
  EXPECT_TRUE(recent().empty());
  add("quill", "start");
  EXPECT_EQ(recent().size(), 1u) << "an object is replaced by an array of one record";

  // Within today, so that only the shape of a record decides whether it is counted.
  const std::int64_t now = _midnight() + 1;
  // In turn: no timestamp, a timestamp given as a string, no product, three values that are not
  // objects, and one complete record. Only the last counts, and the bad ones before it must not
  // stop the reading.
  write_file(file, R"([{"product":"a","event":"start"},
                       {"product":"b","event":"start","ts":"12"},
                       {"event":"start","ts":)" + std::to_string(now) + R"(},
                       7, null, "x",
                       {"product":"c","event":"start","ts":)" + std::to_string(now) + R"(}])");
  EXPECT_EQ(today_runs(), 1);
  EXPECT_EQ(last_run("b"), std::nullopt);
  EXPECT_EQ(last_run("c"), now);
  ASSERT_EQ(recent().size(), 1u);
  EXPECT_EQ(recent()[0].detail, "");
  EXPECT_FALSE(recent()[0].has_detail) << "a record without a detail says so";

  // The detail may be missing or mistyped without costing the record its place; has_detail tells
  // an empty detail from none at all.
  write_file(file, R"([{"product":"a","event":"error","ts":1,"detail":""},
                       {"product":"b","event":"error","ts":2,"detail":3},
                       {"product":"c","event":"error","ts":3,"detail":"코드 1"}])");
  // recent() turns the file order around, so index 2 is "a" and index 0 is "c".
  ASSERT_EQ(recent().size(), 3u);
  EXPECT_TRUE(recent()[2].has_detail) << "an empty detail is still a detail";
  EXPECT_FALSE(recent()[1].has_detail) << "a mistyped one is none";
  EXPECT_EQ(recent()[0].detail, "코드 1");
  add("d", "start");
  EXPECT_TRUE(recent(1)[0].has_detail) << "the launcher's own records always carry one";

  // An empty file, a truncated array, bytes that are not UTF-8, and valid JSON of the wrong type.
  for (const char* junk : {"", "[", "\xff\xfe", "42"}) {
    write_file(file, junk);
    EXPECT_EQ(today_runs(), 0);
    EXPECT_TRUE(recent().empty());
  }
}

TEST_F(HistoryTest, FormatsRunTimes) {
  const std::int64_t midnight = _midnight();
  // Noon on 2 March 2020, local time: tm_mon counts from 0, and tm_isdst = -1 leaves daylight
  // saving to mktime. A fixed date in a past year can be neither today nor yesterday.
  std::tm march{};
  march.tm_year = 2020 - 1900;
  march.tm_mon = 2;
  march.tm_mday = 2;
  march.tm_hour = 12;
  march.tm_isdst = -1;
  const std::int64_t second_of_march = std::mktime(&march);
  EXPECT_EQ(fmt_when(std::nullopt), "실행한 적 없음");
  // Zero is read as "never run", not as a date in 1970.
  EXPECT_EQ(fmt_when(0), "실행한 적 없음");
  EXPECT_EQ(fmt_when(midnight), "오늘 00:00");
  EXPECT_EQ(fmt_when(midnight + 14 * 3600 + 30 * 60), "오늘 14:30");
  // The last second before midnight and, in the next line, 86400 s before it mark the two ends of
  // yesterday.
  EXPECT_EQ(fmt_when(midnight - 1), "어제 23:59");
  EXPECT_EQ(fmt_when(midnight - 86400), "어제 00:00");
  EXPECT_EQ(fmt_when(second_of_march), "3월 2일");
  // Milliseconds for seconds, or a negative time: no calendar date to show.
  EXPECT_EQ(fmt_when(midnight * 1000), "알 수 없음");
  EXPECT_EQ(fmt_when(-86400), "알 수 없음");
}

// 8 threads with 30 additions each make 240 records. That stays below KEEP, so nothing is trimmed
// and any shortfall is a lost update.
TEST_F(HistoryTest, ConcurrentAdditionsAllSurvive) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 30; ++i) add("p" + std::to_string(t), "start");
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(recent(1000).size(), 240u);
  EXPECT_EQ(today_runs(), 240);
}

// Threads share a lock inside one process; here each writer is a process of its own, so the read,
// append and write cycle has to be guarded between processes. 5 * 40 = 200 records stay below
// KEEP.
TEST_F(HistoryTest, AdditionsFromSeveralProcessesAtOnceAllSurvive) {
  constexpr int PROCESSES = 5;
  constexpr int EACH = 40;
  const fs::path go = temp / "go";
  std::vector<std::unique_ptr<test::Child>> children;
  for (int p = 0; p < PROCESSES; ++p)
    children.push_back(std::make_unique<test::Child>(test::ChildOptions{
        .argv = {CORE_CHILD, "add-history", go.string(), "p" + std::to_string(p), std::to_string(EACH)}}));
  // Created only after all children have been spawned, so that its appearance can serve as their
  // common start.
  write_file(go, "");
  // All writers must have ended before the file is counted.
  for (auto& child : children) EXPECT_EQ(child->wait(), 0);
  std::map<std::string, int> per_product;
  for (const RunRecord& record : recent(1000)) ++per_product[record.product];
  for (int p = 0; p < PROCESSES; ++p) EXPECT_EQ(per_product["p" + std::to_string(p)], EACH) << "p" << p;
}

TEST(HistoryUnwritable, WriteFailuresDropTheRecordSilently) {
  test::TempDir temp;
  write_file(temp / "file", "x");
  // The data root lies below a regular file, so neither the folder nor the history file can be
  // created.
  test::ScopedEnv home("TAVIREL_HOME", platform::path_to_utf8(temp / "file" / "data"));
  EXPECT_NO_THROW(add("quill", "start"));
  EXPECT_TRUE(recent().empty());
}

}  // namespace
}  // namespace tavirel::launcher::history
