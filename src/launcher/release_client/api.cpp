#include "launcher/release_client/api.h"

#include <chrono>
#include <string>

#include "launcher/background_writer.h"
#include "launcher/json_file.h"
#include "launcher/paths.h"
#include "launcher/release_client/server_json.h"
#include "launcher/release_client/transport.h"
#include "platform/platform.h"

namespace tavirel::launcher::api {

namespace {

constexpr std::string_view MANIFEST_PATH = "/v1/releases/manifest";
constexpr std::string_view DOWNLOAD_PATH = "/v1/releases/download";

// Nothing is retried here: the transport has already tried every base URL.
transport::JsonReply post(std::string_view path, const Json& payload) {
  try {
    return transport::post_reply(path, payload);
  } catch (const transport::ServerError& error) {
    throw ApiError(ApiError::Kind::server, error.what());
  } catch (const transport::ConnectionError& error) {
    throw ApiError(ApiError::Kind::connection, error.what());
  }
}

std::int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string cache_text(const Json& manifest) {
  Json document = Json::object();
  document["ts"] = now_seconds();
  document["manifest"] = manifest;
  return json_file::format(document, -1);
}

// The reply's own bytes are kept when they already are what the file holds:
// one line, non-ASCII as it is (no \u escapes, no byte-order mark). That keeps
// the reply unchanged and spares writing it anew.
std::string cache_text(const transport::JsonReply& reply) {
  const std::string& raw = reply.text;
  const bool as_received = raw.find_first_of("\r\n") == std::string::npos &&
                           raw.find("\\u") == std::string::npos && !raw.starts_with("\xEF\xBB\xBF");
  if (!as_received) return cache_text(reply.value);
  return "{\"ts\":" + std::to_string(now_seconds()) + ",\"manifest\":" + raw + "}";
}

// The file is written on the writer thread: a request never waits on the disk,
// and the loader waits for it (load_manifest_cache), so this process always
// reads what it saved.
void write_cache(std::string text) noexcept {
  try {
    background_writer::replace_later(manifest_cache_file(), std::move(text));
  } catch (...) {
    // The cache is optional: a failed save leaves the earlier file whole.
  }
}

}  // namespace

Manifest manifest() {
  const transport::JsonReply reply = post(MANIFEST_PATH, Json::object());
  if (!reply.value.is_object()) throw ApiError(ApiError::Kind::reply, "릴리스 서버의 응답 형식이 올바르지 않습니다.");
  try {
    write_cache(cache_text(reply));
  } catch (...) {
    // As save_manifest_cache: never fails.
  }
  return manifest_of(reply.value);
}

DownloadInfo download_info(std::string_view product, std::string_view version) {
  Json payload = Json::object();
  payload["product"] = std::string(product);
  if (!version.empty()) payload["version"] = std::string(version);
  std::optional<DownloadInfo> info = download_info_of(post(DOWNLOAD_PATH, payload).value);
  if (!info) throw ApiError(ApiError::Kind::reply, "릴리스 서버가 보낸 다운로드 정보가 올바르지 않습니다.");
  return std::move(*info);
}

std::filesystem::path manifest_cache_file() { return paths::root() / "manifest_cache.json"; }

void save_manifest_cache(const Json& data) noexcept {
  try {
    write_cache(cache_text(data));
  } catch (...) {
    // The cache is optional.
  }
}

ManifestCache load_manifest_cache() noexcept {
  try {
    background_writer::wait();
    std::string text;
    if (platform::read_whole_file(manifest_cache_file(), text)) return {};
    // The manifest inside is a reply kept as received: read as replies are.
    const std::optional<Json> document = server_json::parse(text);
    if (!document || !document->is_object()) return {};
    ManifestCache cache;
    if (const auto ts = document->find("ts"); ts != document->end()) {
      const std::optional<std::int64_t> value = integer_of(*ts);
      if (!value) return {};
      cache.ts = *value;
    }
    if (const auto stored = document->find("manifest");
        stored != document->end() && stored->is_object() && !stored->empty())
      cache.manifest = manifest_of(*stored);
    return cache;
  } catch (...) {
    return {};
  }
}

}  // namespace tavirel::launcher::api
