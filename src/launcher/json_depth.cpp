#include "launcher/json_depth.h"

namespace tavirel::launcher {

bool json_depth_within(std::string_view text, int limit) {
  int depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    switch (text[i]) {
      case '[':
      case '{':
        if (++depth > limit) return false;
        break;
      case ']':
      case '}':
        --depth;
        break;
      case '"':
        // To the closing quote; a backslash takes the byte after it along, so
        // an escaped quote or bracket never counts.
        for (++i; i < text.size() && text[i] != '"'; ++i)
          if (text[i] == '\\') ++i;
        break;
      default:
        break;
    }
  }
  return true;
}

}  // namespace tavirel::launcher
