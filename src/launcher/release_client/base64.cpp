/*
 * Converts between bytes and padded Base64 text, three bytes to four characters, through a 24-bit
 * group. Decoding is strict: a wrong length, a foreign character, misplaced padding or an
 * oversized result gives an empty optional, while empty text gives an empty string.
 */
#include "launcher/release_client/base64.h"

#include <array>
#include <cstdint>

namespace tavirel::launcher::base64 {

namespace {

constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Inverts ALPHABET at compile time; -1 marks bytes outside it, '=' among them.
constexpr std::array<std::int8_t, 256> values() {
  std::array<std::int8_t, 256> table{};
  table.fill(-1);
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(ALPHABET[i])] = static_cast<std::int8_t>(i);
  return table;
}
constexpr std::array<std::int8_t, 256> VALUES = values();

}  // namespace

std::string encode(std::string_view bytes) {
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  // A short last group is filled with zero bits: "M" (0x4D) gives 0x4D0000, indexes 19 and 16, and
  // so "TQ==".
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t left = bytes.size() - i;
    std::uint32_t group = static_cast<unsigned char>(bytes[i]) << 16;
    if (left > 1) group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (left > 2) group |= static_cast<unsigned char>(bytes[i + 2]);
    text += ALPHABET[(group >> 18) & 63];
    text += ALPHABET[(group >> 12) & 63];
    text += left > 1 ? ALPHABET[(group >> 6) & 63] : '=';
    text += left > 2 ? ALPHABET[group & 63] : '=';
  }
  return text;
}

std::optional<std::string> decode(std::string_view text, std::size_t max_bytes) {
  // A coarse bound before the exact one below: with max_bytes 4, two groups pass here and three
  // are refused.
  if (text.size() % 4 != 0 || text.size() / 4 > max_bytes / 3 + 1) return std::nullopt;
  const std::size_t padding = text.ends_with("==") ? 2 : text.ends_with("=") ? 1 : 0;
  const std::size_t size = text.size() / 4 * 3 - padding;
  if (size > max_bytes) return std::nullopt;
  std::string bytes;
  bytes.reserve(size);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    std::uint32_t group = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      const char c = text[i + j];
      const bool pad = last && j >= 4 - padding;
      // Refuses '=' anywhere but in the counted padding, such as in an earlier group.
      if (pad != (c == '=')) return std::nullopt;
      const std::int8_t value = pad ? 0 : VALUES[static_cast<unsigned char>(c)];
      if (value < 0) return std::nullopt;
      group = group << 6 | static_cast<std::uint32_t>(value);
    }
    // Bits beyond the last byte must be zero, so every byte string has one text.
    if (last && padding == 2 && (group & 0xffff) != 0) return std::nullopt;
    // "TWE=" leaves these bits zero and passes; "TWF=" leaves 0x40 and is refused.
    if (last && padding == 1 && (group & 0xff) != 0) return std::nullopt;
    bytes += static_cast<char>(group >> 16);
    if (!last || padding < 2) bytes += static_cast<char>((group >> 8) & 0xff);
    if (!last || padding < 1) bytes += static_cast<char>(group & 0xff);
  }
  return bytes;
}

}  // namespace tavirel::launcher::base64
