/*
 * Turns the release server's JSON into typed records. manifest_of walks the lists of a manifest
 * and hands each element to release_of or notice_of, and the launcher entry to
 * launcher_release_of; download_info_of reads a separate reply. They all fetch fields through
 * member and the readers built on it, which turn a missing or mistyped field into an empty text, a
 * zero or an empty optional. Only a record without its identifying fields is dropped, and its
 * neighbours stay.
 */
#include "launcher/release_client/records.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace tavirel::launcher::api {

namespace {

// Up to which a count is shown: beyond it a value is no sensible time or size.
constexpr std::int64_t COUNT_END = 9'200'000'000'000'000'000;

// Takes nullptr as well, so the result of member can be passed on unchecked.
bool is_non_empty_text(const Json* value) {
  return value != nullptr && value->is_string() && !value->get_ref<const std::string&>().empty();
}

// A text as it stands, any other value in its JSON text.
std::string json_text(const Json& value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

}  // namespace

// The pointer leads into `record` and is good only while that lives unchanged. A member that is
// present but null gives a pointer to a null value, not nullptr.
const Json* member(const Json& record, std::string_view key) {
  if (!record.is_object()) return nullptr;
  const auto found = record.find(key);
  return found == record.end() ? nullptr : &*found;
}

std::string text_field(const Json& record, std::string_view key) {
  const Json* value = member(record, key);
  return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

// The text 1.2 and the number 1.2 both read as "1.2", and true reads as "true".
std::string text_or_json_field(const Json& record, std::string_view key) {
  const Json* value = member(record, key);
  return value == nullptr || value->is_null() ? std::string() : json_text(*value);
}

// The unsigned case must come first: is_number_integer() is also true for unsigned values, and
// reading 9223372036854775808 as signed would turn it negative.
std::optional<std::int64_t> whole_number(const Json& value) {
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(number);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (!value.is_number_float()) return std::nullopt;
  // Cuts towards zero, so 2.9 gives 2 and -2.9 gives -2. The range is checked on the cut value,
  // the one that is converted.
  const double number = std::trunc(value.get<double>());
  // 2^63 is exactly representable; everything below it fits, and converting
  // anything else would be undefined behaviour.
  if (!std::isfinite(number) || number < -9223372036854775808.0 || number >= 9223372036854775808.0)
    return std::nullopt;
  return static_cast<std::int64_t>(number);
}

std::optional<std::int64_t> integer_of(const Json& value, std::string_view blanks) {
  // Numbers may have a fraction, texts may not: the number 2.9 gives 2, while the text "2.9" is
  // refused because parsing stops at the dot.
  if (value.is_number()) return whole_number(value);
  if (!value.is_string()) return std::nullopt;
  std::string_view text = value.get_ref<const std::string&>();
  while (!text.empty() && blanks.find(text.front()) != std::string_view::npos) text.remove_prefix(1);
  while (!text.empty() && blanks.find(text.back()) != std::string_view::npos) text.remove_suffix(1);
  // std::from_chars takes a '-' but no '+', so the plus is removed by hand.
  const bool plus = !text.empty() && text.front() == '+';
  if (plus) text.remove_prefix(1);
  // A digit must follow the plus, or "+-5" would be read as -5.
  if (text.empty() || (plus && (text.front() < '0' || text.front() > '9'))) return std::nullopt;
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // Both tests are needed: the error covers no digits and overflow, the end pointer covers
  // trailing characters as in "12a".
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

std::int64_t count_field(const Json& record, std::string_view key) {
  const Json* value = member(record, key);
  const std::optional<std::int64_t> number = value ? whole_number(*value) : std::nullopt;
  // Out-of-range values become 0 rather than being clamped, so -1 and 9.2e18 both read as 0.
  return number && *number >= 0 && *number < COUNT_END ? *number : 0;
}

// Unlike count_field there is no upper bound below the 64-bit limit.
std::int64_t size_field(const Json& record, std::string_view key) {
  const Json* value = member(record, key);
  const std::optional<std::int64_t> number = value ? whole_number(*value) : std::nullopt;
  return number && *number > 0 ? *number : 0;
}

// A value that is not an object needs no test of its own: member finds no product in it, and it is
// refused.
std::optional<Release> release_of(const Json& record) {
  const Json* product = member(record, "product");
  if (!is_non_empty_text(product)) return std::nullopt;
  const Json* version = member(record, "version");
  const Json* meta = member(record, "meta");
  // A version sent as the number 3 gives version "3" and no version_text; an empty text gives an
  // empty version and a version_text that is present but empty.
  return Release{.product = product->get<std::string>(),
                 .version = text_or_json_field(record, "version"),
                 .version_text = version && version->is_string() ? std::optional(version->get<std::string>())
                                                                  : std::nullopt,
                 .sha256 = text_or_json_field(record, "sha256"),
                 .notes = text_field(record, "notes"),
                 .size = count_field(record, "size"),
                 .created_at = count_field(record, "created_at"),
                 .meta = meta != nullptr && meta->is_object() ? *meta : Json::object()};
}

// No member is required here, so the object test is the only refusal; an empty object still
// becomes a notice with empty fields.
std::optional<Notice> notice_of(const Json& record) {
  if (!record.is_object()) return std::nullopt;
  const Json* id = member(record, "id");
  return Notice{.id = id ? json_text(*id) : std::string(),
                .kind = text_field(record, "kind"),
                .title = text_field(record, "title"),
                .body = text_field(record, "body"),
                .url = text_field(record, "url"),
                .color = text_field(record, "color"),
                .created_at = count_field(record, "created_at")};
}

std::optional<LauncherRelease> launcher_release_of(const Json& record) {
  const Json* version = member(record, "version");
  if (!is_non_empty_text(version)) return std::nullopt;
  return LauncherRelease{.version = version->get<std::string>()};
}

// Duplicates are kept, in the server's order. A list that is absent or not an array leaves its
// vector empty.
Manifest manifest_of(const Json& document) {
  Manifest manifest;
  if (const Json* list = member(document, "releases"); list && list->is_array())
    for (const Json& record : *list)
      if (auto release = release_of(record)) manifest.releases.push_back(std::move(*release));
  if (const Json* list = member(document, "notices"); list && list->is_array())
    for (const Json& record : *list)
      if (auto notice = notice_of(record)) manifest.notices.push_back(std::move(*notice));
  if (const Json* record = member(document, "launcher")) manifest.launcher = launcher_release_of(*record);
  return manifest;
}

// Both fields are tested before the record is built, so the text_field calls for them cannot fall
// back to an empty text.
std::optional<DownloadInfo> download_info_of(const Json& reply) {
  if (!is_non_empty_text(member(reply, "url")) || !is_non_empty_text(member(reply, "file_name"))) return std::nullopt;
  return DownloadInfo{.url = text_field(reply, "url"),
                      .file_name = text_field(reply, "file_name"),
                      .version = text_or_json_field(reply, "version"),
                      .sha256 = text_or_json_field(reply, "sha256"),
                      .size = size_field(reply, "size"),
                      .signature = text_field(reply, "signature")};
}

}  // namespace tavirel::launcher::api
