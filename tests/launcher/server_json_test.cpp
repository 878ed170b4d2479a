// The reading of the release server's JSON beyond what the transport's tests
// send through a real server: the edges of the double range and text that stays
// refused.
#include "launcher/server_json.h"
#include "launcher/server_json_internal.h"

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
