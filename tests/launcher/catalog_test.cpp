/*
 * Pins how a product's properties are settled from three sources: metadata given as JSON, the
 * built-in product table and a fixed default. Known codes such as quill and reelsmith show the
 * table answering, while zephyr, which has no row, shows the default. What counts as given differs
 * between properties, and the tests on multi, links and ports spell that out. describe_product
 * must agree with the single functions, filter_titles builds on the same categories, and the last
 * test checks the table itself.
 */
#include "launcher/catalog.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace catalog = tavirel::launcher::catalog;
using catalog::Json;
using catalog::PortRange;
using catalog::RuntimeLinks;

// Metadata that is null, an array or a bare string behaves like an empty object, so a malformed
// value throws nothing. The default icon is built from the code: the first letter of zephyr in
// upper case, on a fixed colour.
TEST(CatalogResolvers, UnknownProductWithoutMetaGetsDefaults) {
  for (const Json& meta : {Json(), Json::object(), Json::array({1}), Json("meta")}) {
    SCOPED_TRACE(meta.dump());
    EXPECT_EQ(catalog::display_name("zephyr", meta), "zephyr");
    EXPECT_EQ(catalog::description("zephyr", meta), "");
    EXPECT_EQ(catalog::entry_for("zephyr", meta), "");
    EXPECT_EQ(catalog::kind_for("zephyr", meta), "app");
    EXPECT_TRUE(catalog::runtime_links_for("zephyr", meta).empty());
    EXPECT_FALSE(catalog::multi_for("zephyr", meta));
    EXPECT_EQ(catalog::local_ui_ports("zephyr", meta), std::nullopt);
    EXPECT_EQ(catalog::local_ui_server("zephyr", meta), "");
    EXPECT_TRUE(catalog::features_for("zephyr", meta).empty());
    EXPECT_EQ(catalog::icon_for("zephyr", meta), std::make_pair(std::string("Z"), std::string("#2f6bff")));
    EXPECT_EQ(catalog::filter_of("zephyr", meta), "기타");
  }
}

TEST(CatalogResolvers, MetaFirstThenTableThenDefault) {
  const Json meta = Json::parse(R"({
    "display_name": "퀼 프로", "desc": "새 설명", "entry": "bin/Quill.exe", "kind": "extension",
    "icon": "✎", "color": "#000000", "local_ui_server": "quill-ui", "category": "블로그"
  })");
  // The second half shows other table values for quill's name, entry and icon, so these matches
  // prove that metadata outranks the table.
  EXPECT_EQ(catalog::display_name("quill", meta), "퀼 프로");
  EXPECT_EQ(catalog::description("quill", meta), "새 설명");
  EXPECT_EQ(catalog::entry_for("quill", meta), "bin/Quill.exe");
  EXPECT_EQ(catalog::kind_for("quill", meta), "extension");
  EXPECT_EQ(catalog::icon_for("quill", meta), std::make_pair(std::string("✎"), std::string("#000000")));
  EXPECT_EQ(catalog::local_ui_server("quill", meta), "quill-ui");
  EXPECT_EQ(catalog::filter_of("quill", meta), "블로그");

  // Members that are empty, zero, false or null are not given: the table answers.
  const Json blank = Json::parse(R"({
    "display_name": "", "desc": null, "entry": 0, "kind": false, "icon": "", "color": null,
    "local_ui_server": "", "category": ""
  })");
  EXPECT_EQ(catalog::display_name("quill", blank), "Brisko Quill");
  EXPECT_EQ(catalog::description("quill", blank), catalog::product_row("quill")->desc);
  EXPECT_EQ(catalog::entry_for("quill", blank), "QuillRunner.exe");
  // The table kind of sidekick differs from the default, app, so this answer can't have come from
  // the default.
  EXPECT_EQ(catalog::kind_for("sidekick", blank), "extension");
  EXPECT_EQ(catalog::icon_for("quill", blank), std::make_pair(std::string("Q"), std::string("#2dbe60")));
  EXPECT_EQ(catalog::local_ui_server("reelsmith", blank), "reelsmith-ui");
  EXPECT_EQ(catalog::filter_of("beacon", blank), "키워드 분석");
  EXPECT_EQ(catalog::entry_for("reelsmith"), "Tavirel_실행.bat");

  // Given values that are not text keep their JSON text.
  EXPECT_EQ(catalog::local_ui_server("quill", Json({{"local_ui_server", 7}})), "7");
}

