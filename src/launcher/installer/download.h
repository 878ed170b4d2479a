// The verified download: an archive named by the release server is streamed to a
// partial file of its own beside the destination ("<destination>.<pid>.<n>.part",
// unique per process and attempt) in 256 KiB pieces, hashed on the fly, checked
// against the server's SHA-256 and then renamed into place; so the file renamed
// is exactly the bytes that were hashed.
// Runs on the worker thread of the job that calls it; the progress callback is
// invoked on that thread. Failures throw InstallerError with a Korean message; the
// partial file is deleted unless the final rename is what failed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "launcher/installer/errors.h"
#include "launcher/module_settings.h"

namespace tavirel::launcher::installer {

// Progress of a step: its Korean stage text, the amount done and the total.
using ProgressCb = std::function<void(std::string_view stage, std::int64_t done, std::int64_t total)>;

inline constexpr std::size_t DOWNLOAD_CHUNK = 262144;
inline constexpr double DOWNLOAD_TIMEOUT = 30;

struct DownloadSettings {
  double timeout = DOWNLOAD_TIMEOUT;  // seconds without progress before a download fails
};
ModuleSettings<DownloadSettings>& download_settings();

// A field of a download-information reply as text: a string as it stands,
// absent or null as empty, anything else as its JSON text.
std::string reply_text(const nlohmann::ordered_json& reply, std::string_view field);

// Downloads the archive a download-information reply names ("url", "file_name",
// "sha256", "size") into the downloads folder, after checking the file name;
// returns its path.
std::filesystem::path download_archive(const nlohmann::ordered_json& reply, const ProgressCb& progress = {});

// Renames `from` to `to`, retrying while the system refuses it (a virus scanner or
// indexer holding the file): 20 attempts, 0.25 s apart. Returns false when every
// attempt was refused.
bool rename_with_retries(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace tavirel::launcher::installer
