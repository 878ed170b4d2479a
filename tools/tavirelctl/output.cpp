/*
 * Turns text and failures into what the terminal shows. One UTF-8 decoder serves both the escaping
 * of control characters and the column count, so a cell padded by its measured width still lines
 * up after line() has escaped it. The text and JSON writers test the same flag in opposite senses,
 * so a command can call both for each result and only one reaches standard output.
 */
#include "output.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "platform/platform.h"

namespace tavirel::tavirelctl {

void Output::line(std::string_view text) const {
  if (json_) return;
  std::cout << escape_controls(text) << '\n';
}

void Output::note(std::string_view text) const { std::cerr << escape_controls(text) << '\n'; }

void Output::error(std::string_view message) const { std::cerr << escape_controls(message) << '\n'; }

void Output::document(const Json& value) const {
  if (!json_) return;
  // The replace handler matters: by default dump() throws on invalid UTF-8, while here a bad byte
  // becomes U+FFFD and the document is still written. Hangul stays readable because ensure_ascii
  // is off.
  std::cout << value.dump(2, ' ', /*ensure_ascii=*/false, Json::error_handler_t::replace) << '\n';
}

namespace {

// Decodes one UTF-8 sequence at `i`; a malformed byte counts as one character.
char32_t next_code_point(std::string_view text, std::size_t& i) {
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  const unsigned char lead = byte(i);
  std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
  // A sequence cut off by the end of the text is taken one byte at a time, so the loop below never
  // reads past the end.
  if (i + length > text.size()) length = 1;
  // The mask keeps the payload bits of the lead byte. For ED 95 9C the length is 3 and the mask
  // 0x0F, so the value goes 0xD, 0x355, 0xD55C, a Hangul syllable.
  char32_t value = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) value = (value << 6) | (byte(i + k) & 0x3F);
  i += length;
  return value;
}

bool is_wide(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) ||   // Hangul Jamo
         (c >= 0x2E80 && c <= 0xA4CF) ||   // CJK radicals .. Yi
         (c >= 0xAC00 && c <= 0xD7A3) ||   // Hangul syllables
         (c >= 0xF900 && c <= 0xFAFF) ||   // CJK compatibility ideographs
         (c >= 0xFE30 && c <= 0xFE4F) ||   // CJK compatibility forms
         (c >= 0xFF00 && c <= 0xFF60) ||   // full-width forms
         (c >= 0xFFE0 && c <= 0xFFE6) ||
         (c >= 0x1F300 && c <= 0x1FAFF) ||  // pictographs
         (c >= 0x20000 && c <= 0x3FFFD);
}

bool is_control(char32_t c) { return (c < 0x20 && c != '\n' && c != '\t') || (c >= 0x7F && c <= 0x9F); }

constexpr std::size_t ESCAPE_WIDTH = 4;  // "\x1B"

}  // namespace

std::string escape_controls(std::string_view text) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const char32_t c = next_code_point(text, i);
    if (!is_control(c)) {
      shown.append(text.substr(start, i - start));
      continue;
    }
    shown += "\\x";
    // Two digits are enough, since is_control accepts nothing above 0x9F. U+009B, two bytes in
    // UTF-8, comes out as the four columns "\x9B".
    shown += HEX[(c >> 4) & 0xF];
    shown += HEX[c & 0xF];
  }
  return shown;
}

std::size_t display_width(std::string_view utf8) {
  std::size_t width = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    const char32_t c = next_code_point(utf8, i);
    width += is_control(c) ? ESCAPE_WIDTH : is_wide(c) ? 2 : 1;
  }
  return width;
}

std::string pad(std::string_view text, std::size_t width) {
  std::string padded(text);
  const std::size_t used = display_width(text);
  // Text that is already too wide stays uncut. Without the test the unsigned subtraction would
  // wrap to a huge count.
  if (used < width) padded.append(width - used, ' ');
  return padded;
}

std::vector<std::string> aligned(const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::size_t> widths;
  for (const auto& row : rows)
    for (std::size_t column = 0; column < row.size(); ++column) {
      // Rows may differ in length. Columns are visited from 0 upwards, so one push is enough to
      // make room for the current one.
      if (widths.size() <= column) widths.push_back(0);
      widths[column] = std::max(widths[column], display_width(row[column]));
    }
  std::vector<std::string> lines;
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t column = 0; column < row.size(); ++column) {
      if (column + 1 == row.size()) {
        line += row[column];
      } else {
        line += pad(row[column], widths[column]) + "  ";
      }
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(std::move(line));
  }
  return lines;
}

// Division drops the remainder: 7199 seconds is still one hour. A negative age, as from a clock
// set back, falls in the first case.
std::string age_text(std::int64_t seconds) {
  if (seconds < 60) return "방금";
  if (seconds < 3600) return std::to_string(seconds / 60) + "분 전";
  if (seconds < 86400) return std::to_string(seconds / 3600) + "시간 전";
  return std::to_string(seconds / 86400) + "일 전";
}

std::string message_of(const std::exception& error) {
  // filesystem_error derives from system_error, so it has to be tested first or its path would be
  // lost.
  if (const auto* file_error = dynamic_cast<const std::filesystem::filesystem_error*>(&error)) {
    std::string message = "파일 작업에 실패했습니다: " + platform::error_text(file_error->code());
    if (!file_error->path1().empty()) message += " (" + platform::path_to_utf8(file_error->path1()) + ")";
    return message;
  }
  if (dynamic_cast<const std::system_error*>(&error))
    return std::string("프로그램을 시작하지 못했습니다: ") + error.what();
  return error.what();
}

}  // namespace tavirel::tavirelctl
