// Products that serve a local web page: finding the page on the product's
// port range (its Server header must begin with the product's marker)
// and opening it in the default browser.
// Worker threads only (a scan may take up to the probe time-out per port); no
// shared state. Never throws for network problems: a port that fails is skipped.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "launcher/catalog.h"

namespace tavirel::launcher::installer {

// "http://127.0.0.1:{port}/" of the first port in the range whose page answers
// 2xx with the product's Server marker; absent when none does.
std::optional<std::string> local_ui_url(const catalog::ProductDescription& product);

// Looks for the page until `wait` has passed (once with no wait); returns its
// address.
std::optional<std::string> find_local_ui(const catalog::ProductDescription& product,
                                         std::chrono::milliseconds wait = std::chrono::milliseconds(0));
// find_local_ui, then opens the page with the shell; returns the address found
// (whether or not the shell could open it).
std::optional<std::string> open_local_ui(const catalog::ProductDescription& product,
                                         std::chrono::milliseconds wait = std::chrono::milliseconds(0));

}  // namespace tavirel::launcher::installer
