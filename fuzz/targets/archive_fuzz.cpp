// An archive from the release server, checked and unpacked as an install does
// (the same function, from a file in a scratch folder). Invariants: the only
// failure is InstallerError; the staging folder outlives the call only empty;
// nothing is written beside the target or above it; the unpacked tree
// holds only plain files and folders (a link member becomes a file), all inside
// the target; and a failure leaves no target.
#define FUZZ_TARGET "archive"

#include <set>

#include "launcher/installer/internal.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;
using tavirel::launcher::installer::InstallerError;

std::set<fs::path> names_in(const fs::path& folder) {
  std::set<fs::path> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const tavirel::fuzz::Scratch scratch;
  // The target lies two levels down, so a member that climbs one or two levels
  // out of the staging folder would land in a folder this checks.
  const fs::path outer = scratch.path() / "outer";
  const fs::path downloads = outer / "downloads";
  const fs::path archive = downloads / "release.zip";
  const fs::path target = outer / "apps" / "1.0";
  tavirel::fuzz::write_bytes(archive, data, size);
  fs::create_directories(target.parent_path());

  bool extracted = false;
  try {
    tavirel::launcher::installer::_extract(archive, target);
    extracted = true;
  } catch (const InstallerError& error) {
    FUZZ_CHECK(*error.what() != '\0', "an InstallerError without a message");
  }

  fs::path staging = target;
  staging += ".unzip";
  // A member refused by its name leaves the (empty) staging folder for the next
  // extraction to clear; anything in it would have been written before the check.
  const fs::file_status left = fs::symlink_status(staging);
  FUZZ_CHECK(!fs::exists(left) || (!extracted && fs::is_directory(left) && fs::is_empty(staging)),
             "the staging folder was left behind with content");
  FUZZ_CHECK(names_in(scratch.path()) == std::set<fs::path>{"outer"}, "something was written above the install");
  FUZZ_CHECK((names_in(outer) == std::set<fs::path>{"apps", "downloads"}), "something was written beside the install");
  FUZZ_CHECK(names_in(downloads) == std::set<fs::path>{"release.zip"}, "something was written beside the archive");
  if (!extracted) {
    std::set<fs::path> left_names = names_in(target.parent_path());
    left_names.erase(staging.filename());
    FUZZ_CHECK(left_names.empty(), "a failed extraction left files");
    return 0;
  }
  FUZZ_CHECK(names_in(target.parent_path()) == std::set<fs::path>{"1.0"}, "files beside the target");
  const fs::path root = fs::canonical(target);
  for (auto it = fs::recursive_directory_iterator(target); it != fs::recursive_directory_iterator(); ++it) {
    const fs::file_status status = it->symlink_status();
    FUZZ_CHECK(fs::is_regular_file(status) || fs::is_directory(status),
               "not a plain file or folder: " + it->path().string());
    const fs::path relative = fs::canonical(it->path()).lexically_relative(root);
    FUZZ_CHECK(!relative.empty() && *relative.begin() != "..", "outside the target: " + it->path().string());
  }
  return 0;
}