// Here presence decides, unlike for the text properties above: a multi member that is null or 0
// turns off parlor's table value instead of leaving the answer to the table. Text such as yes
// counts as true.
TEST(CatalogResolvers, Multi) {
  struct Case {
    const char* code;
    Json meta;
    bool multi;
  };
  const std::vector<Case> cases = {
      {"parlor", Json::object(), true},
      {"parlor", Json({{"multi", false}}), false},
      {"parlor", Json({{"multi", nullptr}}), false},
      {"parlor", Json({{"multi", 0}}), false},
      {"quill", Json({{"multi", true}}), true},
      {"quill", Json({{"multi", "yes"}}), true},
      {"quill", Json::object(), false},
      {"zephyr", Json::object(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.code) + " " + c.meta.dump());
    EXPECT_EQ(catalog::multi_for(c.code, c.meta), c.multi);
  }
}

TEST(CatalogResolvers, RuntimeLinks) {
  struct Case {
    const char* code;
    const char* meta;
    RuntimeLinks links;
  };
  // links wins when it is an object with members; otherwise runtime_links is tried, then the
  // table. An empty runtime_links object is an answer, so loom ends with no links, while an empty
  // links object lets its ms-playwright through. Entries with an empty name, an empty target or
  // null are dropped one by one: of zephyr's five, b and a remain.
  const std::vector<Case> cases = {
      {"loom", "{}", {{"playwright", "ms-playwright"}}},
      {"reelsmith", "null", {{"ffmpeg", "windows/ffmpeg/bin"}}},
      {"flipbook", R"({"links":{"ffmpeg":"tools/ffmpeg"},"runtime_links":{"ffmpeg":"other"}})", {{"ffmpeg", "tools/ffmpeg"}}},
      {"flipbook", R"({"runtime_links":{"ffmpeg":"other"}})", {{"ffmpeg", "other"}}},
      {"loom", R"({"runtime_links":{}})", {}},
      {"loom", R"({"links":{}})", {{"playwright", "ms-playwright"}}},
      {"loom", R"({"links":{},"runtime_links":null})", {{"playwright", "ms-playwright"}}},
      {"loom", R"({"links":["playwright"]})", {{"playwright", "ms-playwright"}}},
      {"zephyr", R"({"links":{"b":"x","":"y","c":"","d":null,"a":"z"}})", {{"b", "x"}, {"a", "z"}}},
      {"zephyr", R"({"runtime_links":"ffmpeg"})", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.code) + " " + c.meta);
    EXPECT_EQ(catalog::runtime_links_for(c.code, Json::parse(c.meta)), c.links);
  }
}

