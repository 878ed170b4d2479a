// Addresses from the release server (links and banners of the home page) that
// the launcher hands to the system's default open action. Only web addresses
// are opened: a "file:", "javascript:" or program path from a compromised or
// mistaken server would otherwise run or open whatever it names.
// Any thread (open_web_address: wherever platform::shell_open may run).
#pragma once

#include <string_view>

namespace tavirel::launcher::ui {

// True for an "http://" or "https://" address (scheme in any case) with a host
// and no blanks or control characters, at most 2048 bytes long.
bool is_web_address(std::string_view url);

// Opens `url` in the default web browser when it is a web address; false (and
// nothing happens) otherwise or when the system refuses.
bool open_web_address(std::string_view url);

}  // namespace tavirel::launcher::ui
