/*
 * Maps page keys to the functions that build their views, so that a page can be opened by its key
 * alone. The shared registry fills itself with the built-in pages on first use. add puts in
 * further factories, and make looks the key up and builds the view, or a placeholder when there is
 * no factory.
 */
#include "launcher/ui/view.h"

#include <cassert>

#include "launcher/ui/dashboard_view.h"
#include "launcher/ui/detail_view.h"
#include "launcher/ui/home_view.h"
#include "launcher/ui/placeholder_view.h"
#include "launcher/ui/runs_view.h"
#include "launcher/ui/settings_view.h"

namespace tavirel::launcher::ui {

PageRegistry& PageRegistry::instance() {
  static PageRegistry registry = [] {
    PageRegistry pages;
    pages.add("home", [](tk::Widget& content, MainFrame& main) { return std::make_unique<HomeView>(content, main); });
    pages.add("dash", [](tk::Widget& content, MainFrame& main) { return std::make_unique<DashboardView>(content, main); });
    pages.add("runs", [](tk::Widget& content, MainFrame& main) { return std::make_unique<RunsView>(content, main); });
    pages.add("detail", [](tk::Widget& content, MainFrame& main) { return std::make_unique<DetailHost>(content, main); });
    pages.add("settings",
              [](tk::Widget& content, MainFrame& main) { return std::make_unique<SettingsView>(content, main); });
    return pages;
  }();
  return registry;
}

// A second add under the same key replaces the earlier factory.
void PageRegistry::add(std::string key, ViewFactory factory) { factories_[std::move(key)] = std::move(factory); }

// The five built-in keys count as known even without a factory; make then gives them the
// placeholder.
bool PageRegistry::knows(std::string_view key) const {
  return factories_.contains(key) || key == "home" || key == "dash" || key == "runs" || key == "settings" ||
         key == "detail";
}

std::unique_ptr<View> PageRegistry::make(std::string_view key, tk::Widget& content, MainFrame& main) const {
  // With NDEBUG the assert is gone and an unknown key gets the placeholder too.
  assert(knows(key) && "a page key outside the registry is the caller's error");
  if (auto found = factories_.find(key); found != factories_.end()) return found->second(content, main);
  return std::make_unique<PlaceholderView>(std::string(key), content, main);
}

}  // namespace tavirel::launcher::ui
