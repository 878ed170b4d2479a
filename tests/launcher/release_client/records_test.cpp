/*
 * Pins down how the JSON of the release server becomes plain records, mostly with tables of JSON
 * text and expected results. The field readers come first: they give 0 or an empty text for a
 * value they cannot use, while whole_number and integer_of give nothing, so a caller can tell a
 * bad value from a real 0. The record builders follow, which return nothing when the identifying
 * fields are unusable and otherwise fill in defaults field by field.
 */
#include "launcher/release_client/records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace {

namespace api = tavirel::launcher::api;
using api::Json;

// Every number reader over the same values: what a count to show, a download
// size and a whole number make of each.
TEST(RecordFieldReaders, NumbersByRule) {
  struct Case {
    const char* value;  // the JSON text of the member; nullptr: no member
    std::int64_t count;
    std::int64_t size;
    std::optional<std::int64_t> whole;
  };
  // Fractions are cut toward zero, so -3.9 gives -3 as a whole number, while count and size turn
  // negatives into 0. The signed 64-bit limit is 9223372036854775807: 9.3e18 lies above it and is
  // refused instead of wrapping. The count has a lower ceiling, somewhere between 9.1e18 and
  // 9.2e18, so 9200000000000000000 counts as 0 but is kept as a size.
  const Case cases[] = {
      {"123", 123, 123, 123},
      {"12.9", 12, 12, 12},
      {"0", 0, 0, 0},
      {"-5", 0, 0, -5},
      {"-0.5", 0, 0, 0},
      {"-3.9", 0, 0, -3},
      {"1e300", 0, 0, std::nullopt},
      {"9.3e18", 0, 0, std::nullopt},
      {"9.1e18", 9'100'000'000'000'000'000, 9'100'000'000'000'000'000, 9'100'000'000'000'000'000},
      {"9200000000000000000", 0, 9'200'000'000'000'000'000, 9'200'000'000'000'000'000},
      {"9223372036854775807", 0, INT64_MAX, INT64_MAX},
      {"9223372036854775808", 0, 0, std::nullopt},
      {"18446744073709551615", 0, 0, std::nullopt},
      {"-9223372036854775808", 0, 0, INT64_MIN},
      {R"("5")", 0, 0, std::nullopt},
      {"true", 0, 0, std::nullopt},
      {"null", 0, 0, std::nullopt},
      {"[5]", 0, 0, std::nullopt},
      {nullptr, 0, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    // A null text stands for an absent member and must not reach the trace or the parser.
    SCOPED_TRACE(c.value ? c.value : "(missing)");
    const Json record = c.value ? Json{{"n", Json::parse(c.value)}} : Json::object();
    EXPECT_EQ(api::count_field(record, "n"), c.count);
    EXPECT_EQ(api::size_field(record, "n"), c.size);
    if (c.value) {
      EXPECT_EQ(api::whole_number(record["n"]), c.whole);
    }
  }
  // A record that is no object has no fields.
  EXPECT_EQ(api::size_field(Json::array({1}), "n"), 0);
  // The text equals the name asked for, and still is not taken for a member.
  EXPECT_EQ(api::count_field(Json("n"), "n"), 0);
}

TEST(RecordFieldReaders, IntegersFromNumbersOrDecimalTexts) {
  // A text may have blanks around it and one sign, then digits only: +-7, 7x and 4 2 are refused
  // whole, not read up to the bad character. Twenty nines exceed 64 bits and give nothing. A JSON
  // number is cut instead, 42.7 to 42.
  const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
      {"42", 42},
      {"42.7", 42},
      {R"(" 42\t")", 42},
      {R"("+7")", 7},
      {R"("-7")", -7},
      {R"("+-7")", std::nullopt},
      {R"("+")", std::nullopt},
      {R"("7x")", std::nullopt},
      {R"("4 2")", std::nullopt},
      {R"("")", std::nullopt},
      {R"("  ")", std::nullopt},
      {R"("99999999999999999999")", std::nullopt},
      {"null", std::nullopt},
      {"false", std::nullopt},
      {R"({"n": 1})", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(api::integer_of(Json::parse(text)), expected) << text;
  // Blanks are the caller's: a tab is none when only spaces are.
  EXPECT_EQ(api::integer_of(Json(" 7860 "), " "), 7860);
  EXPECT_EQ(api::integer_of(Json("\t7860"), " "), std::nullopt);
}

TEST(RecordFieldReaders, Texts) {
  struct Case {
    const char* value;  // nullptr: no member
    std::string text;
    std::string text_or_json;
  };
  // text_field takes texts only; text_or_json_field writes other values as compact JSON, so the
  // number 2 becomes the text 2. Null is the exception and gives an empty text, just like a
  // missing member.
  const Case cases[] = {
      {R"("1.2.0")", "1.2.0", "1.2.0"},
      {R"("")", "", ""},
      {R"("빠른 글")", "빠른 글", "빠른 글"},
      {"2", "", "2"},
      {"1.5", "", "1.5"},
      {"true", "", "true"},
      {"null", "", ""},
      {R"({"a":1})", "", R"({"a":1})"},
      {"[1,2]", "", "[1,2]"},
      {nullptr, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(missing)");
    const Json record = c.value ? Json{{"t", Json::parse(c.value)}} : Json::object();
    EXPECT_EQ(api::text_field(record, "t"), c.text);
    EXPECT_EQ(api::text_or_json_field(record, "t"), c.text_or_json);
  }
  EXPECT_EQ(api::text_field(Json("t"), "t"), "");
  EXPECT_EQ(api::text_or_json_field(Json::array({"t"}), "t"), "");
}

// What identifies a record refuses it when missing or of the wrong type; every
// other field falls back on its own.
TEST(Records, RefusedOnlyForWhatIdentifiesThem) {
  // An empty product, a product of another type and a document that is no object are refused
  // alike. None of these rows has a version, url or file_name either, so the other two builders
  // refuse them too.
  for (const char* text : {R"({"product": ""})", R"({"product": 7})", R"({"product": null})", R"("quill")", "[1]",
                           "null"}) {
    EXPECT_FALSE(api::release_of(Json::parse(text))) << text;
    EXPECT_FALSE(api::launcher_release_of(Json::parse(text))) << text;
    EXPECT_FALSE(api::download_info_of(Json::parse(text))) << text;
  }
  EXPECT_FALSE(api::release_of(Json::parse(R"({"version": "1.0", "meta": {}})")));
  for (const char* text : {R"({"version": 2})", R"({"version": ""})", R"({"product": "launcher"})"})
    EXPECT_FALSE(api::launcher_release_of(Json::parse(text))) << text;
  for (const char* text : {R"({"url": "http://a/b.zip"})", R"({"file_name": "b.zip"})",
                           R"({"url": "", "file_name": "b.zip"})", R"({"url": "http://a/b.zip", "file_name": 3})",
                           R"({"url": ["http://a/b.zip"], "file_name": "b.zip"})"})
    EXPECT_FALSE(api::download_info_of(Json::parse(text))) << text;
  // A notice has no identifying field: being an object is enough, so only other JSON types fail.
  for (const char* text : {"3", "null", R"("notice")", "[]"}) EXPECT_FALSE(api::notice_of(Json::parse(text))) << text;
}

TEST(Records, FieldsFallBackOneByOne) {
  const auto bare = api::release_of(Json{{"product", "quill"}});
  ASSERT_TRUE(bare);
  EXPECT_EQ(*bare, (api::Release{.product = "quill"}));
  EXPECT_EQ(bare->meta, Json::object());

  const auto odd = api::release_of(Json::parse(
      R"({"product": "quill", "version": 2, "sha256": null, "notes": 5, "size": "12", "created_at": -3,
          "meta": ["kind", "app"]})"));
  ASSERT_TRUE(odd);
  // The number 2 fills version but leaves version_text empty, and shown_version then has nothing
  // to show. The size given as a text and the meta given as an array fall back to their defaults.
  EXPECT_EQ(*odd, (api::Release{.product = "quill", .version = "2"}));
  EXPECT_EQ(odd->shown_version(), "");
  EXPECT_EQ(api::release_of(Json{{"product", "quill"}, {"version", ""}})->version_text, "");

  const auto full = api::release_of(Json::parse(
      R"({"product": "quill", "version": "1.2.0", "sha256": "AB12", "notes": "고침", "size": 2048.5,
          "created_at": 1700000000, "meta": {"kind": "app"}, "extra": true})"));
  ASSERT_TRUE(full);
  // The size 2048.5 is cut to 2048, the unknown member extra is ignored, and sha256 keeps its
  // capitals.
  EXPECT_EQ(*full, (api::Release{.product = "quill",
                                 .version = "1.2.0",
                                 .version_text = "1.2.0",
                                 .sha256 = "AB12",
                                 .notes = "고침",
                                 .size = 2048,
                                 .created_at = 1700000000,
                                 .meta = Json{{"kind", "app"}}}));

  EXPECT_EQ(api::notice_of(Json::object()), api::Notice{});
  // A null id is present, so it becomes the text null; only a missing id leaves the field empty.
  EXPECT_EQ(api::notice_of(Json{{"id", nullptr}})->id, "null");
  EXPECT_EQ(api::notice_of(Json{{"id", 7}})->id, "7");
  EXPECT_EQ(*api::notice_of(Json::parse(R"({"id": "b1", "kind": "banner", "title": "제목", "body": 3, "url": null,
                                           "color": "#fff", "created_at": 5.5})")),
            (api::Notice{.id = "b1", .kind = "banner", .title = "제목", .color = "#fff", .created_at = 5}));

  EXPECT_EQ(api::launcher_release_of(Json{{"version", "1.6.0"}, {"notes", "빨라짐"}}),
            api::LauncherRelease{.version = "1.6.0"});

  // A size of -1 becomes 0 and a numeric version its text; neither stops the download record.
  EXPECT_EQ(api::download_info_of(Json::parse(
                R"({"url": "http://a/b.zip", "file_name": "b.zip", "version": 3, "sha256": null, "size": -1})")),
            (api::DownloadInfo{.url = "http://a/b.zip", .file_name = "b.zip", .version = "3"}));
  EXPECT_EQ(api::download_info_of(Json::parse(
                R"({"url": "http://a/b.zip", "file_name": "b.zip", "version": "1.0", "sha256": "ab", "size": 9})")),
            (api::DownloadInfo{
                .url = "http://a/b.zip", .file_name = "b.zip", .version = "1.0", .sha256 = "ab", .size = 9}));
}

}  // namespace
