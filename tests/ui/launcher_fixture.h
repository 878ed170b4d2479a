// The launcher's window on the suite's X server, for tests of the window and
// its pages: message boxes answered "yes" and collected instead of shown,
// opens of the shell (links, banners, local pages) recorded instead of made,
// and every product process the test started ended afterwards. The data
// folder and server come from the deriving test (members constructed before
// SetUp set TAVIREL_HOME and TAVIREL_SERVER).
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "launcher/config.h"
#include "launcher/installer/internal.h"
#include "launcher/installer/processes.h"
#include "launcher/ui/shell/launcher_app.h"
#include "launcher/worker.h"
#include "platform/platform.h"
#include "support/ui_probe.h"
#include "ui/ui_fixture.h"

namespace tavirel::test {

class LauncherTest : public UiTest {
 protected:
  std::vector<tk::MessageRequest> shown;
  std::unique_ptr<launcher::ui::LauncherApp> window;

  void SetUp() override {
    launcher::config::init();
    UiTest::SetUp();
    app().set_message_hook([this](const tk::MessageRequest& request) {
      shown.push_back(request);
      return true;
    });
    previous_recorder_ = platform::set_launch_recorder([this](const platform::LaunchRequest& request) {
      std::lock_guard guard(opened_lock_);
      opened_.push_back(request.program);
    });
  }
  void TearDown() override {
    launcher::installer::stop_all();
    // Workers may wait for an answer from this thread: keep the loop running
    // until they are done.
    EXPECT_TRUE(tk::probe::pump_until([] { return launcher::worker::running() == 0; }, std::chrono::seconds(30)));
    window.reset();
    EXPECT_TRUE(launcher::worker::wait_idle(std::chrono::seconds(30)));
    // The registry lives as long as the test program: the next test starts
    // with no abnormal end on record.
    for (const auto& [product, record] : launcher::installer::exit_records()) launcher::installer::_clear_exit(product);
    platform::set_launch_recorder(previous_recorder_);
    UiTest::TearDown();
  }
  // The window with its controller built.
  launcher::ui::MainFrame& open() {
    window = std::make_unique<launcher::ui::LauncherApp>(app());
    EXPECT_TRUE(tk::probe::pump_until([&] { return window->frame() != nullptr; }, std::chrono::seconds(5)));
    return *window->frame();
  }
  // What the shell was asked to open so far.
  std::vector<std::string> opened() {
    std::lock_guard guard(opened_lock_);
    return opened_;
  }

 private:
  platform::LaunchRecorder previous_recorder_;
  std::mutex opened_lock_;
  std::vector<std::string> opened_;
};

}  // namespace tavirel::test
