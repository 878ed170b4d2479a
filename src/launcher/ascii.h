// ASCII case folding for names the system compares without regard to case
// (file extensions, URL schemes, header values). Bytes outside ASCII stay as
// they are, so UTF-8 text passes through unchanged. Any thread.
#pragma once

#include <string>
#include <string_view>

namespace tavirel::launcher {

inline std::string lower_ascii(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lowered;
}

}  // namespace tavirel::launcher
