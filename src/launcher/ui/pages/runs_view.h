// The run history page ("runs"): today's totals in the header and the newest
// RUNS_SHOWN records of the run history, newest first, one line each in one
// card: a green or red dot, the product, what happened and when.
//
// reload() redraws the page from the history file and leaves the scroll
// position where it was, unless the user comes to the page from another one.
// With as many lines as on screen the lines take their new texts in place
// (a widget only when its text or colour changed); otherwise the page is
// rebuilt.
// A record's detail is shown as written; an empty detail says what the event
// was ("실행함", "실행 실패"), and a record that carries no detail at all (an
// older or foreign record) says so after that ("· 기록된 내용 없음").
// Interface thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "launcher/history.h"
#include "launcher/ui/shell/view.h"

namespace tavirel::launcher::ui {

class RunsView : public View {
 public:
  static constexpr std::size_t RUNS_SHOWN = 60;

  RunsView(tk::Widget& content, MainFrame& main);
  tk::Widget& widget() override { return *page_; }
  void reload() override;

  // ---- What the page shows, for tests ----
  struct Line {
    std::shared_ptr<tk::Label> dot;
    std::shared_ptr<tk::Label> name;
    std::shared_ptr<tk::Label> detail;
    std::shared_ptr<tk::Label> when;
  };
  const std::vector<Line>& lines() const { return lines_; }
  tk::Label* summary() const { return summary_.get(); }
  tk::Label* empty_note() const { return empty_note_.get(); }
  RepaintSafeScrollableFrame& page() { return *page_; }

 private:
  MainFrame& main_;
  std::shared_ptr<RepaintSafeScrollableFrame> page_;
  std::vector<Line> lines_;
  std::shared_ptr<tk::Label> summary_;
  std::shared_ptr<tk::Label> empty_note_;
};

// The text and whether it is shown as a failure, for a record's detail column.
struct RunDetail {
  std::string text;
  bool failed = false;
};
RunDetail run_detail(const history::RunRecord& record);

}  // namespace tavirel::launcher::ui
