#include "launcher/release_client/api.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>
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

bool non_empty_text(const Json& object, std::string_view key) {
  const auto member = object.find(key);
  return member != object.end() && member->is_string() && !member->get_ref<const std::string&>().empty();
}

// An integer from a number (cut to its integer part) or from a text holding a
// decimal integer; empty for anything else.
std::optional<std::int64_t> integer_of(const Json& value) {
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(number);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) {
    const double number = std::trunc(value.get<double>());
    // 2^63 is exactly representable; everything below it fits.
    if (!std::isfinite(number) || number < -9223372036854775808.0 || number >= 9223372036854775808.0)
      return std::nullopt;
    return static_cast<std::int64_t>(number);
  }
  if (!value.is_string()) return std::nullopt;
  std::string_view text = value.get_ref<const std::string&>();
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  const bool plus = !text.empty() && text.front() == '+';
  if (plus) text.remove_prefix(1);
  if (text.empty() || (plus && (text.front() < '0' || text.front() > '9'))) return std::nullopt;
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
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

Json manifest() {
  transport::JsonReply reply = post(MANIFEST_PATH, Json::object());
  if (!reply.value.is_object()) throw ApiError(ApiError::Kind::reply, "릴리스 서버의 응답 형식이 올바르지 않습니다.");
  try {
    write_cache(cache_text(reply));
  } catch (...) {
    // As save_manifest_cache: never fails.
  }
  return std::move(reply.value);
}

Json download_info(std::string_view product, std::string_view version) {
  Json payload = Json::object();
  payload["product"] = std::string(product);
  if (!version.empty()) payload["version"] = std::string(version);
  Json reply = post(DOWNLOAD_PATH, payload).value;
  if (!is_download_info(reply))
    throw ApiError(ApiError::Kind::reply, "릴리스 서버가 보낸 다운로드 정보가 올바르지 않습니다.");
  return reply;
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
      cache.manifest = *stored;
    return cache;
  } catch (...) {
    return {};
  }
}

std::vector<Json> releases_of(const Json& manifest) {
  std::vector<Json> releases;
  if (!manifest.is_object()) return releases;
  const auto list = manifest.find("releases");
  if (list == manifest.end() || !list->is_array()) return releases;
  for (const Json& record : *list)
    if (record.is_object() && non_empty_text(record, "product")) releases.push_back(record);
  return releases;
}

std::vector<Json> notices_of(const Json& manifest) {
  std::vector<Json> notices;
  if (!manifest.is_object()) return notices;
  const auto list = manifest.find("notices");
  if (list == manifest.end() || !list->is_array()) return notices;
  for (const Json& record : *list)
    if (record.is_object()) notices.push_back(record);
  return notices;
}

std::optional<Json> launcher_of(const Json& manifest) {
  if (!manifest.is_object()) return std::nullopt;
  const auto record = manifest.find("launcher");
  if (record == manifest.end() || !record->is_object() || !non_empty_text(*record, "version")) return std::nullopt;
  return *record;
}

bool is_download_info(const Json& reply) {
  return reply.is_object() && non_empty_text(reply, "url") && non_empty_text(reply, "file_name");
}

Json meta_of(const Json& release) {
  if (!release.is_object()) return Json::object();
  const auto meta = release.find("meta");
  if (meta == release.end() || !meta->is_object()) return Json::object();
  return *meta;
}

}  // namespace tavirel::launcher::api
