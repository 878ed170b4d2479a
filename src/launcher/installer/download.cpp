#include "launcher/installer/download.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "launcher/diagnostics.h"
#include "launcher/installer/halt_points.h"
#include "launcher/installer/internal.h"
#include "launcher/installer/names.h"
#include "launcher/installer/publisher_signature.h"
#include "launcher/installer/work_locks.h"
#include "launcher/paths.h"
#include "launcher/release_client/transport.h"
#include "launcher/release_client/web_page.h"
#include "platform/platform.h"

namespace tavirel::launcher::installer {

namespace {

// SHA-256 computed piece by piece by the system; a system that cannot is a failed
// download, said in the user's words.
class Sha256 {
 public:
  Sha256() : digest_(start()) {}
  void update(const char* data, std::size_t size) { digest_->update(data, size); }
  std::string hex() { return digest_->hex(); }

 private:
  static std::unique_ptr<platform::Sha256> start() {
    try {
      return std::make_unique<platform::Sha256>();
    } catch (const std::runtime_error& error) {
      throw InstallerError(std::string("다운로드에 실패했습니다: SHA-256을 계산할 수 없습니다 (") + error.what() + ")");
    }
  }

  std::unique_ptr<platform::Sha256> digest_;
};

struct Fetched {
  std::string digest;
  std::int64_t bytes = 0;     // the length of the whole file written
  std::int64_t received = 0;  // of which this attempt transferred
  bool web_page = false;      // the server called what it sent an HTML page
};

// Where a download writes and what it continues. A resumable partial file keeps
// the validator of the server's copy it holds (the entity tag, else the time of
// last change) in the note of its lock file.
struct Partial {
  fs::path file;
  fs::path lock_file;       // of a resumable partial file
  platform::FileLock lock;  // held for a resumable partial file only
  std::string validator;    // of the bytes already in `file`; empty: start afresh
};

// The partial file could not be made or written: the disk, not the network.
// Its bytes are of no use then (a full disk would refuse the rest too) and the
// space they take is what the user needs back.
struct PartialWriteFailure {
  std::error_code error;
};

// What the system said of the failed stream operation, through errno (a full
// disk: ENOSPC); an I/O error when it said nothing.
[[noreturn]] void write_failed() {
  throw PartialWriteFailure{{errno != 0 ? errno : EIO, std::generic_category()}};
}

// What arrived answering a continued download is not the file: said so, and
// the bytes received before stay for the next attempt.
struct NotTheFile {
  std::string message;
};

std::string write_failure_text(const std::error_code& error) {
  return "다운로드에 실패했습니다: " +
         write_failure_reason(error).value_or("파일을 쓸 수 없습니다 (" + describe(error) + ")");
}

// Hashes the first `bytes` bytes of `file` into `digest`; false when the file
// holds fewer.
bool hash_prefix(const fs::path& file, std::int64_t bytes, Sha256& digest) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> buffer(DOWNLOAD_CHUNK);
  while (bytes > 0 && in) {
    in.read(buffer.data(), static_cast<std::streamsize>(std::min<std::int64_t>(bytes, buffer.size())));
    const auto got = static_cast<std::int64_t>(in.gcount());
    if (got == 0) break;
    digest.update(buffer.data(), static_cast<std::size_t>(got));
    bytes -= got;
  }
  return bytes == 0;
}

// "bytes FIRST-LAST/TOTAL" that starts at `first`.
bool content_range_starts_at(const std::optional<std::string>& header, std::int64_t first) {
  const std::string expected = "bytes " + std::to_string(first) + "-";
  return header && header->rfind(expected, 0) == 0;
}

// The validator to continue this reply's bytes with: a strong entity tag, else
// the time of last change; empty when the server gave neither.
std::string validator_of(const transport::Response& response) {
  if (auto tag = response.header("ETag"); tag && !tag->empty() && tag->rfind("W/", 0) != 0) return *tag;
  if (auto changed = response.header("Last-Modified"); changed && !changed->empty()) return *changed;
  return {};
}

bool says_html(const transport::Response& response) {
  const auto type = response.header("Content-Type");
  return type && is_html_type(*type);
}

// Streams the body into `partial.file`, continuing the bytes already there when
// the partial holds a validator and the server agrees to send the rest; returns
// the digest and length of the whole file. Throws what failed.
Fetched fetch(const std::string& url, Partial& partial, std::int64_t size, const ProgressCb& progress) {
  std::error_code ec;
  const auto present = fs::file_size(partial.file, ec);
  std::int64_t kept = ec || partial.validator.empty() ? 0 : static_cast<std::int64_t>(present);
  if (size != 0 && kept >= size) kept = 0;  // nothing left to ask for: the copy is whole or wrong

  auto digest = std::make_unique<Sha256>();
  if (kept > 0 && !hash_prefix(partial.file, kept, *digest)) {
    kept = 0;
    digest = std::make_unique<Sha256>();
  }
  const bool continuing = kept > 0;
  transport::Request request{.url = url};
  if (kept > 0)
    request.headers = {{"Range", "bytes=" + std::to_string(kept) + "-"}, {"If-Range", partial.validator}};
  const double timeout = download_settings().get()->timeout;
  std::optional<transport::Response> opened;
  try {
    opened.emplace(transport::urlopen(request, timeout));
  } catch (const transport::HttpError& error) {
    // The server's copy is shorter than ours: it is another file now.
    if (kept == 0 || error.status() != 416) throw;
    kept = 0;
    digest = std::make_unique<Sha256>();
    opened.emplace(transport::urlopen({.url = url}, timeout));
  }
  transport::Response& response = *opened;
  // Anything but the rest of our bytes (a 200 from a server that ignores ranges
  // or whose copy changed) starts the file over.
  if (kept > 0 && !(response.status() == 206 && content_range_starts_at(response.header("Content-Range"), kept))) {
    if (response.status() == 206) {  // a part we did not ask for: fetch the whole file afresh
      response.close();
      opened.emplace(transport::urlopen({.url = url}, timeout));
    }
    kept = 0;
    digest = std::make_unique<Sha256>();
  }
  transport::Response& body = *opened;

  // When kept bytes are to be replaced, the start of the reply is read before
  // the partial file is touched: a page or an error answering a continued
  // download (a sign-in page that appeared meanwhile) must not replace them.
  const bool replacing_kept = continuing && kept == 0;
  std::vector<char> buffer(DOWNLOAD_CHUNK);
  std::size_t got = 0;
  bool ended = false;
  if (replacing_kept) {
    while (got < NOT_THE_FILE_HEAD && !ended) {
      const std::size_t more = body.read(buffer.data() + got, NOT_THE_FILE_HEAD - got);
      ended = more == 0;
      got += more;
    }
    if (auto arrived = not_the_file({buffer.data(), got}, ended, says_html(body))) throw NotTheFile{*arrived};
  }

  // The validator is stored before the first byte, so bytes written and then cut
  // off can be continued; a server without one gives a partial file nobody continues.
  partial.validator = validator_of(body);
  if (partial.lock) (void)partial.lock.write_note(partial.validator + "\n");

  errno = 0;
  std::ofstream out(partial.file, std::ios::binary | (kept > 0 ? std::ios::app : std::ios::trunc));
  if (!out) write_failed();
  Fetched fetched{.bytes = kept, .web_page = says_html(body)};
  if (progress) progress("다운로드 중", kept, size != 0 ? size : kept);
  if (!replacing_kept) got = body.read(buffer.data(), buffer.size());
  while (got != 0) {
    errno = 0;
    out.write(buffer.data(), static_cast<std::streamsize>(got));
    if (!out) write_failed();
    digest->update(buffer.data(), got);
    fetched.bytes += static_cast<std::int64_t>(got);
    fetched.received += static_cast<std::int64_t>(got);
    if (progress) progress("다운로드 중", fetched.bytes, size != 0 ? std::max(size, fetched.bytes) : fetched.bytes);
    got = ended ? 0 : body.read(buffer.data(), buffer.size());
  }
  errno = 0;
  out.close();
  if (!out) write_failed();
  fetched.digest = digest->hex();
  return fetched;
}

// A partial file of this download alone, beside the destination: the process id
// and a count of attempts in it, so that two downloads of one archive (two
// launchers, or a launcher and tavirelctl) never write into one file and each
// renames only the bytes it hashed itself.
fs::path unique_partial(const fs::path& destination) {
  static std::atomic<unsigned> attempts{0};
  std::string name = platform::path_to_utf8(destination.filename());
  // The suffix must fit the system's 255-character limit on names.
  if (name.size() > 200) name = "download";
  name += "." + std::to_string(platform::current_process_id()) + "." + std::to_string(attempts++) + ".part";
  return destination.parent_path() / platform::path_from_utf8(name);
}

// The partial file of this very archive that an interrupted attempt left, when
// no other download holds it: named by the key (owner, version, file name and
// digest), so it is continued only by a download of the same bytes. Otherwise
// (held by another download, or its lock cannot be taken) a partial of this
// download alone, which is not continued later.
Partial choose_partial(const fs::path& destination, std::string_view resume_key) {
  if (resume_key.empty()) return {.file = unique_partial(destination)};
  Sha256 key;
  key.update(resume_key.data(), resume_key.size());
  std::string name = platform::path_to_utf8(destination.filename());
  if (name.size() > 180) name = "download";
  name += "." + key.hex().substr(0, 16) + std::string(RESUME_SUFFIX);
  const fs::path lock_path = destination.parent_path() / platform::path_from_utf8(name);
  std::error_code ec;
  platform::FileLock lock = platform::try_lock_file(lock_path, ec);
  if (!lock) return {.file = unique_partial(destination)};
  std::string validator;
  std::ifstream note(lock_path, std::ios::binary);
  std::getline(note, validator);
  return {.file = resume_partial_of(lock_path), .lock_file = lock_path, .lock = std::move(lock), .validator = validator};
}

// What `file` (of `bytes` bytes) holds instead of an archive, if that is plain.
std::optional<std::string> what_arrived(const fs::path& file, std::int64_t bytes, bool said_html) {
  std::ifstream in(file, std::ios::binary);
  std::string head(NOT_THE_FILE_HEAD, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(in.gcount()));
  return not_the_file(head, static_cast<std::int64_t>(head.size()) == bytes, said_html);
}

bool holds_exactly(const fs::path& file, std::int64_t bytes) {
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  return !ec && size == static_cast<std::uintmax_t>(bytes);
}

}  // namespace

