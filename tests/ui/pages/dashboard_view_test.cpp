// The dashboard in the launcher's real window: when "모두 실행" and "모두 중지"
// are offered, the run-control rows and their actions, the products' own
// reports, the alert list, the loading state, job progress, and the scroll
// position across redraws.
#include "launcher/ui/pages/dashboard_view.h"

#include <gtest/gtest.h>

#include "launcher/installer/install.h"
#include "launcher/release_client/transport_internal.h"
#include "launcher/ui/pages/dashboard_report.h"
#include "support/loopback_server.h"
#include "support/scoped_env.h"
#include "support/test_programs.h"
#include "ui/pages_fixture.h"

namespace tavirel::launcher::ui {
namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;
namespace probe = tk::probe;

// Drives the page in a live window. dash() selects the dashboard again and hands back its view, so
// a test calls it after changing products or state directly, then takes buttons and rows afresh
// from the view.
class DashboardTest : public test::PagesTest {
 protected:
  // The page once the status reports read on selecting it have been handed over.
  DashboardView& dash() {
    DashboardView& page = show<DashboardView>("dash");
    // Both conditions are needed: the reports must have been handed over, and no worker may still
    // be running that could change the page during the checks. A timeout only records a failure;
    // the page is returned all the same.
    EXPECT_TRUE(probe::pump_until(
        [&] { return window->frame()->state().status_reports_read() && launcher::worker::running() == 0; }, 10s));
    settle();
    return page;
  }
};

TEST(DashboardReportTest, LinesOfStatusReports) {
  const struct {
    const char* report;
    const char* text;
    bool failing;
  } cases[] = {
      {R"({"today": {"done": 12, "ok": 10, "fail": 2}})", "오늘 12건 · 성공 10 · 실패 2", true},
      {R"({"today": {"done": 3, "ok": 3, "fail": 0}})", "오늘 3건 · 성공 3", false},
      {R"({"today": {"done": 3}})", "오늘 3건 · 성공 0", false},
      {R"({"today": {}})", "보고 있음", false},
      {R"({"today": {}, "last_run": 0})", "보고 있음", false},
      {R"({"other": 1})", "보고 있음", false},
      {R"({"today": {"done": "many", "ok": 2.5, "fail": "2"}})", "오늘 ?건 · 성공 ?", false},
      {R"({"today": {"done": 1, "ok": 0, "fail": 1.0}})", "오늘 1건 · 성공 0 · 실패 1", true},
  };
  for (const auto& c : cases) {
    const ReportLine line = report_line(Json::parse(c.report));
    EXPECT_EQ(line.text, c.text) << c.report;
    EXPECT_EQ(line.failing, c.failing) << c.report;
  }
  const double last = 1700000000;
  // The expected text is built with fmt_clock itself, so this checks where the time goes in the
  // line and not how a clock time is written.
  EXPECT_EQ(report_line(Json{{"last_run", last}}).text, "마지막 " + fmt_clock(last));
  EXPECT_EQ(report_line(Json{{"today", {{"done", 1}}}, {"last_run", last}}).text,
            "오늘 1건 · 성공 0 · 마지막 " + fmt_clock(last));
}

// Run-all needs two startable products and stop-all two running ones, with the extension counted
// as startable but never as running here. The steps move products across both thresholds, and the
// page is fetched again after each.
TEST_F(DashboardTest, RunAllAndStopAllFollowTheProductsNotTheInstances) {
  install("quill", "1.0");
  install("sidekick", "1.0", Json(), "extension");
  install("parlor", "1.0");
  start({{"releases", {release("quill", "1.0"), release("sidekick", "1.0"), release("parlor", "1.0")}}});

  // Three startable (one of them the extension): offered; nothing runs.
  DashboardView* page = &dash();
  ASSERT_NE(page->launch_all_button(), nullptr);
  EXPECT_EQ(shown_text(*page->launch_all_button()), "▶ 모두 실행");
  EXPECT_EQ(page->stop_all_button(), nullptr);

  // One product in three instances: one running product, no stop-all; the
  // stopped one and the extension still make two startable.
  for (int i = 0; i < 3; ++i) run("parlor");
  // Startable are now quill and the extension, which is two. Parlor's three processes count as one
  // running product, one short of stop-all.
  page = &dash();
  EXPECT_EQ(page->stop_all_button(), nullptr);
  ASSERT_NE(page->launch_all_button(), nullptr);

  // Two running products: stop-all, left of run-all.
  run("quill");
  page = &dash();
  ASSERT_NE(page->stop_all_button(), nullptr);
  EXPECT_EQ(shown_text(*page->stop_all_button()), "■ 모두 중지");
  EXPECT_EQ(page->launch_all_button(), nullptr) << "only the extension is left to start";
  installer::stop("quill");
  // With quill stopped, quill and the extension are startable again, and parlor alone is running,
  // so the two buttons swap.
  page = &dash();
  ASSERT_NE(page->launch_all_button(), nullptr);
  EXPECT_EQ(page->stop_all_button(), nullptr);
  run("quill");
  install("loom", "1.0");
  // Both thresholds are met at once: parlor and quill run, loom and the extension can be started.
  // Only in this state can the order of the two buttons be compared.
  page = &dash();
  ASSERT_NE(page->stop_all_button(), nullptr);
  ASSERT_NE(page->launch_all_button(), nullptr);
  EXPECT_LT(probe::screen_rect(*page->stop_all_button()).x, probe::screen_rect(*page->launch_all_button()).x);

  // The fixture's message hook answers the question with yes, so the click goes on to stop the
  // products without a box on screen.
  probe::click(*page->stop_all_button());
  EXPECT_TRUE(probe::pump_until([] { return installer::running_products().empty(); }, 20s));
  ASSERT_FALSE(shown.empty());
  // Four processes were running, three of parlor and one of quill, but the question counts
  // products and says 2.
  EXPECT_EQ(shown.back().message, "실행 중인 2개를 모두 중지할까요?");
}

// Five installed products, each put into a different state, are compared by index with the
// expected table, so the order of the rows is checked too.
TEST_F(DashboardTest, RowsShowEachStatusWithItsAction) {
  server.publish("quill", "1.0", test::fake_product_members(FAKE_PRODUCT, Json::object()));
  const Json manifest = {{"releases",
                          {release("quill", "1.0", {{"entry", "fake_product"}}), release("loom", "1.0"),
                           release("inkwell", "1.0"), release("sidekick", "1.0"), release("beacon", "1.0")}}};
  server.write_manifest(manifest);
  // Quill goes through the real installer with the entry named in its release, because its run
  // button is clicked at the end and must start a program.
  ASSERT_TRUE(installer::install("quill", api::release_of(manifest["releases"][0]).value()));
  install("loom", "1.0");
  install("inkwell", "1.0");
  install("sidekick", "1.0", Json(), "extension");
  install("beacon", "1.0");
  MainFrame& main = start(manifest);
  run("loom");
  // The job is only recorded, with no worker behind it. The row therefore stays busy for the whole
  // test, and dash() can still see the number of running workers reach zero.
  main.state().jobs().start("inkwell");
  main.state().jobs().progress("inkwell", "다운로드 중", 1 << 20, 4 << 20);
  // Marks beacon as launching without starting a process, so its row keeps the preparing text
  // while the checks run.
  main.state().launching.insert("beacon");

  DashboardView& page = dash();
  const auto& rows = page.control_rows();
  ASSERT_EQ(rows.size(), 5U);
  // The busy row's text comes from the frame, so the row has to use the frame's own words. The
  // percentage itself is checked further down, after the progress moves from 1 of 4 to 3 of 4.
  const struct {
    const char* name;
    std::string state;
    Color color;
    const char* action;  // "" for none
  } expected[] = {
      {"Brisko Quill", "○ 중지됨", MUTED, "실행"},
      {"Brisko Loom", "● 실행 중 · 방금 시작", GREEN, "중지"},
      {"Brisko Inkwell", main.job_text("inkwell"), ACCENT_LINE, ""},
      {"Brisko Sidekick", "크롬 확장", MUTED, "등록 방법"},
      {"Beacon Scout", "▶ 실행 준비 중...", ACCENT_LINE, ""},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(rows[i].name->text(), expected[i].name);
    // Names of different lengths all get the same width, so the states beside them begin in one
    // column.
    EXPECT_EQ(probe::screen_rect(*rows[i].name).width, 150);
    EXPECT_EQ(shown_text(*rows[i].state), expected[i].state);
    EXPECT_EQ(probe::text_color(*rows[i].state), hex(expected[i].color));
    // A busy row has no button at all; its null action is read as empty text to match the table.
    EXPECT_EQ(rows[i].action ? rows[i].action->text() : "", expected[i].action);
  }
  EXPECT_EQ(probe::fill(*rows[0].action), hex(ACCENT)) << "run is the primary button";
  EXPECT_EQ(probe::border(*rows[1].action), hex(OUTLINE)) << "stop is a ghost button";

  // Progress of the busy row in place; other products' progress changes nothing.
  main.state().jobs().progress("inkwell", "다운로드 중", 3 << 20, 4 << 20);
  // Recording progress is not enough for the label: the view is told which product changed and
  // rewrites that row. 3 << 20 of 4 << 20 gives the 75% looked for below.
  page.update_job("inkwell");
  EXPECT_EQ(rows[2].state->text(), main.job_text("inkwell"));
  EXPECT_NE(rows[2].state->text().find("75%"), std::string::npos);
  const std::string quill_state = shown_text(*rows[0].state);
  // Quill has no job, so this call must leave its idle text as it is and not replace it with an
  // empty job line.
  page.update_job("quill");
  EXPECT_EQ(shown_text(*rows[0].state), quill_state);

  // The actions: the extension's guide opens its page; run starts the product.
  probe::click(*rows[3].action);
  settle();
  EXPECT_EQ(main.selected(), "p:sidekick");
  // The guide's click left the dashboard, so it is selected again and quill's button is taken from
  // the current rows, not from the earlier reference.
  DashboardView& again = dash();
  probe::click(*again.control_rows()[0].action);
  EXPECT_TRUE(probe::pump_until([] { return installer::is_running("quill"); }, 10s));
}

// Loom's job is recorded by hand and never ends, so the job list is not empty when quill's install
// finishes. A page that waited for all jobs to end before redrawing would leave quill's row busy.
// Loom itself has no row, as it is not installed.
TEST_F(DashboardTest, AJobThatEndsWhileAnotherRunsBringsItsRowBack) {
  server.publish("quill", "2.0", test::fake_product_members(FAKE_PRODUCT, Json::object()));
  install("quill", "1.0");
  MainFrame& main = start({{"releases", {release("quill", "2.0", {{"entry", "fake_product"}}), release("loom", "1.0")}}});
  main.state().jobs().start("loom");  // another job, still running when quill's ends
  DashboardView& page = dash();
  main.controller().start_install("quill");
  // Read straight after start_install, without running the loop: the row must already have lost
  // its button, so a second click cannot reach the same product.
  ASSERT_EQ(page.control_rows().size(), 1U);
  EXPECT_EQ(page.control_rows()[0].action, nullptr) << "busy: no action";
  ASSERT_TRUE(probe::pump_until([&] { return !main.state().jobs().has("quill"); }, 30s));
  settle();
  // The page was not selected again; the end of the job alone has to bring back the row's state
  // and button.
  ASSERT_EQ(page.control_rows().size(), 1U);
  EXPECT_EQ(shown_text(*page.control_rows()[0].state), "○ 중지됨");
  ASSERT_NE(page.control_rows()[0].action, nullptr);
  EXPECT_EQ(page.control_rows()[0].action->text(), "실행");
  // The streamed text is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(shown.empty()) << boxes().front();
}

TEST_F(DashboardTest, AStopThatFailsIsReported) {
  install("quill", "1.0");
  MainFrame& main = start({{"releases", {release("quill", "1.0")}}});
  // Started while the record is still valid; the record is changed only afterwards, so it is the
  // stop that meets the bad path and not the start.
  run("quill");
  // A record whose program path leaves the product's folder: the stop refuses it.
  store::set_installed("quill", {.version = "1.0", .entry = "../../elsewhere"});
  DashboardView& page = dash();
  ASSERT_EQ(page.control_rows().size(), 1U);
  probe::click(*page.control_rows()[0].action);
  // Waits for the message and for the job to be gone, because the row can show the running state
  // again only once it is no longer busy.
  ASSERT_TRUE(probe::pump_until([&] { return !shown.empty() && main.state().jobs().empty(); }, 20s));
  EXPECT_EQ(shown.back().kind, tk::MessageKind::error);
  EXPECT_FALSE(shown.back().message.empty());
  EXPECT_TRUE(installer::is_running("quill"));
  settle();
  EXPECT_EQ(shown_text(*dash().control_rows()[0].state), "● 실행 중 · 방금 시작");
  store::set_installed("quill", {.version = "1.0", .entry = "run.sh"});  // the stop at the end works again
}

TEST_F(DashboardTest, ReportsAreReadFromTheProductsOwnFiles) {
  install("quill", "1.0", Json{{"today", {{"done", 12}, {"ok", 10}, {"fail", 2}}}});
  install("parlor", "1.0", Json{{"today", Json::object()}});
  install("loom", "1.0", Json::object());  // empty: no row
  install("beacon", "1.0");                // none: no row
  install("inkwell", "1.0", Json{{"today", {{"done", 4}, {"ok", 4}, {"fail", 0}}}});
  start({{"releases", {release("quill", "1.0"), release("parlor", "1.0"), release("loom", "1.0"),
                       release("beacon", "1.0"), release("inkwell", "1.0")}}});
  DashboardView& page = dash();
  const auto& rows = page.report_rows();
  // Five products are installed but only three have something to report. An empty today still
  // makes a row, while an empty report or none does not.
  ASSERT_EQ(rows.size(), 3U);
  EXPECT_EQ(rows[0].name->text(), "Brisko Quill");
  EXPECT_EQ(rows[0].state->text(), "오늘 12건 · 성공 10 · 실패 2");
  EXPECT_EQ(probe::text_color(*rows[0].state), hex(ORANGE));
  EXPECT_EQ(rows[1].state->text(), "보고 있음");
  EXPECT_EQ(probe::text_color(*rows[1].state), hex(MUTED));
  EXPECT_EQ(rows[2].state->text(), "오늘 4건 · 성공 4");
  EXPECT_EQ(probe::text_color(*rows[2].state), hex(MUTED));
  EXPECT_EQ(page.report_note(), nullptr);

  // The failure is an alert too, in the same words for the same count.
  ASSERT_FALSE(page.alerts().empty());
  EXPECT_EQ(page.alerts()[0]->text(), "· Brisko Quill 오늘 작업 실패 2건");
  EXPECT_EQ(probe::text_color(*page.alerts()[0]), hex(ORANGE));
}

TEST_F(DashboardTest, APollThatFindsAReportChangedUpdatesThatRowAndTheAlerts) {
  install("quill", "1.0", Json{{"today", {{"done", 2}, {"ok", 2}}}});
  install("inkwell", "1.0", Json{{"today", {{"done", 4}, {"ok", 4}}}});
  MainFrame& main = start({{"releases", {release("quill", "1.0"), release("inkwell", "1.0")}}});
  DashboardView& page = dash();
  ASSERT_EQ(page.report_rows().size(), 2U);
  // A copy, so that the label pointers from before the poll can be compared with those after it.
  // The same pointer means the label was rewritten in place and not built anew.
  const std::vector<DashboardView::Row> rows = page.report_rows();
  const std::string inkwell = rows[1].state->text();
  ASSERT_NE(page.alert_note(), nullptr);
  EXPECT_EQ(page.alert_note()->text(), "특이사항 없음");
  const int rebuilds = page.rebuilds();
  // The ASSERT inside leaves only this lambda, not the test. The short pump after the worker has
  // finished lets the window's thread take over what was read.
  auto read_once = [&] {
    main.controller().read_reports();  // what the poll does while the page is on screen
    ASSERT_TRUE(probe::pump_until([&] { return launcher::worker::running() == 0; }, 10s));
    pump(50ms);
  };

  test::write_file(launcher::paths::version_dir("quill", "1.0") / "tavirel_status.json",
                   Json{{"today", {{"done", 10}, {"ok", 8}, {"fail", 2}}}}.dump());
  read_once();
  EXPECT_EQ(page.rebuilds(), rebuilds) << "only what changed is touched";
  ASSERT_EQ(page.report_rows().size(), 2U);
  EXPECT_EQ(page.report_rows()[0].state, rows[0].state);
  EXPECT_EQ(rows[0].state->text(), "오늘 10건 · 성공 8 · 실패 2");
  EXPECT_EQ(probe::text_color(*rows[0].state), hex(ORANGE));
  EXPECT_EQ(rows[1].state->text(), inkwell);
  ASSERT_EQ(page.alerts().size(), 1U);
  EXPECT_EQ(page.alerts()[0]->text(), "· Brisko Quill 오늘 작업 실패 2건");

  // What the changed rows set going in the toolkit has run its course.
  auto calls = app().toolkit_calls();
  // Waits for a 300 ms span without a toolkit call, at most 20 rounds or about 6 s. On the break,
  // calls holds the resting count that the next reading is measured against.
  for (int round = 0; round < 20; ++round, calls = app().toolkit_calls()) {
    pump(300ms);
    if (app().toolkit_calls() == calls) break;
  }
  read_once();
  EXPECT_EQ(app().toolkit_calls(), calls) << "an unchanged reading makes no toolkit call";
  EXPECT_EQ(page.rebuilds(), rebuilds);
}

TEST_F(DashboardTest, EmptyBlocksSayWhyAndAlertsAreCutToEight) {
  start({{"releases", {release("quill", "1.0")}}});
  DashboardView* page = &dash();
  ASSERT_NE(page->control_note(), nullptr);
  EXPECT_EQ(page->control_note()->text(), "설치된 프로그램이 없습니다. 왼쪽 목록에서 골라 설치하세요.");
  ASSERT_NE(page->report_note(), nullptr);
  EXPECT_EQ(page->report_note()->text(),
            "아직 작업 보고가 없습니다 — 봇이 새 버전으로 업데이트되면 오늘 발행량·성공/실패가 표시됩니다.");
  ASSERT_NE(page->alert_note(), nullptr);
  // Quill has a release but is not installed, so it gives no update alert and the all-clear line
  // stands.
  EXPECT_EQ(shown_text(*page->alert_note()), "✓ 특이사항 없음");
  EXPECT_EQ(probe::text_color(*page->alert_note()), hex(GREEN));
  EXPECT_EQ(page->launch_all_button(), nullptr);

  // Five outdated products that failed today: ten alerts, eight shown in order.
  Json releases = Json::array();
  // Each product gives two alerts, its failure first and then its update. Index 7 is therefore
  // p4's update, and both of p5's alerts fall past the limit.
  for (int i = 1; i <= 5; ++i) {
    const std::string code = "p" + std::to_string(i);
    install(code, "1.0", Json{{"today", {{"fail", i}}}});
    releases.push_back(release(code, "2.0"));
  }
  window->frame()->state().set_manifest(api::manifest_of({{"releases", releases}}));
  page = &dash();
  ASSERT_EQ(page->alerts().size(), DashboardView::ALERT_LIMIT);
  EXPECT_EQ(page->alerts()[0]->text(), "· p1 오늘 작업 실패 1건");
  EXPECT_EQ(page->alerts()[1]->text(), "· p1 새 버전이 있습니다");
  EXPECT_EQ(page->alerts()[7]->text(), "· p4 새 버전이 있습니다");
  EXPECT_EQ(page->alert_note(), nullptr);
}

TEST_F(DashboardTest, WhileLoadingOnlyTheHeaderAndTheLoadingLine) {
  install("quill", "1.0");
  MainFrame& main = start({{"releases", {release("quill", "1.0")}}});
  // Set by hand with no fetch behind it, so nothing clears it while the page is checked.
  main.state().loading = true;
  DashboardView& page = dash();
  ASSERT_NE(page.loading_note(), nullptr);
  EXPECT_EQ(page.loading_note()->text(), "서버에서 정보를 가져오는 중...");
  EXPECT_TRUE(page.control_rows().empty());
  EXPECT_EQ(page.alert_note(), nullptr);
  EXPECT_EQ(page.page().children().size(), 2U) << "the header and the loading line";
  EXPECT_EQ(page.last_check()->text(), "마지막 확인: 방금 전");
}

TEST_F(DashboardTest, ARefreshKeepsTheRowsAndSaysThatItRuns) {
  install("quill", "1.0");
  MainFrame& main = start({{"releases", {release("quill", "1.0")}}});
  DashboardView& page = dash();
  // Order matters: the environment is changed first, init() then reads it, and the remembered
  // server address is dropped so that the refresh goes to the refusing port. The variable stays
  // changed until the end of the test.
  const test::ScopedEnv offline("TAVIREL_SERVER", "http://127.0.0.1:" + std::to_string(test::refused_port()));
  config::init();
  transport::_forget_active_server_url();
  main.controller().refresh();  // what "⟳ 새로고침" does
  // Checked before the loop runs again: the old rows must stay and the header must say at once
  // that a reading is under way.
  EXPECT_EQ(page.loading_note(), nullptr);
  EXPECT_EQ(page.control_rows().size(), 1U);
  EXPECT_EQ(page.last_check()->text(), SERVER_READING);
  ASSERT_TRUE(probe::pump_until([&] { return !main.state().error.empty(); }, 30s));
  settle();
  EXPECT_EQ(page.control_rows().size(), 1U);
  EXPECT_EQ(page.last_check()->text(), "마지막 확인: 방금 전");
  ASSERT_FALSE(page.alerts().empty());
  EXPECT_EQ(page.alerts()[0]->text(), "· 서버에 연결하지 못했습니다 — 설치된 프로그램 실행은 가능합니다");
}

// At the narrowest window and at a wide one, the longer texts of the dashboard
// and of a product page wrap inside the card they stand in.
TEST_F(DashboardTest, LongTextsWrapInsideTheirCardsAtAnyWidth) {
  std::string notes;
  for (int i = 0; i < 6; ++i) notes += "이번 버전은 예약 발행과 결과 모아 보기를 더 빠르게 합니다. ";
  for (const char* geometry : {"940x620+0+0", "1920x1080+0+0"}) {
    SCOPED_TRACE(geometry);
    install("quill", "1.0", Json{{"today", {{"done", 3}, {"fail", 1}}}});
    Json quill = release("quill", "1.0");
    quill["notes"] = notes;
    MainFrame& main = start({{"releases", {quill}}}, geometry);
    // Put straight into the state before the page is selected, so the long message is there when
    // the alerts are built.
    main.state().error = "릴리스 서버에 연결할 수 없습니다. 서버가 응답하지 않습니다. 인터넷·PC 시간·보안 프로그램을 확인해 주세요.";
    DashboardView& page = dash();
    ASSERT_FALSE(page.alerts().empty());
    for (const auto& alert : page.alerts()) {
      // Two limits: the text must end within its own label, and the label must end within the page
      // on screen. Wrapped text in a label wider than the page would pass the first and still be
      // cut off.
      EXPECT_LE(probe::text_right_edge(*alert), alert->width()) << alert->text();
      EXPECT_LE(probe::screen_rect(*alert).x + alert->width(),
                probe::screen_rect(page.page()).x + page.page().width());
    }
    tk::Label* notes_label = detail("quill").notes();
    ASSERT_NE(notes_label, nullptr);
    EXPECT_LE(probe::text_right_edge(*notes_label), notes_label->width());
    // Destroys this round's window before the next start builds one at the other size; the page
    // and label references of this round end with it.
    window.reset();
  }
}

TEST_F(DashboardTest, ARedrawKeepsTheScrollPositionAVisitStartsAtTheTop) {
  Json releases = Json::array();
  for (int i = 1; i <= 14; ++i) {
    const std::string code = "p" + std::to_string(i);
    install(code, "1.0", Json{{"today", {{"done", i}}}});
    releases.push_back(release(code, "1.0"));
  }
  MainFrame& main = start({{"releases", releases}}, "1000x640+0+0");
  DashboardView& page = dash();
  // Fourteen products make the page taller than the window. Without that there would be nothing to
  // scroll and the position checks would prove nothing.
  ASSERT_TRUE(page.page().content_taller());
  page.page().scroll(150);
  settle();
  const int top = page.page().view_top();
  // Well away from the top, so a redraw that jumped back to 0 could not pass as a kept position.
  ASSERT_GT(top, 200);

  // A status change seen by the poll redraws the page where it stands.
  const int rebuilds = page.rebuilds();
  run("p3");
  // Called directly instead of waiting for the poll. One changed product must lead to exactly one
  // rebuild.
  main.controller().refresh_status();
  settle();
  EXPECT_EQ(page.rebuilds(), rebuilds + 1);
  EXPECT_EQ(page.page().view_top(), top);

  // Coming back from another page starts at the top.
  main.select("runs");
  settle();
  main.select("dash");
  settle();
  // The same view object is used after leaving and coming back, so the position has to be reset by
  // the visit itself.
  EXPECT_EQ(page.page().view_top(), 0);
}

}  // namespace
}  // namespace tavirel::launcher::ui
