// The run history page in the launcher's real window: the newest 60 rows,
// newest first, today's totals, how each kind of row reads, the empty page,
// and the scroll position across redraws.
#include "launcher/ui/pages/runs_view.h"

#include <gtest/gtest.h>

#include <ctime>

#include "launcher/history.h"
#include "ui/pages_fixture.h"

namespace tavirel::launcher::ui {
namespace {

using Json = nlohmann::ordered_json;
namespace probe = tk::probe;

// Pages are reached through the real window; the history file has to be written before the page is
// shown, as the page reads its rows from there.
class RunsTest : public test::PagesTest {
 protected:
  RunsView& runs() { return show<RunsView>("runs"); }
  // Writes the history file as given, oldest first.
  void write_history(const Json& rows) { test::write_file(paths::root() / "run_history.json", rows.dump()); }
};

// Needs no window. A detail that is present wins over the standard text; without one the event
// decides, "error" giving "실행 실패" and the others "실행함". The failed flag follows the event, never
// the text.
TEST(RunDetailTest, EmptyAndMissingDetailsReadDifferently) {
  const struct {
    // The fifth value tells whether a detail was recorded at all. Rows that omit it count as
    // recorded, so an empty detail there reads without "기록된 내용 없음".
    history::RunRecord record;
    const char* text;
    bool failed;
  } cases[] = {
      {{"a", "error", 1, "시작 직후 종료 (코드 3)"}, "시작 직후 종료 (코드 3)", true},
      {{"a", "error", 1, ""}, "실행 실패", true},
      {{"a", "error", 1, "", false}, "실행 실패 · 기록된 내용 없음", true},
      {{"a", "start", 1, ""}, "실행함", false},
      {{"a", "start", 1, "", false}, "실행함 · 기록된 내용 없음", false},
      {{"a", "done", 1, ""}, "실행함", false},
      {{"a", "start", 1, "재시작"}, "재시작", false},
  };
  for (const auto& c : cases) {
    const RunDetail detail = run_detail(c.record);
    EXPECT_EQ(detail.text, c.text) << c.record.event << " '" << c.record.detail << "'";
    EXPECT_EQ(detail.failed, c.failed) << c.text;
  }
}

TEST_F(RunsTest, TheNewest60RowsNewestFirstWithTodaysTotals) {
  const auto now = static_cast<std::int64_t>(std::time(nullptr));
  Json rows = Json::array();
  // Rows 5, 15, 25, 35, 45 and 55 are errors, the rest starts. Row 0 alone is named "oldest", so
  // its absence from the page shows that the old end was cut.
  for (int i = 0; i < 61; ++i)  // oldest first: row 60 is the newest
    rows.push_back({{"product", i == 0 ? "oldest" : "quill"}, {"event", i % 10 == 5 ? "error" : "start"},
                    {"ts", now - 61 + i}, {"detail", ""}});
  // This row and the next share one timestamp, so their order on the page comes from their order
  // in the file: the later one counts as newer.
  rows.push_back({{"product", "loom"}, {"event", "error"}, {"ts", now}, {"detail", "시작 직후 종료 (코드 3)"}});
  rows.push_back({{"product", "beacon"}, {"event", "start"}, {"ts", now}});  // no detail at all
  write_history(rows);
  start({{"releases", {release("quill", "1.0"), release("loom", "1.0"), release("beacon", "1.0")}}});

  RunsView& page = runs();
  // Stops the test here if rows are missing, since the checks below index into the lines.
  ASSERT_EQ(page.lines().size(), RunsView::RUNS_SHOWN);
  // The rows reach back 61 seconds, so just after midnight some belong to yesterday. The expected
  // totals therefore come from the history module instead of being fixed numbers.
  EXPECT_EQ(page.summary()->text(), "오늘 " + std::to_string(history::today_runs()) + "번 실행 · 오류 " +
                                        std::to_string(history::today_errors()) + "건");
  for (const auto& line : page.lines()) EXPECT_NE(line.name->text(), "oldest");

  const auto& newest = page.lines()[0];
  EXPECT_EQ(newest.name->text(), "Beacon Scout");
  EXPECT_EQ(newest.detail->text(), "실행함 · 기록된 내용 없음");
  EXPECT_EQ(shown_text(*newest.dot), "●");
  EXPECT_EQ(probe::text_color(*newest.dot), hex(GREEN));
  EXPECT_EQ(newest.when->text(), history::fmt_when(now));

  const auto& failed = page.lines()[1];
  EXPECT_EQ(failed.name->text(), "Brisko Loom");
  EXPECT_EQ(failed.detail->text(), "시작 직후 종료 (코드 3)");
  EXPECT_EQ(probe::text_color(*failed.detail), hex(RED));
  EXPECT_EQ(probe::text_color(*failed.dot), hex(RED));

  const auto& started = page.lines()[2];  // a start with an empty detail
  EXPECT_EQ(started.detail->text(), "실행함");
  EXPECT_EQ(probe::text_color(*started.detail), hex(MUTED));
  EXPECT_EQ(probe::text_color(*started.dot), hex(GREEN));
  const auto& error = page.lines()[7];  // row 55: an error with an empty detail
  EXPECT_EQ(error.detail->text(), "실행 실패");
  EXPECT_EQ(probe::text_color(*error.detail), hex(RED));

  // The time stands at the right end of the card.
  const probe::ScreenRect when = probe::screen_rect(*newest.when);
  const probe::ScreenRect view = probe::screen_rect(page.page());
  EXPECT_GT(when.x, view.x + view.width / 2);
}

// No history file is written. The page must then show its note in place of lines, and a summary
// with zeros instead of none.
TEST_F(RunsTest, AnEmptyHistorySaysSo) {
  start({{"releases", {release("quill", "1.0")}}});
  RunsView& page = runs();
  ASSERT_NE(page.empty_note(), nullptr);
  EXPECT_EQ(page.empty_note()->text(), "아직 실행한 기록이 없습니다.");
  EXPECT_TRUE(page.lines().empty());
  EXPECT_EQ(page.summary()->text(), "오늘 0번 실행 · 오류 0건");
}

// Two cases are told apart: selecting the page while it is shown redraws it in place, while
// leaving it and coming back starts at the top.
TEST_F(RunsTest, ARedrawKeepsTheScrollPositionAndShowsTheNewestRuns) {
  const auto now = static_cast<std::int64_t>(std::time(nullptr));
  Json rows = Json::array();
  // The history already fills the page, so the run added later pushes one row out and the number
  // of lines stays at 60.
  for (int i = 0; i < 60; ++i) rows.push_back({{"product", "quill"}, {"event", "start"}, {"ts", now - i}, {"detail", ""}});
  write_history(rows);
  MainFrame& main = start({{"releases", {release("quill", "1.0"), release("loom", "1.0")}}}, "1000x640+0+0");
  RunsView& page = runs();
  page.page().scroll(300);
  settle();
  const int top = page.page().view_top();
  // Makes sure the page really moved; at position 0 the comparison after the redraw would prove
  // nothing.
  ASSERT_GT(top, 400);
  // A product started meanwhile; a job ended while the page is shown.
  history::add("loom", "error", "시작 직후 종료 (코드 2)");
  // The page is already selected, so this is a redraw and not a change of page.
  main.select("runs");
  settle();
  EXPECT_EQ(page.page().view_top(), top);
  ASSERT_EQ(page.lines().size(), RunsView::RUNS_SHOWN);
  EXPECT_EQ(page.lines()[0].name->text(), "Brisko Loom");
  EXPECT_EQ(page.lines()[0].detail->text(), "시작 직후 종료 (코드 2)");
  EXPECT_EQ(probe::text_color(*page.lines()[0].detail), hex(RED));
  EXPECT_EQ(probe::text_color(*page.lines()[0].dot), hex(RED));
  EXPECT_EQ(page.lines()[1].detail->text(), "실행함");
  EXPECT_EQ(probe::text_color(*page.lines()[1].dot), hex(GREEN));
  // The number of errors can be fixed at 1: the rows from the file are all starts, and the run
  // just added is the only error.
  EXPECT_EQ(page.summary()->text(), "오늘 " + std::to_string(history::today_runs()) + "번 실행 · 오류 1건");
  main.select("home");
  main.select("runs");
  settle();
  EXPECT_EQ(page.page().view_top(), 0);
}

}  // namespace
}  // namespace tavirel::launcher::ui
