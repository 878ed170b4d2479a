// Lower-case hex digits of a byte string, shared by both sides of the seam.
#pragma once

#include <cstddef>
#include <string>

namespace tavirel::platform {

inline std::string lower_hex(const unsigned char* bytes, std::size_t size) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string text;
  text.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    text += DIGITS[bytes[i] >> 4];
    text += DIGITS[bytes[i] & 15];
  }
  return text;
}

}  // namespace tavirel::platform
