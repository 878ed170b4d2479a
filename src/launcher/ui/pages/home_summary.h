// The top of the home page, above the product grid: the header with the time of
// the last manifest check and the refresh button, the dark "오늘의 자동화" band
// with its counts and "모두 실행", the four counters, and the update, running
// and server-error bars that appear only when they have something to say.
//
// Built once per page rebuild from HomeFacts, then kept current in place by
// update(): a label is touched only when its text or colour changed, and a bar
// is made or removed only when it appears or goes. So the light status path of
// the home page keeps these in step with the cards ("실행 중 1개" right after a
// launch, the error bar gone once the server answers) without a rebuild.
//
// While the user works on the page the bars never move what lies below them:
// a bar that has nothing more to say leaves its room empty, and a bar with
// something new to say waits for room (held by an earlier bar) or for the page
// to be entered or built afresh (from another page, another filter, another
// manifest). update() works this way unless told the page is being entered; a
// rebuild where the page stands passes the room of the summary it replaces.
//
// Interface thread only. After the widgets are gone, update() does nothing.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "launcher/controller/run_summary.h"
#include "launcher/controller/state.h"
#include "launcher/ui/kit/kit.h"

namespace tavirel::launcher::ui {

class MainFrame;

// What the top of the home page shows, read from the controller and the run
// history at one moment. `statuses` holds the status of every product the
// caller has already asked for; the others are asked here.
struct HomeFacts {
  int installed = 0;
  int running = 0;   // installed products whose status is running
  int outdated = 0;  // products whose status is outdated
  int today_runs = 0;
  int today_errors = 0;
  std::string checked;  // "마지막 확인 …", or SERVER_READING while a refresh runs
  std::string error;    // the controller's last refresh error
  bool refreshing = false;

  bool operator==(const HomeFacts&) const = default;
  static HomeFacts gather(const controller::State& state, const controller::RunSummary& runs,
                          const std::map<std::string, controller::ProductStatus, std::less<>>& statuses = {});
};

// Texts of the facts, as the page shows them.
std::string hero_line(const HomeFacts& facts);
std::string checked_text(std::int64_t fetched_ts, std::int64_t now);

// Which bars have a place on the page, shown or held empty.
// The height of each in design pixels; none: the bar has no place.
struct BarRoom {
  std::optional<int> update;
  std::optional<int> running;
  std::optional<int> error;
};

class HomeSummary {
 public:
  // Builds the sections into the grid of `body`, one row each from `first_row`
  // (six rows: header, hero, counters, update bar, running bar, error bar).
  // `room`: the page is rebuilt where it stands and these bars had a place.
  HomeSummary(tk::Widget& body, int first_row, MainFrame& main, const HomeFacts& facts,
              std::optional<BarRoom> room = std::nullopt);
  HomeSummary(const HomeSummary&) = delete;
  HomeSummary& operator=(const HomeSummary&) = delete;

  // `hold` false: the page is being entered, and the bars follow the facts freely.
  void update(const HomeFacts& facts, bool hold = true);
  BarRoom room() const;

  // For tests and benchmarks: what the summary changed since it was built.
  int labels_reconfigured() const { return labels_reconfigured_; }
  int bars_rebuilt() const { return bars_rebuilt_; }
  tk::Label& checked_label() { return *checked_; }
  tk::Label& hero_label() { return *hero_line_; }
  tk::Label& counter_value(int index) { return *counters_.at(static_cast<std::size_t>(index)).value; }
  tk::Label& counter_badge(int index) { return *counters_.at(static_cast<std::size_t>(index)).badge; }
  // A bar showing its message; null when it is absent or only holds its room.
  tk::Frame* update_bar() { return update_bar_.shown(); }
  tk::Frame* running_bar() { return running_bar_.shown(); }
  tk::Frame* error_bar() { return error_bar_.shown(); }
  tk::Label* error_text() { return error_bar_.shown() ? error_text_.get() : nullptr; }
  tk::Button* error_retry() { return error_bar_.shown() ? error_retry_.get() : nullptr; }

 private:
  struct Counter {
    std::shared_ptr<tk::Label> badge;
    std::shared_ptr<tk::Label> value;
  };

  void build_header();
  void build_hero();
  void build_counters();
  // A bar's frame in its grid row; `held` while it only keeps its room.
  struct Bar {
    std::shared_ptr<tk::Frame> frame;
    bool held = false;
    tk::Frame* shown() const { return frame && !held ? frame.get() : nullptr; }
  };
  // The bars: made, changed or removed to match `facts`.
  // A bar with something to say and not shown: whether it may be made now
  // (in its grid row `row`), clearing the room it holds for it.
  bool open(Bar& bar, const std::optional<int>& room);
  // A bar with nothing to say: gone, or its room kept empty while holding.
  void close(Bar& bar, int row, const std::optional<int>& room);
  void sync_update_bar(const HomeFacts& facts);
  void sync_running_bar(const HomeFacts& facts);
  void sync_error_bar(const HomeFacts& facts);
  void set_text(tk::Label& label, const std::string& text);

  tk::Widget& body_;
  int row_;
  MainFrame& main_;
  HomeFacts shown_;
  std::shared_ptr<tk::Label> checked_;
  std::shared_ptr<tk::Label> hero_line_;
  std::array<Counter, 4> counters_;
  Bar update_bar_;
  std::shared_ptr<tk::Label> update_text_;
  Bar running_bar_;
  std::shared_ptr<tk::Label> running_text_;
  Bar error_bar_;
  std::shared_ptr<tk::Label> error_text_;
  std::shared_ptr<tk::Button> error_retry_;
  // False while the bars may come and go freely.
  bool holding_ = false;
  BarRoom room_;  // the room a rebuild where the page stands found
  int labels_reconfigured_ = 0;
  int bars_rebuilt_ = 0;
};

}  // namespace tavirel::launcher::ui
