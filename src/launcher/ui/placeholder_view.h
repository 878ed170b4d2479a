// The stand-in page for a page key whose own view is not registered: the page's
// name, how many products (or records) it covers, and the controller's loading
// or offline state, so that no page is ever a blank area.
// Interface thread only.
#pragma once

#include <memory>
#include <string>

#include "launcher/ui/view.h"

namespace tavirel::launcher::ui {

class PlaceholderView : public View {
 public:
  PlaceholderView(std::string key, tk::Widget& content, MainFrame& main);
  tk::Widget& widget() override { return *page_; }
  void reload() override { show({}); }
  void show(const std::string& product) override;

 private:
  std::string key_;
  MainFrame& main_;
  std::shared_ptr<RepaintSafeScrollableFrame> page_;
};

}  // namespace tavirel::launcher::ui
