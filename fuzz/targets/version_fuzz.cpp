// Version texts as the release server and the installed-products record give
// them. The input is two texts split at its first newline. Invariants: a version
// has one number per chunk between "." and "-"; printed back with dots it parses
// to itself; the text as a JSON string, and a number as a JSON number, read the
// same; the ordering is a strict total order on versions (never both ways newer,
// never newer than itself, and of two different versions one is newer).
#define FUZZ_TARGET "version"

#include <algorithm>
#include <string>

#include <nlohmann/json.hpp>

#include "launcher/app.h"
#include "support/scratch.h"

namespace {

using tavirel::launcher::is_newer_version;
using tavirel::launcher::parse_version;
using tavirel::launcher::Version;

std::string printed(const Version& version) {
  std::string text;
  for (std::size_t i = 0; i < version.size(); ++i) text += (i ? "." : "") + std::to_string(version[i]);
  return text;
}

void check_one(std::string_view text) {
  const Version version = parse_version(text);
  const auto separators = std::count_if(text.begin(), text.end(), [](char c) { return c == '.' || c == '-'; });
  FUZZ_CHECK(version.size() == static_cast<std::size_t>(separators) + 1, "one number per chunk");
  FUZZ_CHECK(parse_version(printed(version)) == version, "does not print back: " + printed(version));
  FUZZ_CHECK(parse_version(nlohmann::json(std::string(text))) == version, "a JSON string reads differently");
  // A number and its text agree (2 and "2").
  FUZZ_CHECK(parse_version(nlohmann::json(version.front())) == Version{version.front()},
             "a JSON number reads differently");
  FUZZ_CHECK(!is_newer_version(text, text), "newer than itself");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = tavirel::fuzz::as_text(data, size);
  const std::size_t cut = input.find('\n');
  const std::string_view first = input.substr(0, cut);
  const std::string_view second = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);
  check_one(first);
  check_one(second);
  const bool forward = is_newer_version(first, second);
  const bool backward = is_newer_version(second, first);
  FUZZ_CHECK(!(forward && backward), "each newer than the other");
  FUZZ_CHECK(forward || backward || parse_version(first) == parse_version(second),
             "neither newer, yet different versions");
  return 0;
}