ModuleSettings<DownloadSettings>& download_settings() {
  static ModuleSettings<DownloadSettings> in_force(DownloadSettings{});
  return in_force;
}

bool rename_with_retries(const fs::path& from, const fs::path& to) {
  for (int attempt = 1;; ++attempt) {
    std::error_code ec;
    fs::rename(from, to, ec);
    if (!ec) return true;
    if (attempt == 20) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
}

std::int64_t _download(const std::string& url, const fs::path& destination, std::string_view sha256,
                       std::int64_t size, const ProgressCb& progress, std::string_view resume_key) {
  // Continuing bytes is safe only when the whole is verified at the end.
  Partial partial = choose_partial(destination, sha256.empty() ? std::string_view{} : resume_key);
  const bool resumable = static_cast<bool>(partial.lock);
  // Nothing is left to continue: the lock file goes too, released first so that
  // every system lets it go. A download that opened it just before works on a
  // file nobody else continues, and its own digest check guards what it renames.
  auto drop_lock_file = [&] {
    if (!resumable) return;
    partial.lock.unlock();
    std::error_code ignored;
    fs::remove(partial.lock_file, ignored);
  };
  auto forget_partial = [&] {
    remove_quietly(partial.file);
    drop_lock_file();
  };
  Fetched fetched;
  try {
    fetched = fetch(url, partial, size, progress);
  } catch (const PartialWriteFailure& failure) {
    forget_partial();
    throw InstallerError(write_failure_text(failure.error));
  } catch (const NotTheFile& refused) {
    if (!resumable || partial.validator.empty()) forget_partial();
    throw InstallerError(refused.message);
  } catch (const std::exception& error) {
    // What arrived of a file the server can name is kept for the next attempt.
    if (!resumable || partial.validator.empty()) forget_partial();
    // The user reads Korean only; libcurl's and the system's words go to the
    // error log.
    diagnostics::log_exception(std::current_exception(), {}, "download");
    if (const auto* transfer = dynamic_cast<const transport::UrlError*>(&error))
      throw TransferError("다운로드에 실패했습니다: " + transport::failure_reason(*transfer) + ". 잠시 후 다시 시도해 주세요.");
    throw InstallerError("다운로드에 실패했습니다: 예상하지 못한 오류가 발생했습니다. 잠시 후 다시 시도해 주세요.");
  }
  // The digest is of the bytes in this partial file, which nobody else writes
  // meanwhile; a length that differs means the file is not what was hashed.
  // No archive is empty, so an empty reply is refused even without a digest;
  // a mismatch says what came instead when that is plain.
  if (fetched.bytes == 0 || (!sha256.empty() && sha256 != fetched.digest) ||
      !holds_exactly(partial.file, fetched.bytes)) {
    const auto arrived = what_arrived(partial.file, fetched.bytes, fetched.web_page);
    forget_partial();
    throw InstallerError(arrived.value_or("받은 파일이 손상되었습니다 (체크섬 불일치). 다시 시도해 주세요."));
  }
  // The downloads folder is swept by installs of other processes: the rename is
  // made under the lock the sweep holds, so a sweep that judged an older file of
  // this name stale never deletes this one instead.
  platform::FileLock swept;
  if (destination.parent_path() == paths::downloads_dir()) {
    try {
      swept = lock_downloads();
    } catch (const InstallerError&) {
      forget_partial();
      throw;
    }
  }
  std::error_code ec;
  fs::remove(destination, ec);
  if (!rename_with_retries(partial.file, destination))
    throw InstallerError(in_use_message({destination, partial.file})
                             .value_or("다운로드 파일을 다른 프로그램이 사용 중입니다. 잠시 후 다시 시도해 주세요."));
  halt_point("download_renamed");
  drop_lock_file();
  return fetched.received;
}

}  // namespace tavirel::launcher::installer

namespace tavirel::launcher::installer {

fs::path archive_path(std::string_view owner, std::string_view file_name) {
  // "@" never occurs in an owner (a checked segment, or "runtime-" and one), so
  // two owners never share a name. Within an owner the work lock of its install
  // or fetch lets one download run at a time.
  std::string name = std::string(owner) + "@" + std::string(file_name);
  // Partial names add up to 40 characters, and a name must stay within 255.
  if (name.size() > 200) name = std::string(owner) + "@archive.zip";
  return paths::downloads_dir() / platform::path_from_utf8(name);
}

fs::path download_archive(const api::DownloadInfo& info, const ProgressCb& progress, std::string_view owner) {
  require_publisher_signature(info, owner);
  const fs::path archive = archive_path(owner, safe_file_name(info.file_name));
  std::string key;
  if (!owner.empty()) key = std::string(owner) + '\n' + info.version + '\n' + info.file_name + '\n' + info.sha256;
  _download(info.url, archive, info.sha256, info.size, progress, key);
  return archive;
}

}  // namespace tavirel::launcher::installer