TEST(CatalogResolvers, LocalUiPorts) {
  struct Case {
    const char* code;
    const char* meta;
    std::optional<PortRange> ports;
  };
  // An empty list or null lets reelsmith's table range through, but a wrong value such as [0,5]
  // yields no range and doesn't fall back. Accepted are two ports above 0 and up to 65535, in
  // order and at most 100 apart: 8000 to 8100 passes, 8101 is one too far. Numbers lose their
  // fraction, 7860.9 becoming 7860, whereas text with a fraction is refused. Huge values such as
  // 1e300 must be refused before narrowing to a port, where the conversion would be undefined.
  const std::vector<Case> cases = {
      {"reelsmith", "{}", PortRange{7860, 7869}},
      {"reelsmith", R"({"local_ui_ports":[0,5]})", std::nullopt},
      {"reelsmith", R"({"local_ui_ports":[]})", PortRange{7860, 7869}},
      {"reelsmith", R"({"local_ui_ports":null})", PortRange{7860, 7869}},
      {"zephyr", R"({"local_ui_ports":["7860","7869"]})", PortRange{7860, 7869}},
      {"zephyr", R"({"local_ui_ports":[7860.9,7869.2]})", PortRange{7860, 7869}},
      {"zephyr", R"({"local_ui_ports":[8000,8100]})", PortRange{8000, 8100}},
      {"zephyr", R"({"local_ui_ports":[8000,8101]})", std::nullopt},
      {"zephyr", R"({"local_ui_ports":[7869,7860]})", std::nullopt},
      {"zephyr", R"({"local_ui_ports":[65535,65536]})", std::nullopt},
      {"zephyr", R"({"local_ui_ports":[65535,65535]})", PortRange{65535, 65535}},
      {"zephyr", R"({"local_ui_ports":[-5,5]})", std::nullopt},
      {"zephyr", R"({"local_ui_ports":[7860]})", std::nullopt},
      {"zephyr", R"({"local_ui_ports":[7860,7861,7862]})", std::nullopt},
      {"zephyr", R"({"local_ui_ports":"7860-7869"})", std::nullopt},
      {"zephyr", R"({"local_ui_ports":7860})", std::nullopt},
      {"reelsmith", R"({"local_ui_ports":{"first":7860,"last":7869}})", std::nullopt},
      {"zephyr", R"({"local_ui_ports":["78.5","80"]})", std::nullopt},
      {"zephyr", R"({"local_ui_ports":["abc",7869]})", std::nullopt},
      {"zephyr", R"({"local_ui_ports":[true,7869]})", std::nullopt},
      {"zephyr", R"({"local_ui_ports":[null,7869]})", std::nullopt},
      {"zephyr", R"({"local_ui_ports":[[7860],7869]})", std::nullopt},
      {"zephyr", R"({"local_ui_ports":[1e300,1e300]})", std::nullopt},
      {"zephyr", R"({"local_ui_ports":["99999999999999999999","99999999999999999999"]})", std::nullopt},
      {"zephyr", R"({"local_ui_ports":[18446744073709551615,18446744073709551615]})", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.code) + " " + c.meta);
    EXPECT_EQ(catalog::local_ui_ports(c.code, Json::parse(c.meta)), c.ports);
  }
}

TEST(CatalogResolvers, Features) {
  const auto& row_labels = catalog::product_row("quill")->features;
  const std::vector<std::string> row(row_labels.begin(), row_labels.end());
  // Text in place of a list and an empty list both leave the table's labels; for zephyr, without a
  // row, the same text gives no labels. Inside a real list the number 3 is kept as text.
  EXPECT_EQ(catalog::features_for("quill", Json({{"features", "자동 발행"}})), row);
  EXPECT_EQ(catalog::features_for("quill", Json({{"features", Json::array()}})), row);
  EXPECT_EQ(catalog::features_for("quill", Json::parse(R"({"features":["예약",3]})")),
            (std::vector<std::string>{"예약", "3"}));
  EXPECT_TRUE(catalog::features_for("zephyr", Json({{"features", "x"}})).empty());
}

