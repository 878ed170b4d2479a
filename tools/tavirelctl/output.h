// What tavirelctl prints: text for people on standard output, notes and errors
// on standard error, or with --json one JSON document on standard output. All
// text is UTF-8. Names and messages in the text come from the release server
// and the products, so the text output shows their control characters escaped
// (escape_controls): an ESC sequence, a CR or a BEL in a product name could
// otherwise retitle or clear the terminal or hide lines. The JSON document
// stays exact; its control characters are JSON escapes anyway.
//
// Threads: the main thread only (commands print from there; progress callbacks
// of the core run on the caller's thread too).
// Failures: none; a closed output is the reader's loss.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tavirel::tavirelctl {

using Json = nlohmann::ordered_json;

class Output {
 public:
  explicit Output(bool json) : json_(json) {}

  bool json() const { return json_; }

  // A line of the text output; nothing in JSON mode.
  void line(std::string_view text) const;
  // A note for the person at the terminal (standard error, both modes).
  void note(std::string_view text) const;
  // An error message (standard error, both modes).
  void error(std::string_view message) const;
  // The JSON document (only in JSON mode; "command" is set by the caller).
  void document(const Json& value) const;

 private:
  bool json_;
};

// `text` with every control character but the line break and the tab written
// as "\xHH" (C0 controls, DEL and the C1 controls U+0080-U+009F, which some
// terminals obey too); everything else as it stands.
std::string escape_controls(std::string_view text);

// Columns on a terminal: Hangul, CJK and other wide characters count two, a
// control character the four of its escape.
std::size_t display_width(std::string_view utf8);
// `text` followed by blanks up to `width` columns.
std::string pad(std::string_view text, std::size_t width);

// Rows of cells as aligned lines, two blanks between columns, the last column
// unpadded.
std::vector<std::string> aligned(const std::vector<std::vector<std::string>>& rows);

// "3분 전", "5시간 전", "2일 전" for an age in seconds ("방금" under a minute).
std::string age_text(std::int64_t seconds);

// The Korean message of a failure as the user sees it: the core's own message
// for its errors, a sentence naming the file or program for system failures.
std::string message_of(const std::exception& error);

}  // namespace tavirel::tavirelctl
