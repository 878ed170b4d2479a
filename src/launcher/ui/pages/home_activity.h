// The bottom of the home page: "최근 실행 기록", the newest runs and failures
// from the run history, beside "업데이트 소식", the newest releases and
// notices with a NEW badge for what came in the last three days.
//
// The run list follows the history in place (update_runs, from the home page's
// light status path); the news are drawn once per page rebuild. fit() wraps
// and cuts the news texts to the news card's share of the pair's width.
//
// Interface thread only (the pure helpers: any thread); calls after the
// widgets are gone do nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/controller/state.h"
#include "launcher/history.h"
#include "launcher/ui/kit/kit.h"

namespace tavirel::launcher::ui {

class MainFrame;

inline constexpr std::size_t RECENT_RUNS = 6;
inline constexpr std::size_t NEWS_SHOWN = 5;
inline constexpr std::size_t NEWS_BODY_CHARS = 78;
inline constexpr std::int64_t NEW_SECONDS = 259200;  // three days

// Whether a news entry made at `ts` is marked NEW at `now`: less than three
// days old. An entry without a time (0) never is.
bool is_new(std::int64_t ts, std::int64_t now);
// The first `count` characters (not bytes) of UTF-8 `text`.
std::string first_chars(std::string_view text, std::size_t count);
// The news date: fmt_date of `ts`, empty for an entry without a time.
std::string news_date(std::int64_t ts);

class HomeActivity {
 public:
  HomeActivity(tk::Widget& body, int row, MainFrame& main, std::vector<history::RunRecord> runs,
               const std::vector<controller::FeedItem>& feed, std::int64_t now);
  HomeActivity(const HomeActivity&) = delete;
  HomeActivity& operator=(const HomeActivity&) = delete;

  // Redraws the run list when the newest rows differ from those shown.
  void update_runs(std::vector<history::RunRecord> runs);
  // Fits the news texts to the news card's width, once for each width the
  // page gives the pair of cards.
  void fit();

  int runs_rebuilt() const { return runs_rebuilt_; }
  int fits() const { return fits_; }
  // The frame holding both cards; fit() follows its width.
  tk::Frame& pair() { return *pair_; }
  tk::Frame& runs_list() { return *runs_list_; }
  tk::Frame& news_list() { return *news_list_; }

 private:
  void fill_runs();

  MainFrame& main_;
  std::vector<history::RunRecord> runs_;
  std::shared_ptr<tk::Frame> pair_;
  std::shared_ptr<tk::Frame> runs_list_;
  std::shared_ptr<tk::Frame> news_card_;
  std::shared_ptr<tk::Frame> news_list_;
  struct NewsLines {
    std::shared_ptr<tk::Label> title;
    std::shared_ptr<tk::Label> body;  // null without a body
    int fixed = 0;                    // what else the head line holds, px
  };
  std::vector<NewsLines> news_;
  int fitted_pair_width_ = 0;
  int fits_ = 0;
  int runs_rebuilt_ = 0;
};

}  // namespace tavirel::launcher::ui
