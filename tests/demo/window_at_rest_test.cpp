// The real launcher on the demo's releases, driven from outside as a person
// drives it: its own Xvfb (at 96 or 144 dpi), the development release server
// on a free loopback port, a temporary data folder, clicks and keys through
// the X server (xdotool). At each window size users have, and dark, and on a
// first start: once the first screen has settled, the window costs next to no
// processor time and issues no toolkit command for five seconds (nothing
// relays, rewraps or repaints); a real message box opens when "모두 실행" is
// pressed with nothing installed, the keyboard answers it, and the window
// answers afterwards; and every page, in turn, comes to rest the same way:
// the dashboard, the runs, the settings, a product's page and the extension
// panel.
// What the window shows is read from its test report (ui/test_report.h).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/child_process.h"
#include "support/server_process.h"
#include "support/temp_dir.h"
#include "support/test_programs.h"

namespace tavirel::test {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace std::chrono_literals;

struct Window {
  const char* name;
  const char* geometry;  // "" on a first start (no window settings)
  bool dark = false;
  int dpi = 96;
};

// For the test's name in failure reports.
void PrintTo(const Window& window, std::ostream* out) { *out << window.name; }

const Window WINDOWS[] = {
    {"At940x620", "940x620"},         {"At1024x768", "1024x768"},   {"At1280x800", "1280x800"},
    {"At1366x768", "1366x768"},       {"At1600x900", "1600x900"},   {"At1920x1080", "1920x1080"},
    {"At1280x800Dark", "1280x800", true}, {"OnAFirstStart", ""}, {"At1280x800On144Dpi", "1280x800", false, 144},
};

std::string slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Processor time of a process so far, in clock ticks (user + system).
long ticks_of(std::int64_t pid) {
  const std::string line = slurp("/proc/" + std::to_string(pid) + "/stat");
  // The name (field 2) is in parentheses and may hold blanks: skip past it.
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(line.substr(close + 2));
  std::vector<std::string> fields;
  for (std::string field; rest >> field;) fields.push_back(field);
  if (fields.size() < 13) return -1;
  return std::stol(fields[11]) + std::stol(fields[12]);  // utime, stime
}

class WindowAtRest : public ::testing::TestWithParam<Window> {
 protected:
  void SetUp() override {
    xvfb_ = std::make_unique<Child>(ChildOptions{
        .argv = {"/bin/sh", "-c",
                 "exec Xvfb -displayfd 1 -screen 0 2560x1600x24 -dpi " + std::to_string(GetParam().dpi) +
                     " -nolisten tcp"},
        .output_file = dir_ / "xvfb.log"});
    const auto until = std::chrono::steady_clock::now() + 20s;
    std::smatch match;
    const std::regex number("(?:^|\\n)([0-9]+)\\n");
    while (std::chrono::steady_clock::now() < until) {
      const std::string log = slurp(dir_ / "xvfb.log");
      if (std::regex_search(log, match, number)) {
        display_ = ":" + match[1].str();
        break;
      }
      std::this_thread::sleep_for(50ms);
    }
    ASSERT_FALSE(display_.empty()) << slurp(dir_ / "xvfb.log");
    fs::copy(fs::path(BUILD_DIR) / "demo" / "releases", dir_ / "releases", fs::copy_options::recursive);
    server_ = std::make_unique<ServerProcess>(
        std::vector<std::string>{RELEASE_SERVER, "--root", (dir_ / "releases").string(), "--port", "0"},
        dir_ / "server.log");
    fs::create_directories(dir_ / "home");
    if (*GetParam().geometry != '\0') {
      std::ofstream(dir_ / "home" / "ui_settings.json")
          << Json{{"geometry", std::string(GetParam().geometry) + "+0+0"},
                  {"appearance", GetParam().dark ? "dark" : "light"}}.dump();
    }
    launcher_ = std::make_unique<Child>(ChildOptions{
        .argv = {TAVIREL_EXE},
        .env = {{"DISPLAY", display_},
                {"TAVIREL_HOME", (dir_ / "home").string()},
                {"TAVIREL_SERVER", "http://127.0.0.1:" + std::to_string(server_->port())},
                {"TAVIREL_TEST_REPORT", report_file().string()},
                {"PROGRAMDATA", (dir_ / "programdata").string()},
                {"NO_PROXY", "127.0.0.1"},
                {"no_proxy", "127.0.0.1"}},
        .output_file = dir_ / "launcher.log"});
  }
  void TearDown() override {
    if (launcher_) launcher_->kill_hard();
    launcher_.reset();
    server_.reset();
    xvfb_.reset();
  }

