/*
 * Decides by its text alone whether an address counts as a web address, and passes only those that
 * do to the system's open action.
 */
#include "launcher/ui/pages/web_address.h"

#include <algorithm>
#include <cctype>

#include "platform/platform.h"

namespace tavirel::launcher::ui {

namespace {

constexpr std::size_t MAX_LENGTH = 2048;

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  return std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
    // std::tolower is undefined for negative values, which a plain char can hold for non-ASCII
    // bytes.
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
}

}  // namespace

bool is_web_address(std::string_view url) {
  if (url.size() > MAX_LENGTH) return false;
  std::string_view rest;
  if (starts_with_nocase(url, "https://")) {
    rest = url.substr(8);
  } else if (starts_with_nocase(url, "http://")) {
    rest = url.substr(7);
  } else {
    return false;
  }
  // A host comes first: not empty, and not a path, query or fragment.
  if (rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#') return false;
  return std::none_of(url.begin(), url.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7f;
  });
}

bool open_web_address(std::string_view url) {
  if (!is_web_address(url)) return false;
  // shell_open gives a true value on failure, hence the negation.
  return !platform::shell_open(url);
}

}  // namespace tavirel::launcher::ui
