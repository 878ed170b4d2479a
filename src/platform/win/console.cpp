// UTF-8 output on a Windows console without touching its code page. The output
// code page belongs to the console, not to this process: cmd, PowerShell and
// every program started in the same window after us read it, so a program that
// sets it to UTF-8 and leaves garbles the text of the next one (PowerShell 5.1
// decodes the output of programs in a pipeline with it). Text for a console is
// therefore written as UTF-16 with WriteConsoleW, which every console shows
// whatever its code page and font; a stream redirected to a file or a pipe keeps
// the UTF-8 bytes.
#include <windows.h>

#include <algorithm>
#include <iostream>
#include <streambuf>
#include <string>

#include "platform/platform.h"
#include "platform/win/wide.h"

namespace tavirel::platform {

namespace {

// The length of `text` without a UTF-8 sequence cut short at its end.
std::size_t complete_length(const std::string& text) {
  const std::size_t size = text.size();
  for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
    const auto byte = static_cast<unsigned char>(text[size - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return length > back ? size - back : size;
  }
  return size;
}

// Collects UTF-8 and hands it to the console line by line (and on flush), a
// sequence cut at the end of a write kept until its remaining bytes come.
class ConsoleBuffer : public std::streambuf {
 public:
  explicit ConsoleBuffer(HANDLE console) : console_(console) {}

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    pending_ += traits_type::to_char_type(c);
    if (c == '\n' || pending_.size() >= FLUSH_SIZE) write_complete();
    return c;
  }

  std::streamsize xsputn(const char* text, std::streamsize count) override {
    pending_.append(text, static_cast<std::size_t>(count));
    if (pending_.find('\n', pending_.size() - static_cast<std::size_t>(count)) != std::string::npos ||
        pending_.size() >= FLUSH_SIZE)
      write_complete();
    return count;
  }

  int sync() override { return write_complete() ? 0 : -1; }

 private:
  static constexpr std::size_t FLUSH_SIZE = 4096;

  // Writes all but a trailing incomplete UTF-8 sequence.
  bool write_complete() {
    const std::size_t end = complete_length(pending_);
    const std::wstring wide = win::to_wide(std::string_view(pending_).substr(0, end));
    pending_.erase(0, end);
    for (std::size_t done = 0; done < wide.size();) {
      DWORD written = 0;
      const auto chunk = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 8192));
      if (!::WriteConsoleW(console_, wide.data() + done, chunk, &written, nullptr) || written == 0) return false;
      done += written;
    }
    return true;
  }

  HANDLE console_;
  std::string pending_;
};

// The handle when it is a console (GetConsoleMode fails for files, pipes and
// the null device).
HANDLE console_of(DWORD which) {
  const HANDLE handle = ::GetStdHandle(which);
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) ? handle : nullptr;
}

void write_to_console(std::ostream& stream, DWORD which) {
  const HANDLE console = console_of(which);
  if (!console) return;
  stream.flush();
  // Never freed: the streams are flushed once more when the process ends, after
  // every static object of ours may be gone.
  stream.rdbuf(new ConsoleBuffer(console));
}

}  // namespace

void use_utf8_console() {
  write_to_console(std::cout, STD_OUTPUT_HANDLE);
  write_to_console(std::cerr, STD_ERROR_HANDLE);
}

}  // namespace tavirel::platform
