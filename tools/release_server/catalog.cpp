#include "catalog.h"


#include <algorithm>
#include <cctype>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "launcher/app.h"
#include "launcher/ascii.h"
#include "launcher/installer/names.h"
#include "launcher/json_depth.h"
#include "launcher/release_client/server_json.h"
#include "platform/platform.h"
#include "signing.h"

namespace tavirel::release_server {

namespace installer = launcher::installer;

namespace {

constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";
constexpr std::size_t HASH_PIECE = 1 << 20;

std::string checked_segment(std::string_view value, std::string_view noun) {
  try {
    return installer::safe_segment(value, noun);
  } catch (const installer::InstallerError&) {
    throw CatalogError(400, "잘못된 " + std::string(noun) + " 이름입니다.");
  }
}

std::string checked_file_name(std::string_view value) {
  try {
    return installer::safe_file_name(value);
  } catch (const installer::InstallerError&) {
    throw CatalogError(400, "잘못된 파일 이름입니다.");
  }
}

// " (N번째 바이트 부근)" for the place the JSON library stops at in `text`, or
// nothing when it names none. Only the place is taken from the library; its own
// words are English and never reach the client.
std::string broken_place(const std::string& text) {
  try {
    if (nlohmann::json::parse(text).is_discarded()) return {};
  } catch (const nlohmann::json::parse_error& error) {
    return " (" + std::to_string(error.byte) + "번째 바이트 부근)";
  } catch (const nlohmann::json::exception&) {
  }
  return {};
}

bool ends_with_zip(std::string_view name) { return launcher::lower_ascii(name).ends_with(".zip"); }

}  // namespace

Catalog::Catalog(fs::path root) : root_(std::move(root)), files_(root_ / "files") {}

std::string Catalog::manifest_text() const {
  const fs::path file = root_ / "manifest.json";
  std::error_code error;
  if (!fs::is_regular_file(file, error)) throw CatalogError(500, "manifest.json 파일이 없습니다.");
  std::ifstream in(file, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  if (!in) throw CatalogError(500, "manifest.json 파일을 읽을 수 없습니다.");
  std::string text = content.str();
  // Editors on Windows like to start UTF-8 files with a byte-order mark, which a
  // JSON reader of the launcher would refuse; the document itself is unchanged.
  if (text.starts_with(UTF8_BOM)) text.erase(0, UTF8_BOM.size());
  // Checked as the launcher reads it: a number beyond a double's range or an
  // unpaired surrogate escape is valid JSON the launcher takes, so it is served.
  if (!launcher::json_depth_within(text))
    throw CatalogError(500, "manifest.json이 너무 깊이 중첩되어 있습니다 (최대 " +
                                std::to_string(launcher::MAX_JSON_DEPTH) + "단계).");
  const std::optional<launcher::server_json::Json> document = launcher::server_json::parse(text);
  if (!document) throw CatalogError(500, "manifest.json이 올바른 JSON이 아닙니다" + broken_place(text) + ".");
  if (!document->is_object()) throw CatalogError(500, "manifest.json의 최상위 값은 JSON 객체여야 합니다.");
  return text;
}

std::optional<fs::path> Catalog::find_archive(const std::string& product, const std::string& version) const {
  std::vector<std::pair<std::string, fs::path>> candidates;
  std::error_code error;
  const fs::path folder = files_ / platform::path_from_utf8(product) / platform::path_from_utf8(version);
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = platform::path_to_utf8(it->path().filename());
    if (name.starts_with(".")) continue;
    try {
      installer::safe_file_name(name);
      const fs::path resolved = installer::safe_child(files_, product + "/" + version + "/" + name, "파일");
      std::error_code type_error;
      if (fs::is_regular_file(resolved, type_error)) candidates.emplace_back(name, resolved);
    } catch (const installer::InstallerError&) {
      // A name the launcher would refuse, or a link leading out of files/.
    }
  }
  if (candidates.empty()) return std::nullopt;
  const auto best = std::min_element(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
    return std::make_tuple(!ends_with_zip(a.first), a.first) < std::make_tuple(!ends_with_zip(b.first), b.first);
  });
  return best->second;
}

