#include "launcher/installer/download.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "launcher/installer/internal.h"
#include "launcher/installer/names.h"
#include "launcher/installer/work_locks.h"
#include "launcher/openssl_library.h"
#include "launcher/paths.h"
#include "launcher/transport.h"

namespace tavirel::launcher::installer {

namespace {

// SHA-256 computed piece by piece.
class Sha256 {
 public:
  Sha256() : crypto_(crypto()), context_(crypto_.evp_md_ctx_new(), crypto_.evp_md_ctx_free) {
    if (!context_ || crypto_.evp_digest_init_ex(context_.get(), crypto_.evp_sha256(), nullptr) != 1)
      throw InstallerError("다운로드에 실패했습니다: SHA-256을 계산할 수 없습니다");
  }
  void update(const char* data, std::size_t size) { crypto_.evp_digest_update(context_.get(), data, size); }
  std::string hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    crypto_.evp_digest_final_ex(context_.get(), digest, &length);
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
      text += DIGITS[digest[i] >> 4];
      text += DIGITS[digest[i] & 15];
    }
    return text;
  }

 private:
  static const openssl::Functions& crypto() {
    try {
      return openssl::library();
    } catch (const std::runtime_error& error) {
      throw InstallerError(std::string("다운로드에 실패했습니다: SHA-256을 계산할 수 없습니다 (") + error.what() + ")");
    }
  }

  const openssl::Functions& crypto_;
  std::unique_ptr<EVP_MD_CTX, decltype(openssl::Functions::evp_md_ctx_free)> context_;
};

struct Fetched {
  std::string digest;
  std::int64_t bytes = 0;
};

// Streams the body into `partial`; returns the digest and length of what was
// written. Throws what failed.
Fetched fetch(const std::string& url, const fs::path& partial, std::int64_t size, const ProgressCb& progress) {
  transport::Response response = transport::urlopen({.url = url}, download_settings().get()->timeout);
  std::ofstream out(partial, std::ios::binary | std::ios::trunc);
  if (!out) throw fs::filesystem_error("파일을 만들 수 없습니다", partial, std::make_error_code(std::errc::io_error));
  Sha256 digest;
  std::vector<char> buffer(DOWNLOAD_CHUNK);
  std::int64_t done = 0;
  while (const std::size_t got = response.read(buffer.data(), buffer.size())) {
    out.write(buffer.data(), static_cast<std::streamsize>(got));
    if (!out) throw fs::filesystem_error("파일을 쓸 수 없습니다", partial, std::make_error_code(std::errc::io_error));
    digest.update(buffer.data(), got);
    done += static_cast<std::int64_t>(got);
    if (progress) progress("다운로드 중", done, size != 0 ? size : done);
  }
  out.close();
  if (!out) throw fs::filesystem_error("파일을 쓸 수 없습니다", partial, std::make_error_code(std::errc::io_error));
  return {digest.hex(), done};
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

void _download(const std::string& url, const fs::path& destination, std::string_view sha256, std::int64_t size,
               const ProgressCb& progress) {
  const fs::path partial = unique_partial(destination);
  Fetched fetched;
  try {
    fetched = fetch(url, partial, size, progress);
  } catch (const std::exception& error) {
    remove_quietly(partial);
    throw InstallerError(std::string("다운로드에 실패했습니다: ") + error.what());
  }
  // The digest is of the bytes written to this partial file, which nobody else
  // writes; a length that differs means the file is not what was hashed.
  if ((!sha256.empty() && sha256 != fetched.digest) || !holds_exactly(partial, fetched.bytes)) {
    remove_quietly(partial);
    throw InstallerError("받은 파일이 손상되었습니다 (체크섬 불일치). 다시 시도해 주세요.");
  }
  // The downloads folder is swept by installs of other processes: the rename is
  // made under the lock the sweep holds, so a sweep that judged an older file of
  // this name stale never deletes this one instead.
  platform::FileLock swept;
  if (destination.parent_path() == paths::downloads_dir()) {
    try {
      swept = lock_downloads();
    } catch (const InstallerError&) {
      remove_quietly(partial);
      throw;
    }
  }
  std::error_code ec;
  fs::remove(destination, ec);
  if (!rename_with_retries(partial, destination))
    throw InstallerError("다운로드 파일을 다른 프로그램이 사용 중입니다. 잠시 후 다시 시도해 주세요.");
}

}  // namespace tavirel::launcher::installer

namespace tavirel::launcher::installer {

std::string reply_text(const nlohmann::ordered_json& reply, std::string_view field) {
  if (!reply.is_object()) return {};
  auto it = reply.find(std::string(field));
  if (it == reply.end() || it->is_null()) return {};
  return it->is_string() ? it->get<std::string>() : it->dump();
}

fs::path download_archive(const nlohmann::ordered_json& reply, const ProgressCb& progress) {
  const fs::path archive =
      paths::downloads_dir() / platform::path_from_utf8(safe_file_name(reply_text(reply, "file_name")));
  std::int64_t size = 0;
  if (auto it = reply.find("size"); it != reply.end() && it->is_number())
    size = it->is_number_float() ? static_cast<std::int64_t>(it->get<double>()) : it->get<std::int64_t>();
  _download(reply_text(reply, "url"), archive, reply_text(reply, "sha256"), size, progress);
  return archive;
}

}  // namespace tavirel::launcher::installer
