/*
 * Pins how version text becomes a list of unsigned numbers and how two such lists compare, which
 * decides whether a release counts as newer than APP_VERSION.
 */
#include "launcher/app.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace tavirel::launcher {
namespace {

// A dash separates like a dot, and each piece gives its leading digits or 0: 2.0-beta3 splits into
// 2, 0 and beta3, hence {2, 0, 0}. Too large a number stops at UINT64_MAX instead of wrapping.
TEST(ParseVersion, TurnsTextIntoNumbers) {
  const struct {
    const char* text;
    Version expected;
  } cases[] = {
      {"1.10.2", {1, 10, 2}}, {"1.9", {1, 9}},        {"2.0-beta3", {2, 0, 0}}, {"1.5.18rc1", {1, 5, 18}},
      {"rc1", {0}},           {"", {0}},              {"1..2", {1, 0, 2}},      {"1.5.", {1, 5, 0}},
      {"007.08", {7, 8}},     {"-1", {0, 1}},         {"1.2.3.4.5", {1, 2, 3, 4, 5}},
      {"99999999999999999999999.1", {UINT64_MAX, 1}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_version(c.text), c.expected) << '"' << c.text << '"';
}

TEST(ParseVersion, OrdersElementByElementWithPrefixSmaller) {
  EXPECT_LT(parse_version("1.9"), parse_version("1.10.2"));
  EXPECT_LT(parse_version("1.5"), parse_version("1.5.0"));
  EXPECT_EQ(parse_version("2.0-beta3"), parse_version("2.0.0"));
  // These three lines hold while APP_VERSION is at least 1.5.18 and below 1.5.19, so they must
  // move with it.
  EXPECT_TRUE(is_newer_version("1.5.19", APP_VERSION));
  EXPECT_FALSE(is_newer_version("1.5.18", APP_VERSION));
  EXPECT_FALSE(is_newer_version("1.4.99", APP_VERSION));
}

TEST(ParseVersion, AcceptsAnyJsonValueByItsTextForm) {
  EXPECT_EQ(parse_version(nlohmann::json("1.2")), (Version{1, 2}));
  EXPECT_EQ(parse_version(nlohmann::json(3)), (Version{3}));
  EXPECT_EQ(parse_version(nlohmann::json(1.5)), (Version{1, 5}));
  EXPECT_EQ(parse_version(nlohmann::json(nullptr)), (Version{0}));
  EXPECT_EQ(parse_version(nlohmann::ordered_json::array({1, 2})), (Version{0}));
}

}  // namespace
}  // namespace tavirel::launcher
