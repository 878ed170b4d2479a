// The shapes history::fmt_when may give: the words for never and for a time no
// calendar shows, today's or yesterday's clock time, or a month and day that exist.
#pragma once

#include <regex>
#include <string>

namespace tavirel::fuzz {

inline bool is_time_words(const std::string& text) {
  static const std::regex WORDS(
      "실행한 적 없음|알 수 없음"
      "|(오늘|어제) ([01][0-9]|2[0-3]):[0-5][0-9]"
      "|([1-9]|1[0-2])월 ([1-9]|[12][0-9]|3[01])일");
  return std::regex_match(text, WORDS);
}

}  // namespace tavirel::fuzz
