/*
 * Answers what a product is called, how it looks, what it starts and where it is filed, by merging
 * the JSON metadata the caller passes with a built-in table keyed by product code. In general a
 * value given in the metadata wins, the table row fills the gap, and a code without a row gets a
 * generic default. describe_product collects the single answers into one record, while
 * filter_titles works across several products to list their categories. The tables are constant
 * and the functions keep no state between calls.
 */
#include "launcher/catalog.h"

#include <algorithm>
#include <cstdint>

#include "launcher/release_client/json_given.h"
#include "launcher/release_client/records.h"

namespace tavirel::launcher::catalog {

// Initializers have to follow the declaration order of ProductRow's fields. A row may leave fields
// out: one without a kind, for example, becomes "app" in kind_for.
const std::vector<ProductRow> PRODUCTS = {
    {
        .code = "quill",
        .name = "Brisko Quill",
        .entry = "QuillRunner.exe",
        .icon = "Q",
        .color = "#2dbe60",
        .desc = "키워드 하나로 블로그 글 작성부터 발행까지 자동으로 처리합니다.",
        .features = {"키워드 기반 글 작성", "자동 발행", "예약 포스팅"},
    },
    {
        .code = "inkwell",
        .name = "Brisko Inkwell",
        .icon = "I",
        .color = "#eb531f",
        .desc = "또 하나의 블로그 플랫폼에서 글 작성과 발행을 자동으로 진행합니다.",
        .features = {"글 자동 작성", "자동 발행"},
    },
    {
        .code = "loom",
        .name = "Brisko Loom",
        .icon = "＠",
        .color = "#3f3f46",
        .desc = "소셜 네트워크에 게시물을 올리고 댓글과 팔로우 활동을 자동으로 이어 갑니다.",
        .features = {"게시물 자동 발행", "댓글·팔로우 자동화"},
        .runtime_links = {{"playwright", "ms-playwright"}},
    },
    {
        .code = "parlor",
        .name = "Brisko Parlor",
        .icon = "P",
        .color = "#12b886",
        .desc = "커뮤니티 카페에 글·댓글·좋아요를 여러 계정으로 동시에 자동 진행합니다.",
        .features = {"카페 글 발행", "댓글·좋아요 자동화", "다중 계정 동시 실행"},
        .multi = true,
    },
    {
        .code = "flipbook",
        .name = "Brisko Flipbook",
        .entry = "Flipbook Studio.exe",
        .icon = "GIF",
        .color = "#7c3aed",
        .desc = "사진과 동영상을 움직이는 GIF로 손쉽게 만들어 줍니다.",
        .features = {"사진·동영상 GIF 변환", "간편 편집"},
        .runtime_links = {{"ffmpeg", "ffmpeg"}},
    },
    {
        .code = "neighbor",
        .name = "Brisko Neighbor",
        .icon = "N",
        .color = "#0ea5e9",
        .desc = "블로그 이웃 신청과 이웃 방문을 자동으로 진행합니다.",
        .features = {"이웃 신청 자동화", "이웃 방문 자동화"},
        .runtime_links = {{"playwright", "ms-playwright"}},
    },
    {
        .code = "sidekick",
        .name = "Brisko Sidekick",
        .icon = "S",
        .color = "#3b82f6",
        .desc = "크롬 안에서 작업을 거들어 주는 도우미 확장 프로그램입니다.",
        .features = {"크롬 확장 프로그램", "작업 도우미"},
        .kind = "extension",
    },
    {
        .code = "beacon",
        .name = "Beacon Scout",
        .entry = "BeaconScout.exe",
        .icon = "B",
        .color = "#9a7a1c",
        .desc = "유망한 키워드를 찾아내고 경쟁 강도를 분석합니다.",
        .features = {"유망 키워드 발굴", "경쟁 강도 분석"},
    },
    {
        .code = "reelsmith",
        .name = "Brisko Reelsmith",
        .entry = "Tavirel_실행.bat",
        .icon = "R",
        .color = "#f97316",
        .desc = "대본 하나로 음성·자막·편집까지 숏폼 영상을 만들어 줍니다.",
        .features = {"대본 음성 변환", "자동 자막", "자동 편집"},
        .runtime_links = {{"ffmpeg", "windows/ffmpeg/bin"}},
        .local_ui_ports = std::array<int, 2>{7860, 7869},
        .local_ui_server = "reelsmith-ui",
    },
};

// The order here is the order in which filter_titles lists the titles. A code placed under two
// filters would be filed under the first.
const std::vector<Filter> FILTERS = {
    {.title = "자동화", .members = {"quill", "neighbor", "parlor", "loom", "inkwell"}},
    {.title = "키워드 분석", .members = {"beacon"}},
    {.title = "제작 도구", .members = {"flipbook", "sidekick", "reelsmith"}},
};

namespace {

// The member `key` of meta when meta is an object that has it.
const Json* member(const Json& meta, std::string_view key) {
  if (!meta.is_object()) return nullptr;
  const auto found = meta.find(key);
  // The pointer leads into meta itself, so it must not outlive the caller's object.
  return found == meta.end() ? nullptr : &*found;
}

// A member that is present but fails is_given is treated as absent, which lets the callers'
// fallbacks apply.
const Json* given_member(const Json& meta, std::string_view key) {
  const Json* value = member(meta, key);
  return value && is_given(*value) ? value : nullptr;
}

// A string comes back without quotes and the number 5 as "5". The replace handler keeps invalid
// UTF-8 from making dump throw.
std::string as_text(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  return value.dump(-1, ' ', /*ensure_ascii=*/false, Json::error_handler_t::replace);
}

// meta[key] as text when given, else `fallback`.
std::string text_or(const Json& meta, std::string_view key, std::string_view fallback) {
  if (const Json* value = given_member(meta, key)) return as_text(*value);
  return std::string(fallback);
}

// The first UTF-8 character of `text` (whole, even when it takes several bytes).
std::string first_character_upper(std::string_view text) {
  if (text.empty()) return {};
  const auto lead = static_cast<unsigned char>(text.front());
  std::size_t length = 1;
  // The lead byte tells the length: 0xED lies between 0xE0 and 0xEF, so the character takes three
  // bytes.
  if (lead >= 0xF0) length = 4;
  else if (lead >= 0xE0) length = 3;
  else if (lead >= 0xC0) length = 2;
  // The min covers a text cut off in the middle of its last character.
  std::string first(text.substr(0, std::min(length, text.size())));
  if (length == 1 && first[0] >= 'a' && first[0] <= 'z') first[0] = static_cast<char>(first[0] - 'a' + 'A');
  return first;
}

}  // namespace

// Returns null for an unknown code, which callers must expect. Otherwise the pointer leads into
// PRODUCTS and stays valid, as the table does not change.
const ProductRow* product_row(std::string_view code) {
  for (const ProductRow& row : PRODUCTS)
    if (row.code == code) return &row;
  return nullptr;
}

std::string description(std::string_view code, const Json& meta) {
  const ProductRow* row = product_row(code);
  return text_or(meta, "desc", row ? row->desc : std::string_view());
}

std::string display_name(std::string_view code, const Json& meta) {
  const ProductRow* row = product_row(code);
  // A product with neither a given name nor a row is shown under its code.
  return text_or(meta, "display_name", row ? row->name : code);
}

std::string entry_for(std::string_view code, const Json& meta) {
  const ProductRow* row = product_row(code);
  return text_or(meta, "entry", row ? row->entry : std::string_view());
}

std::string kind_for(std::string_view code, const Json& meta) {
  const ProductRow* row = product_row(code);
  // Tries the metadata, then the row, then "app": without metadata, sidekick gives "extension" and
  // quill "app".
  return text_or(meta, "kind", row && !row->kind.empty() ? row->kind : std::string_view("app"));
}

RuntimeLinks runtime_links_for(std::string_view code, const Json& meta) {
  // Once "links" is given, "runtime_links" is not consulted, even if "links" turns out not to be
  // an object.
  const Json* candidate = given_member(meta, "links");
  if (!candidate) candidate = member(meta, "runtime_links");
  RuntimeLinks links;
  // Null or a list falls back to the row's links. An empty object under "runtime_links" is an
  // answer in itself and yields no links, so metadata can clear the row's.
  if (!candidate || !candidate->is_object()) {
    if (const ProductRow* row = product_row(code)) {
      for (const RuntimeLink& link : row->runtime_links)
        if (!link.runtime.empty() && !link.path.empty()) links.emplace_back(link.runtime, link.path);
    }
    return links;
  }
  for (const auto& [name, path] : candidate->items())
    if (!name.empty() && is_given(path)) links.emplace_back(name, as_text(path));
  return links;
}

bool multi_for(std::string_view code, const Json& meta) {
  // Uses member rather than given_member on purpose of the result: a "multi" that is present but
  // not given means false and overrides a row's true, such as parlor's.
  if (const Json* value = member(meta, "multi")) return is_given(*value);
  const ProductRow* row = product_row(code);
  return row && row->multi;
}

std::optional<PortRange> local_ui_ports(std::string_view code, const Json& meta) {
  Json value;
  if (const Json* from_meta = given_member(meta, "local_ui_ports")) {
    value = *from_meta;
  } else if (const ProductRow* row = product_row(code); row && row->local_ui_ports) {
    // The row's pair is wrapped as JSON so that both sources pass through the same checks below.
    value = Json::array({(*row->local_ui_ports)[0], (*row->local_ui_ports)[1]});
  } else {
    return std::nullopt;
  }
  // Malformed metadata ends in no range at all; the row is not tried again.
  if (!value.is_array() || value.size() != 2) return std::nullopt;
  // A port given as text may have spaces around it, never tabs.
  const std::optional<std::int64_t> first = api::integer_of(value[0], " ");
  const std::optional<std::int64_t> last = api::integer_of(value[1], " ");
  if (!first || !last) return std::nullopt;
  // Allows ports 1 to 65535, in order, and at most 101 of them: 7860 to 7869 passes, 8000 to 8101
  // does not. The bounds are tested before the subtraction, so it cannot overflow, and the casts
  // below lose nothing.
  if (*first < 1 || *first > *last || *last > 65535 || *last - *first > 100) return std::nullopt;
  return PortRange{static_cast<int>(*first), static_cast<int>(*last)};
}

std::string local_ui_server(std::string_view code, const Json& meta) {
  const ProductRow* row = product_row(code);
  return text_or(meta, "local_ui_server", row ? row->local_ui_server : std::string_view());
}

std::vector<std::string> features_for(std::string_view code, const Json& meta) {
  std::vector<std::string> labels;
  // An empty list or a value of another type falls back to the row's labels.
  if (const Json* value = member(meta, "features"); value && value->is_array() && !value->empty()) {
    for (const Json& item : *value) labels.push_back(as_text(item));
    return labels;
  }
  if (const ProductRow* row = product_row(code))
    for (std::string_view label : row->features) labels.emplace_back(label);
  return labels;
}

std::pair<std::string, std::string> icon_for(std::string_view code, const Json& meta) {
  const ProductRow* row = product_row(code);
  // An unlisted code supplies its own icon: "abc" gives "A", with DEFAULT_COLOR as the colour.
  std::string icon = row ? text_or(meta, "icon", row->icon) : text_or(meta, "icon", first_character_upper(code));
  std::string color = text_or(meta, "color", row ? row->color : DEFAULT_COLOR);
  return {std::move(icon), std::move(color)};
}

std::string filter_of(std::string_view code, const Json& meta) {
  // A category from the metadata may be a title that FILTERS does not have; filter_titles makes
  // room for such titles.
  if (const Json* value = given_member(meta, "category")) return as_text(*value);
  for (const Filter& filter : FILTERS)
    if (std::find(filter.members.begin(), filter.members.end(), code) != filter.members.end())
      return std::string(filter.title);
  return std::string(OTHER_FILTER);
}

std::vector<std::string> requires_for(const Json& meta) {
  std::vector<std::string> names;
  // There is no built-in fallback for requirements: anything but an array gives an empty list.
  if (const Json* value = member(meta, "requires"); value && value->is_array())
    for (const Json& item : *value) names.push_back(as_text(item));
  return names;
}

// Each field is resolved on its own, so metadata may override some and leave the rest to the row.
// A null meta is accepted, as member then finds nothing.
ProductDescription describe_product(std::string_view code, const Json& meta) {
  auto [icon, color] = icon_for(code, meta);
  return ProductDescription{.code = std::string(code),
                            .display_name = display_name(code, meta),
                            .description = description(code, meta),
                            .entry = entry_for(code, meta),
                            .kind = kind_for(code, meta),
                            .multi = multi_for(code, meta),
                            .runtime_links = runtime_links_for(code, meta),
                            .requires_ = requires_for(meta),
                            .local_ui_ports = local_ui_ports(code, meta),
                            .local_ui_server = local_ui_server(code, meta),
                            .features = features_for(code, meta),
                            .icon = std::move(icon),
                            .color = std::move(color),
                            .filter = filter_of(code, meta)};
}

// Lists just the titles that some product falls under: built-in ones in FILTERS order, then titles
// from metadata in the order first met, and OTHER_FILTER last.
std::vector<std::string> filter_titles(std::span<const std::string> products,
                                       const std::map<std::string, Json, std::less<>>& metas) {
  std::vector<std::string> seen;
  for (const std::string& code : products) {
    const auto meta = metas.find(code);
    // A product without metadata is looked up with a null value, so its built-in filter or
    // OTHER_FILTER decides.
    std::string title = filter_of(code, meta == metas.end() ? Json() : meta->second);
    if (std::find(seen.begin(), seen.end(), title) == seen.end()) seen.push_back(std::move(title));
  }
  auto occurs = [&](std::string_view title) { return std::find(seen.begin(), seen.end(), title) != seen.end(); };
  std::vector<std::string> titles;
  for (const Filter& filter : FILTERS)
    if (occurs(filter.title)) titles.emplace_back(filter.title);
  for (const std::string& title : seen) {
    const bool builtin = std::any_of(FILTERS.begin(), FILTERS.end(),
                                     [&](const Filter& filter) { return filter.title == title; });
    // Metadata can name OTHER_FILTER as a category too; skipping it here keeps it from appearing
    // twice, since the line after the loop adds it.
    if (!builtin && title != OTHER_FILTER) titles.push_back(title);
  }
  if (occurs(OTHER_FILTER)) titles.emplace_back(OTHER_FILTER);
  return titles;
}

}  // namespace tavirel::launcher::catalog
