// Files replaced on a writer thread, so that a caller never waits on the disk for
// a file whose loss costs nothing but time (a cache). Any thread.
#pragma once

#include <filesystem>
#include <string>

namespace tavirel::launcher::background_writer {

// Replaces `file` with `text` (json_file::write_text: parent folders created, a
// temporary file renamed over the old one) on the writer thread. A text still
// waiting for the same file is dropped for this newer one, so the file always
// ends with the newest text. A failed write leaves the earlier file whole and is
// not reported.
void replace_later(const std::filesystem::path& file, std::string text) noexcept;

// Returns once every text handed over before the call is written or has failed.
// A normal exit of the process waits the same way.
void wait() noexcept;

}  // namespace tavirel::launcher::background_writer
