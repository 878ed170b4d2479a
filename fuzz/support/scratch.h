// What every fuzz target needs around the code it drives: fresh folders that go
// away afterwards, a data root of the process's own (TAVIREL_HOME), file writing,
// and the one way a broken invariant ends the run.
// Single-threaded, like libFuzzer's calls of the entry point. Failures to make a
// folder end the process: a target that cannot set up tests nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace tavirel::fuzz {

namespace fs = std::filesystem;

// A new empty folder below the system's temporary folder, deleted with
// everything in it (links removed, never followed) when this goes.
class Scratch {
 public:
  Scratch();
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// A data root for this process, made on first use and deleted at exit;
// TAVIREL_HOME names it, so the core's paths:: lie inside it.
const fs::path& data_root();

// Replaces `file` with the bytes, creating its folders.
void write_bytes(const fs::path& file, const std::uint8_t* data, std::size_t size);

// The fuzz input as text (any bytes, NUL included).
inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Reports a broken invariant of `target` and aborts, which libFuzzer and the
// replay both count as a finding.
[[noreturn]] void broken(std::string_view target, std::string_view what);

}  // namespace tavirel::fuzz

// Checks an invariant of the target named by FUZZ_TARGET (a string literal each
// target defines before including this header).
#define FUZZ_CHECK(condition, what) \
  ((condition) ? (void)0 : ::tavirel::fuzz::broken(FUZZ_TARGET, std::string("(" #condition ") ") + (what)))