// One description holds what the per-property rules answer, "requires" included.
TEST(CatalogDescription, ResolvesEveryPropertyOnce) {
  const Json meta = Json::parse(R"({
    "display_name": "릴스 메이커", "multi": true, "requires": ["ffmpeg", 3], "links": {"ffmpeg": "bin\\ffmpeg"},
    "local_ui_ports": [8100, "8102"], "features": ["A"], "category": "영상"
  })");
  // The metadata gives no entry, kind or local_ui_server, so this description mixes its sources:
  // the entry and reelsmith-ui come from the table, the ports from metadata, where the text 8102
  // is read as a number.
  const catalog::ProductDescription described = catalog::describe_product("reelsmith", meta);
  EXPECT_EQ(described.code, "reelsmith");
  EXPECT_EQ(described.display_name, "릴스 메이커");
  EXPECT_EQ(described.description, catalog::description("reelsmith", meta));
  EXPECT_EQ(described.entry, "Tavirel_실행.bat");
  EXPECT_EQ(described.kind, "app");
  EXPECT_TRUE(described.multi);
  EXPECT_EQ(described.runtime_links, (RuntimeLinks{{"ffmpeg", "bin\\ffmpeg"}}));
  // The member ends in an underscore because requires is a C++20 keyword. As with features, the
  // number 3 turns into text.
  EXPECT_EQ(described.requires_, (std::vector<std::string>{"ffmpeg", "3"}));
  EXPECT_EQ(described.local_ui_ports, (PortRange{8100, 8102}));
  EXPECT_TRUE(described.is_local_web_app());
  EXPECT_EQ(described.local_ui_server, "reelsmith-ui");
  EXPECT_EQ(described.features, std::vector<std::string>{"A"});
  EXPECT_EQ(std::make_pair(described.icon, described.color), catalog::icon_for("reelsmith", meta));
  EXPECT_EQ(described.filter, "영상");
  EXPECT_FALSE(described.is_extension());

  const catalog::ProductDescription bare = catalog::describe_product("zephyr", Json::array({1}));
  EXPECT_TRUE(bare.requires_.empty());
  EXPECT_EQ(bare.display_name, "zephyr");
  EXPECT_FALSE(bare.is_local_web_app());
  EXPECT_TRUE(catalog::describe_product("sidekick").is_extension());
}

TEST(CatalogFilters, TitlesInFilterOrderThenOthersThenCatchAll) {
  const std::vector<std::string> products = {"reelsmith", "zephyr", "quill", "newbie", "beacon", "loom"};
  std::map<std::string, Json, std::less<>> metas;
  metas["newbie"] = Json({{"category", "영상 편집"}});
  // The order of the products doesn't carry over: newbie stands before beacon, yet its own title
  // follows the built-in ones, and the catch-all that zephyr falls into closes the list. Products
  // absent from metas, such as quill, are placed by the table.
  EXPECT_EQ(catalog::filter_titles(products, metas),
            (std::vector<std::string>{"자동화", "키워드 분석", "제작 도구", "영상 편집", "기타"}));

  // A product naming a built-in title joins it; no "기타" when nobody falls there.
  metas["zephyr"] = Json({{"category", "자동화"}});
  metas["reelsmith"] = Json({{"category", "기타"}});
  EXPECT_EQ(catalog::filter_titles(std::vector<std::string>{"zephyr", "newbie"}, metas),
            (std::vector<std::string>{"자동화", "영상 편집"}));
  EXPECT_EQ(catalog::filter_titles(std::vector<std::string>{"reelsmith", "beacon"}, metas),
            (std::vector<std::string>{"키워드 분석", "기타"}));
  EXPECT_TRUE(catalog::filter_titles(std::vector<std::string>{}, metas).empty());
}

TEST(CatalogTable, RowsAreWellFormed) {
  const std::regex color("#[0-9a-f]{6}");
  std::set<std::string_view> filtered;
  for (const auto& filter : catalog::FILTERS) filtered.insert(filter.members.begin(), filter.members.end());
  for (const auto& row : catalog::PRODUCTS) {
    SCOPED_TRACE(std::string(row.code));
    // regex_match has to cover the whole string, so a colour with upper-case digits or a short
    // form like #fff fails.
    EXPECT_TRUE(std::regex_match(std::string(row.color), color));
    EXPECT_FALSE(row.desc.empty());
    EXPECT_GE(row.features.size(), 2u);
    EXPECT_LE(row.features.size(), 3u);
    EXPECT_EQ(filtered.count(row.code), 1u) << "every known product sits in one filter";
  }
  // Each row's code was found above, so with unique codes equal sizes mean that no filter lists a
  // code without a product row.
  EXPECT_EQ(filtered.size(), catalog::PRODUCTS.size());
}

}  // namespace
