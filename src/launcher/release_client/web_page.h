// Recognising a web page where the launcher expected a file or a JSON reply: a
// network's sign-in page, a security program's blocking page or a wrong address
// answers every request with HTML. Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

#include "launcher/ascii.h"

namespace tavirel::launcher {

// True when `head`, the start of a reply, reads as an HTML page: after a UTF-8
// byte-order mark, white space and an XML declaration (an XHTML page), one of
// the tags a page begins with.
inline bool looks_like_html(std::string_view head) {
  const auto skip_space = [&] {
    while (!head.empty() && (head.front() == ' ' || head.front() == '\t' || head.front() == '\r' || head.front() == '\n'))
      head.remove_prefix(1);
  };
  if (head.starts_with("\xEF\xBB\xBF")) head.remove_prefix(3);
  skip_space();
  if (lower_ascii(head.substr(0, 5)) == "<?xml") {
    const std::size_t end = head.find("?>");
    if (end == std::string_view::npos) return false;
    head.remove_prefix(end + 2);
    skip_space();
  }
  const std::string start = lower_ascii(head.substr(0, 32));
  for (std::string_view tag : {"<!doctype html", "<html", "<head", "<body", "<meta", "<title", "<!--", "<script"})
    if (start.starts_with(tag)) return true;
  return false;
}

// True for a Content-Type that names an HTML or XHTML page.
inline bool is_html_type(std::string_view content_type) {
  const std::string type = lower_ascii(content_type);
  return type.find("text/html") != std::string::npos || type.find("application/xhtml+xml") != std::string::npos;
}

}  // namespace tavirel::launcher