  fs::path report_file() const { return dir_ / "report.json"; }
  Json report() const {
    const Json parsed = Json::parse(slurp(report_file()), nullptr, false);
    return parsed.is_object() ? parsed : Json::object();
  }
  // Waits until `done(report)` holds, up to `limit`.
  bool wait_for(const std::function<bool(const Json&)>& done, std::chrono::seconds limit) const {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      if (done(report())) return true;
      std::this_thread::sleep_for(100ms);
    }
    return done(report());
  }
  // The first button with this text; with `beside`, the one right after a
  // button with that text on the same line (a card's "설정" after its "다운로드").
  std::optional<Json> button(const std::string& text, const std::string& beside = "") const {
    const Json buttons = report().value("buttons", Json::array());
    std::optional<Json> found;
    for (const Json& shown : buttons) {
      if (shown.value("text", "") != text) continue;
      if (beside.empty()) return shown;
      for (const Json& other : buttons) {
        if (other.value("text", "") != beside || other.value("y", -1) != shown.value("y", -2)) continue;
        const int gap = shown.value("x", 0) - other.value("x", 0);
        if (gap > 0 && (!found || gap < (*found)["gap"].get<int>())) {
          found = shown;
          (*found)["gap"] = gap;
        }
      }
    }
    return found;
  }
  // Turns the mouse wheel over the page until that button lies inside the
  // window, as a person scrolls to a card below the fold.
  void scroll_to(const std::string& text, const std::string& beside) {
    const int height = report().value("height", 0);
    for (int turn = 0; turn < 40; ++turn) {
      const std::optional<Json> shown = button(text, beside);
      ASSERT_TRUE(shown) << "no button \"" << text << "\" beside \"" << beside << "\": " << report().dump();
      const int bottom = (*shown)["y"].get<int>() + (*shown)["height"].get<int>();
      if (bottom < height) return;
      ASSERT_EQ(xdotool({"mousemove", "600", std::to_string(height / 2), "click", "5"}), 0);
      std::this_thread::sleep_for(300ms);
    }
    FAIL() << "\"" << text << "\" beside \"" << beside << "\" never came into the window";
  }
  // A real click at the middle of the button with this text.
  void click(const std::string& text, const std::string& beside = "") {
    const std::optional<Json> shown = button(text, beside);
    ASSERT_TRUE(shown) << "no button \"" << text << "\" on the screen: " << report().dump();
    const int x = (*shown)["x"].get<int>() + (*shown)["width"].get<int>() / 2;
    const int y = (*shown)["y"].get<int>() + (*shown)["height"].get<int>() / 2;
    ASSERT_EQ(xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"}), 0);
  }
  void key(const std::string& name) { ASSERT_EQ(xdotool({"key", name}), 0); }
  int xdotool(std::vector<std::string> args) const {
    args.insert(args.begin(), "xdotool");
    return run_child({.argv = args, .env = {{"DISPLAY", display_}}, .output_file = dir_ / "xdotool.log"});
  }

  // The window settles (no toolkit command for a second, up to 60 s), then
  // over five seconds it costs at most 1 % of a core and issues none at all.
  void expect_at_rest(const std::string& where) {
    std::uint64_t calls = 0;
    auto last_change = std::chrono::steady_clock::now();
    const auto until = last_change + 60s;
    while (std::chrono::steady_clock::now() < until) {
      const std::uint64_t now_calls = report().value("toolkit_calls", std::uint64_t{0});
      if (now_calls != calls) {
        calls = now_calls;
        last_change = std::chrono::steady_clock::now();
      } else if (calls > 0 && std::chrono::steady_clock::now() - last_change > 1s) {
        break;
      }
      std::this_thread::sleep_for(100ms);
    }
    const long hz = sysconf(_SC_CLK_TCK);
    const long before = ticks_of(launcher_->pid());
    std::this_thread::sleep_for(5s);
    const long used = ticks_of(launcher_->pid()) - before;
    EXPECT_LE(used, hz * 5 / 100) << where << ": " << used << " ticks of " << hz << " a second in 5 s";
    EXPECT_EQ(report().value("toolkit_calls", std::uint64_t{0}), calls) << where << ": the window is not at rest";
  }

  TempDir dir_;
  std::string display_;
  std::unique_ptr<Child> xvfb_;
  std::unique_ptr<ServerProcess> server_;
  std::unique_ptr<Child> launcher_;
};

TEST_P(WindowAtRest, EveryPageSettlesAndAMessageBoxOpensAndAnswers) {
  ASSERT_TRUE(wait_for([](const Json& r) { return r.value("page", "") == "home" && !r["buttons"].empty(); }, 60s))
      << slurp(dir_ / "launcher.log");
  ASSERT_TRUE(wait_for([&](const Json&) { return button("설치").has_value(); }, 60s))
      << "the demo's cards never came: " << slurp(dir_ / "server.log");
  expect_at_rest("home");

  // Nothing is installed, so "모두 실행" answers with a box; Return closes it.
  click("모두 실행");
  EXPECT_TRUE(wait_for([](const Json& r) { return r.value("boxes", 0) == 1; }, 10s)) << "no box opened";
  EXPECT_TRUE(wait_for([&](const Json&) { return button("확인").has_value(); }, 10s)) << report().dump();
  key("Return");
  EXPECT_TRUE(wait_for([](const Json& r) { return r.value("boxes", 1) == 0; }, 10s)) << "the box stayed";

  // The window answers again: every page in turn, each coming to rest. A
  // product's page opens from its card's "설정", the extension panel from the
  // card of the extension (the one offering "다운로드"), further down.
  const struct {
    const char* text;
    const char* beside;
    const char* page;
  } steps[] = {{"운영 대시보드", "", "dash"}, {"실행 기록", "", "runs"},     {"환경 설정", "", "settings"},
               {"워크스페이스", "", "home"},  {"설정", "설치", "p:quill"},  {"워크스페이스", "", "home"},
               {"설정", "다운로드", "p:sidekick"}};
  for (const auto& step : steps) {
    if (*step.beside != '\0') scroll_to(step.text, step.beside);
    click(step.text, step.beside);
    EXPECT_TRUE(wait_for([&](const Json& r) { return r.value("page", "") == step.page; }, 10s)) << step.page;
    expect_at_rest(step.page);
  }
}

INSTANTIATE_TEST_SUITE_P(Demo, WindowAtRest, ::testing::ValuesIn(WINDOWS),
                         [](const ::testing::TestParamInfo<Window>& window) { return std::string(window.param.name); });

}  // namespace
}  // namespace tavirel::test
