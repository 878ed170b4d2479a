// A fresh widget-layer application per test on the X server the suite runs
// under, with failures inside callbacks collected instead of printed. The
// toolkit's scripts are found as the launcher finds them: the Windows build
// keeps them beside the program (prepare_tk_runtime); elsewhere the system's.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "launcher/ui/tk/widgets.h"
#include "runtime_tk.h"
#include "support/ui_probe.h"

namespace tavirel::test {

namespace tk = launcher::ui::tk;

// The contrast ratio of two "#rrggbb" colours by the accessibility guidelines'
// (WCAG 2) relative luminance, worked out here on its own so that tests do not
// trust the layer's arithmetic.
inline double wcag_contrast(const std::string& a, const std::string& b) {
  auto luminance = [](const std::string& hex) {
    const unsigned long value = std::strtoul(hex.c_str() + 1, nullptr, 16);
    double sum = 0;
    const double weights[3] = {0.2126, 0.7152, 0.0722};
    for (int i = 0; i < 3; ++i) {
      const double c = static_cast<double>((value >> (16 - 8 * i)) & 0xffU) / 255.0;
      sum += weights[i] * (c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    }
    return sum;
  };
  const double la = luminance(a);
  const double lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override { start(tk::AppOptions{}); }

  void TearDown() override {
    app_.reset();
    EXPECT_TRUE(callback_failures_.empty()) << "first callback failure: " << callback_failures_.front();
  }

  void start(const tk::AppOptions& options) {
    static const bool toolkit_found = (prepare_tk_runtime(), true);
    (void)toolkit_found;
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
