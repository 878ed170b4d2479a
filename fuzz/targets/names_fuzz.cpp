// The name checks every server-given name passes before it becomes part of a
// path: a product code or version (safe_segment), a file name (safe_file_name)
// and a relative path inside a folder (safe_child, which follows links; the
// folder here holds a link that leads out of it). The input is the name.
// Invariants: a refusal is InstallerError only; an accepted segment or file name
// is the input unchanged and has no separator, no drive prefix, nothing that
// climbs; an accepted child lies strictly inside the resolved folder.
#define FUZZ_TARGET "names"

#include <iterator>

#include <nlohmann/json.hpp>

#include "launcher/installer/names.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;
using tavirel::launcher::installer::InstallerError;
namespace installer = tavirel::launcher::installer;

// A folder with a file, a subfolder and a link to a folder outside it; made once.
struct Fixture {
  tavirel::fuzz::Scratch scratch;
  fs::path base = scratch.path() / "base";
  fs::path root;
  Fixture() {
    fs::create_directories(base / "sub");
    fs::create_directories(scratch.path() / "outside");
    tavirel::fuzz::write_bytes(base / "file.txt", nullptr, 0);
    fs::create_directory_symlink(scratch.path() / "outside", base / "away");
    root = fs::canonical(base);
  }
};

// What the checks are for: the accepted name, joined to a folder, names one
// entry directly inside it, on this system and (no backslash, no drive) on Windows.
bool is_one_entry(std::string_view name) {
  if (name.find_first_of(std::string_view("/\\\0", 3)) != name.npos) return false;
  if (name.size() >= 2 && name[1] == ':') return false;
  const fs::path path(name);
  if (path.has_root_path() || std::distance(path.begin(), path.end()) != 1) return false;
  return path != "." && path != ".." && path.lexically_normal() == path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Fixture fixture;
  const std::string_view name = tavirel::fuzz::as_text(data, size);

  try {
    const std::string segment = installer::safe_segment(name, "제품");
    FUZZ_CHECK(segment == name, "the segment was changed");
    FUZZ_CHECK(is_one_entry(segment) && segment.size() <= 64, "accepted: " + segment);
  } catch (const InstallerError&) {
  }
  try {
    const std::string file = installer::safe_file_name(name);
    FUZZ_CHECK(file == name, "the file name was changed");
    FUZZ_CHECK(is_one_entry(file), "accepted: " + file);
  } catch (const InstallerError&) {
  }
  // Through JSON as the server sends it: text as it stands.
  if (const auto json = nlohmann::ordered_json::parse(name, nullptr, false); !json.is_discarded()) {
    try {
      const std::string file = installer::safe_file_name(json);
      FUZZ_CHECK(is_one_entry(file), "accepted from JSON: " + file);
    } catch (const InstallerError&) {
    }
  }
  try {
    const fs::path child = installer::safe_child(fixture.base, name, "실행 파일");
    const fs::path relative = child.lexically_relative(fixture.root);
    FUZZ_CHECK(!relative.empty() && relative != "." && *relative.begin() != "..",
               "outside the folder: " + child.string());
    FUZZ_CHECK(child.lexically_normal() == child || child.lexically_normal() == child / "",
               "not normal: " + child.string());
  } catch (const InstallerError&) {
  }
  return 0;
}
