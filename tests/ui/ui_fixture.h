// A fresh widget-layer application per test on the X server the suite runs
// under, with failures inside callbacks collected instead of printed.
#pragma once

#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "launcher/ui/tk/probe.h"
#include "launcher/ui/tk/widgets.h"

namespace tavirel::test {

namespace tk = launcher::ui::tk;

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override { start(tk::AppOptions{}); }

  void TearDown() override {
    app_.reset();
    EXPECT_TRUE(callback_failures_.empty()) << "first callback failure: " << callback_failures_.front();
  }

  void start(const tk::AppOptions& options) {
    app_.reset();
    app_ = std::make_unique<tk::App>(options);
    app_->set_callback_error_handler([this](std::exception_ptr failure) {
      try {
        std::rethrow_exception(failure);
      } catch (const std::exception& e) {
        callback_failures_.emplace_back(e.what());
      } catch (...) {
        callback_failures_.emplace_back("unknown failure");
      }
    });
    app_->root().set_geometry("900x700+0+0");
  }

  tk::App& app() { return *app_; }
  tk::Window& root() { return app_->root(); }
  static void settle() { tk::probe::settle(); }

  std::unique_ptr<tk::App> app_;
  std::vector<std::string> callback_failures_;
};

}  // namespace tavirel::test
