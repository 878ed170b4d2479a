// The verified download: an archive named by the release server is streamed to a
// partial file of its own beside the destination ("<destination>.<pid>.<n>.part",
// unique per process and attempt) in 256 KiB pieces, hashed on the fly, checked
// against the server's SHA-256 and then renamed into place; so the file renamed
// is exactly the bytes that were hashed.
// Runs on the worker thread of the job that calls it; the progress callback is
// invoked on that thread. Failures throw InstallerError with a Korean message
// that names what came when it was plainly not the archive (not_the_file.h) and
// a full disk as one; TransferError when the transfer itself failed. The
// partial file is deleted unless the final rename is what failed, or a
// resumable download was cut or answered with something else.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "launcher/installer/errors.h"
#include "launcher/installer/not_the_file.h"
#include "launcher/module_settings.h"
#include "launcher/release_client/records.h"

namespace tavirel::launcher::installer {

// Progress of a step: its Korean stage text, the amount done and the total.
using ProgressCb = std::function<void(std::string_view stage, std::int64_t done, std::int64_t total)>;

inline constexpr std::size_t DOWNLOAD_CHUNK = 262144;
inline constexpr double DOWNLOAD_TIMEOUT = 30;

struct DownloadSettings {
  double timeout = DOWNLOAD_TIMEOUT;  // seconds without progress before a download fails
};
ModuleSettings<DownloadSettings>& download_settings();

// Downloads the archive the download information names (its address, file name,
// digest, size and version) into the downloads folder, after checking the file
// name; returns its path, which is the owner's alone (archive_path), so what the
// caller unpacks is exactly what was verified even while another product's or
// runtime's archive of the same name arrives. `owner` is the product code, or
// "runtime-{name}", or "launcher" for the launcher's own update. An interrupted
// download leaves its partial file, and the next download of the same owner,
// version, file name and digest continues it (Range with If-Range) after hashing
// what is there; a server that sends the whole file instead, or says the range
// cannot be served, starts it over. The finished file is always verified whole.
// First of all, with keys pinned, the publisher's signature of `info` is
// required (publisher_signature.h): a release it refuses touches no file.
std::filesystem::path download_archive(const api::DownloadInfo& info, const ProgressCb& progress,
                                       std::string_view owner);

// Where the archive `file_name` (a checked file name) of `owner` is downloaded:
// the downloads folder, the owner and "@" before the server's name; one that
// would be too long for the system becomes "{owner}@archive.zip".
std::filesystem::path archive_path(std::string_view owner, std::string_view file_name);

// The lock file of a resumable partial download ends so; the partial file beside
// it adds ".part". Both stay in the downloads folder between attempts.
inline constexpr std::string_view RESUME_SUFFIX = ".resume";
inline std::filesystem::path resume_partial_of(const std::filesystem::path& lock_file) {
  std::filesystem::path partial = lock_file;
  partial += ".part";
  return partial;
}

// Renames `from` to `to`, retrying while the system refuses it (a virus scanner or
// indexer holding the file): 20 attempts, 0.25 s apart. Returns false when every
// attempt was refused.
bool rename_with_retries(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace tavirel::launcher::installer
