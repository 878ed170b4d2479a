// The operating dashboard (page "dash"): run control of every installed
// product with its live state and one action, today's work results as the
// products report them in their own status files, and the problem alerts.
//
// reload() rebuilds the whole page from the controller's state (the status
// reports as its last reading on a worker handed them over, see
// Controller::read_reports) and the process registry; it reads no product's file. It keeps the scroll position when the page
// is redrawn where it stands (a status poll, a job's end, a theme change) and
// starts at the top when the user comes to it from another page. Job progress
// of busy rows follows through update_job() until the job ends and the page is
// rebuilt. A reading of the status reports that changed some of them updates
// only their result rows and, when the alerts it implies differ, the alert
// block below them (update_reports); a row that comes or goes redraws the page.
//
// A status report's counter that is there but no whole number is shown as
// "?"; an unreadable failure count adds no failure part and does not turn the
// row orange, just as the alert list (State::issues) counts no failure for it.
//
// Interface thread only. Buttons hold the product code and the window, never
// the row: an action may rebuild the page while it runs.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/ui/shell/view.h"

namespace tavirel::launcher::ui {

class DashboardView : public View {
 public:
  static constexpr std::size_t ALERT_LIMIT = 8;
  // The report block's line until the first reading of the reports arrives.
  static constexpr std::string_view REPORTS_READING = "작업 보고를 읽는 중...";

  DashboardView(tk::Widget& content, MainFrame& main);
  tk::Widget& widget() override { return *page_; }
  void reload() override;
  void update_job(const std::string& product) override;
  void update_reports(const std::vector<std::string>& products) override;

  // ---- What the page shows, for tests and benchmarks ----
  struct Row {
    std::string product;
    std::shared_ptr<tk::Label> name;
    std::shared_ptr<tk::Label> state;     // run control: the status; results: the report
    std::shared_ptr<tk::Button> action;   // run control only; may be null
  };
  const std::vector<Row>& control_rows() const { return control_rows_; }
  const std::vector<Row>& report_rows() const { return report_rows_; }
  const std::vector<std::shared_ptr<tk::Label>>& alerts() const { return alerts_; }
  tk::Button* launch_all_button() const { return launch_all_.get(); }
  tk::Button* stop_all_button() const { return stop_all_.get(); }
  tk::Label* last_check() const { return last_check_.get(); }
  // The single line a block shows instead of rows ("설치된 프로그램이
  // 없습니다...", "아직 작업 보고가 없습니다...", REPORTS_READING, "✓ 특이사항
  // 없음", or the loading line); null when the block has rows.
  tk::Label* control_note() const { return control_note_.get(); }
  tk::Label* report_note() const { return report_note_.get(); }
  tk::Label* alert_note() const { return alert_note_.get(); }
  tk::Label* loading_note() const { return loading_note_.get(); }
  RepaintSafeScrollableFrame& page() { return *page_; }
  int rebuilds() const { return rebuilds_; }

 private:
  void build_header();
  void build_control();
  void build_reports();
  void build_alerts();
  void fill_alerts();

  MainFrame& main_;
  std::shared_ptr<RepaintSafeScrollableFrame> page_;
  // Status labels of the rows that were busy when the page was built.
  std::map<std::string, std::shared_ptr<tk::Label>, std::less<>> job_rows_;
  std::vector<Row> control_rows_;
  std::vector<Row> report_rows_;
  std::vector<std::shared_ptr<tk::Label>> alerts_;
  std::shared_ptr<tk::Frame> alert_box_;
  std::vector<std::string> alert_texts_;  // what the alert block was filled from
  std::shared_ptr<tk::Button> launch_all_;
  std::shared_ptr<tk::Button> stop_all_;
  std::shared_ptr<tk::Label> last_check_;
  std::shared_ptr<tk::Label> control_note_;
  std::shared_ptr<tk::Label> report_note_;
  std::shared_ptr<tk::Label> alert_note_;
  std::shared_ptr<tk::Label> loading_note_;
  int rebuilds_ = 0;
};

}  // namespace tavirel::launcher::ui
