/*
 * Maps page keys to factories, so that MainFrame can create a page without knowing its class. The
 * built-in pages are added when the registry is first asked for, and make calls the factory anew
 * each time; keeping one view per key is left to MainFrame::views_.
 */
#include "launcher/ui/shell/view.h"

#include <stdexcept>

#include "launcher/ui/pages/dashboard_view.h"
#include "launcher/ui/pages/detail_view.h"
#include "launcher/ui/pages/home_view.h"
#include "launcher/ui/pages/runs_view.h"
#include "launcher/ui/pages/settings_view.h"

namespace tavirel::launcher::ui {

PageRegistry& PageRegistry::instance() {
  // A function-local static: the lambda runs once, and no caller sees the registry before these
  // pages are in it.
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

// Adding a key again replaces its factory, but views already made stay as they are.
void PageRegistry::add(std::string key, ViewFactory factory) { factories_[std::move(key)] = std::move(factory); }

bool PageRegistry::knows(std::string_view key) const { return factories_.contains(key); }

std::unique_ptr<View> PageRegistry::make(std::string_view key, tk::Widget& content, MainFrame& main) const {
  const auto found = factories_.find(key);
  if (found == factories_.end()) throw std::invalid_argument("no page is registered for \"" + std::string(key) + "\"");
  return found->second(content, main);
}

}  // namespace tavirel::launcher::ui