Archive Catalog::release(std::string_view product_text, std::string_view version_text) {
  const std::string product = checked_segment(product_text, "제품");
  std::optional<fs::path> product_folder;
  try {
    product_folder = installer::safe_child(files_, product, "제품");
  } catch (const installer::InstallerError&) {
  }
  std::error_code error;
  if (!product_folder || !fs::is_directory(*product_folder, error))
    throw CatalogError(404, "등록되지 않은 제품입니다: " + product);

  std::string version;
  std::optional<fs::path> file;
  if (!version_text.empty()) {
    version = checked_segment(version_text, "버전");
    if (!fs::is_directory(files_ / product / version, error))
      throw CatalogError(404, product + " 제품에 " + version + " 버전이 없습니다.");
    file = find_archive(product, version);
    if (!file) throw CatalogError(404, product + " " + version + " 버전에 받을 파일이 없습니다.");
  } else {
    // The highest version among the folders that hold an archive, so a folder
    // made for an upload still in progress does not hide the current release.
    launcher::Version best;
    for (fs::directory_iterator it(files_ / product, error), end; !error && it != end; it.increment(error)) {
      const std::string name = platform::path_to_utf8(it->path().filename());
      try {
        installer::safe_segment(name, "버전");
      } catch (const installer::InstallerError&) {
        continue;
      }
      const launcher::Version parsed = launcher::parse_version(name);
      const bool better = !file || std::tie(parsed, name) > std::tie(best, version);
      if (!better) continue;
      if (auto found = find_archive(product, name)) {
        file = std::move(found);
        best = parsed;
        version = name;
      }
    }
    if (!file) throw CatalogError(404, product + " 제품에 받을 수 있는 버전이 없습니다.");
  }

  Archive archive;
  archive.version = version;
  archive.file_name = platform::path_to_utf8(file->filename());
  archive.path = *file;
  archive.size = fs::file_size(*file, error);
  if (error) throw CatalogError(404, "파일을 찾을 수 없습니다: " + archive.file_name);
  archive.sha256 = sha256_of(*file, archive.size);
  archive.signature = read_signature(file->parent_path());
  return archive;
}

fs::path Catalog::archive_file(std::string_view product, std::string_view version,
                               std::string_view file_name) const {
  const std::string relative =
      checked_segment(product, "제품") + "/" + checked_segment(version, "버전") + "/" + checked_file_name(file_name);
  try {
    fs::path resolved = installer::safe_child(files_, relative, "파일");
    std::error_code error;
    if (fs::is_regular_file(resolved, error)) return resolved;
  } catch (const installer::InstallerError&) {
    // Leads out of files/ through a link: the same answer as a missing file.
  }
  throw CatalogError(404, "파일을 찾을 수 없습니다.");
}

fs::path Catalog::page_file(std::string_view file_name) const {
  const std::string name = checked_file_name(file_name);
  try {
    fs::path resolved = installer::safe_child(root_ / "pages", name, "파일");
    std::error_code error;
    if (fs::is_regular_file(resolved, error)) return resolved;
  } catch (const installer::InstallerError&) {
  }
  throw CatalogError(404, "페이지를 찾을 수 없습니다.");
}

std::string Catalog::sha256_of(const fs::path& file, std::uint64_t size) {
  std::error_code error;
  const auto modified = fs::last_write_time(file, error);
  {
    std::lock_guard lock(digests_mutex_);
    const auto known = digests_.find(file);
    if (!error && known != digests_.end() && known->second.size == size && known->second.modified == modified)
      return known->second.sha256;
  }
  // Hashing runs outside the lock so other archives are answered meanwhile.
  std::string digest = file_sha256(file);
  std::error_code after_error;
  const auto size_after = fs::file_size(file, after_error);
  const auto modified_after = fs::last_write_time(file, after_error);
  // A file replaced while it was read is not remembered; the next request hashes it again.
  if (!error && !after_error && size_after == size && modified_after == modified) {
    std::lock_guard lock(digests_mutex_);
    digests_[file] = Digest{size, modified, digest};
  }
  return digest;
}

std::string file_sha256(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw CatalogError(500, "파일을 읽을 수 없습니다: " + platform::path_to_utf8(file.filename()));
  std::unique_ptr<platform::Sha256> digest;
  try {
    digest = std::make_unique<platform::Sha256>();
  } catch (const std::runtime_error&) {
    throw CatalogError(500, "체크섬을 계산할 수 없습니다.");
  }
  std::vector<char> piece(HASH_PIECE);
  while (in) {
    in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    const auto count = static_cast<std::size_t>(in.gcount());
    if (count > 0) digest->update(piece.data(), count);
  }
  if (in.bad()) throw CatalogError(500, "파일을 읽을 수 없습니다: " + platform::path_to_utf8(file.filename()));
  return digest->hex();
}

}  // namespace tavirel::release_server
