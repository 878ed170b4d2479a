// What the window shows, written to a file for the tests that drive the real
// launcher from outside (through the X server, as a person would): enabled by
// TAVIREL_TEST_REPORT=<file>, off otherwise. Four times a second it looks, and
// when anything changed it replaces the file with one JSON object:
//   {"page": "home", "toolkit_calls": 1234, "boxes": 0, "width": 1280, "height": 800,
//    "buttons": [{"text": "모두 실행", "x": 1084, "y": 133, "width": 136, "height": 40}, ...]}
// toolkit_calls counts the widget layer's toolkit commands: a window at rest
// issues none, so an unchanged count over a time is a window that neither
// relaid, rewrapped nor repainted anything. Looking issues none either.
//
// Interface thread only; a file that cannot be written is skipped until the next look.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "launcher/ui/tk/app.h"

namespace tavirel::launcher::ui {

class MainFrame;

class TestReport {
 public:
  // Starts looking when TAVIREL_TEST_REPORT is set; does nothing otherwise.
  TestReport(tk::App& app, const MainFrame& main);
  ~TestReport();
  TestReport(const TestReport&) = delete;
  TestReport& operator=(const TestReport&) = delete;

  static constexpr int EVERY_MS = 250;
  static constexpr int FULL_LOOK_EVERY = 8;  // a whole look at least every two seconds

 private:
  void look();

  tk::App& app_;
  const MainFrame& main_;
  std::filesystem::path file_;
  std::optional<tk::TimerId> timer_;
  std::string written_;
  std::uint64_t looked_calls_ = 0;
  std::string looked_page_;
  int looked_boxes_ = -1;
  int quiet_looks_ = 0;
};

}  // namespace tavirel::launcher::ui
