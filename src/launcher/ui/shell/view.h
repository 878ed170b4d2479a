// The pages of the launcher window and their registry. Every page is a View:
// created on its first selection with the content frame and the controller
// frame, kept for the window's life, hidden while another page is shown, and
// redrawn from the controller's state on every selection (reload, or show with
// a product code for the product pages).
//
// Interface thread only. A page's redraw that fails is reported through the
// window's callback failure report; the page stays as it was.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/ui/kit/kit.h"

namespace tavirel::launcher::ui {

class MainFrame;

class View {
 public:
  virtual ~View() = default;
  // The widget placed in the content frame.
  virtual tk::Widget& widget() = 0;
  // Redraws the whole page from the controller's state.
  virtual void reload() = 0;
  // Product pages: redraws the page of `product` (others: reload()).
  virtual void show(const std::string& product) {
    (void)product;
    reload();
  }
  // Redraws the progress of one job only; pages without job progress ignore it.
  virtual void update_job(const std::string& product) { (void)product; }
  // Redraws what shows the status reports of `products`; pages without them
  // ignore it.
  virtual void update_reports(const std::vector<std::string>& products) { (void)products; }
  // Brings the product cards up to date in place; false when the page must be
  // redrawn whole instead.
  virtual bool refresh_states() { return false; }
  // The page is shown again after another one: it brings itself up to date,
  // by default by redrawing whole.
  virtual void revisit() { reload(); }
};

// Makes the view of one page key.
using ViewFactory = std::function<std::unique_ptr<View>(tk::Widget& content, MainFrame& main)>;

// The page registry: "home", "dash", "runs", "settings" and "detail" (every
// "p:{code}" target). Pages register their factory here; making a page of a key
// without one is the caller's error (std::invalid_argument).
class PageRegistry {
 public:
  static PageRegistry& instance();
  void add(std::string key, ViewFactory factory);
  bool knows(std::string_view key) const;
  std::unique_ptr<View> make(std::string_view key, tk::Widget& content, MainFrame& main) const;

 private:
  std::map<std::string, ViewFactory, std::less<>> factories_;
};

}  // namespace tavirel::launcher::ui
