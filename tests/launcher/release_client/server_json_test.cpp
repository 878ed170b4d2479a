// The reading of the release server's JSON beyond what the transport's tests
// send through a real server: the edges of the double range, text that stays
// refused, and nesting too deep to read.
#include "launcher/release_client/server_json.h"
#include "launcher/release_client/server_json_internal.h"

#include "launcher/json_depth.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

namespace server_json = tavirel::launcher::server_json;
using server_json::Json;

TEST(ServerJson, NumbersAtTheEdgesOfTheDoubleRange) {
  const std::vector<std::pair<std::string, Json>> cases = {
      {"[1.7e308]", Json::array({1.7e308})},
      {"[1.8e308]", Json::array({nullptr})},
      {"[0.00001e313]", Json::array({1e308})},
      {"[0.0001e313]", Json::array({nullptr})},
      {"[-2e308, 2e-400, 0e999999999999]", Json::array({nullptr, 0.0, 0.0})},
      {"\xEF\xBB\xBF{\"n\":1e400}", Json({{"n", nullptr}})},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(server_json::parse(text), expected);
  }
}

TEST(ServerJson, WhatIsNotJsonInUtf8StaysRefused) {
  for (const char* text : {"", "{", "<html>", "{\"a\":1e400", "[\"\\ud83d\"", "[\"\xff\"]", "[\"\\uZZZZ\"]", "[1e]",
                           "[01]", "[\"\\ud83d\" 1e400]"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(server_json::parse(text), std::nullopt);
  }
  EXPECT_EQ(server_json::_mended(R"({"a":[1.5,"x\\ny"],"b":true})"), std::nullopt) << "nothing to mend, no copy";
}

}  // namespace

// Nesting is counted on arrays and objects only, never inside strings (where
// brackets, quotes and escapes are just text), up to MAX_JSON_DEPTH included.
TEST(ServerJson, NestingBeyondTheLimitIsRefusedUnparsed) {
  using tavirel::launcher::MAX_JSON_DEPTH;
  const auto nested = [](int depth, const std::string& open, const std::string& close) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += open;
    text += "1";
    for (int i = 0; i < depth; ++i) text += close;
    return text;
  };
  const std::vector<std::pair<std::string, bool>> cases = {
      {nested(MAX_JSON_DEPTH, "[", "]"), true},
      {nested(MAX_JSON_DEPTH + 1, "[", "]"), false},
      {nested(MAX_JSON_DEPTH / 2, "{\"a\":[", "]}"), true},
      {nested(MAX_JSON_DEPTH / 2 + 1, "{\"a\":[", "]}"), false},
      {nested(MAX_JSON_DEPTH - 1, "[", "]").insert(1, "[\"" + std::string(500, '[') + "\\\"[{\"],"), true},
      {"[" + std::string(30'000, '[') + std::string(30'000, ']') + "]", false},
      {"{\"notes\":\"" + std::string(30'000, '{') + "\"}", true},
  };
  for (const auto& [text, readable] : cases) {
    SCOPED_TRACE(text.substr(0, 80));
    EXPECT_EQ(tavirel::launcher::json_depth_within(text), readable);
    EXPECT_EQ(server_json::parse(text).has_value(), readable);
  }
}
