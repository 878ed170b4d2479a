#include "runtime_tk.h"

#include <tcl.h>

#include <atomic>
#include <fstream>
#include <string_view>

#include "launcher/file_queries.h"
#include "platform/platform.h"

namespace tavirel {

namespace {

using launcher::is_file;
using launcher::is_folder;

// Tcl 8's module tree (tcl::tm), named for the major version.
constexpr std::string_view TCL_MODULES = "tcl8";

void set_library_variables(const TkLibraries& libraries) {
  platform::set_env("TCL_LIBRARY", platform::path_to_utf8(libraries.tcl));
  platform::set_env("TK_LIBRARY", platform::path_to_utf8(libraries.tk));
}

// Creates `folder` when missing; a folder made here gets owner-only write rights,
// whatever the umask, so that the cache can be trusted on later starts.
void create_private_folder(const fs::path& folder) {
  if (!fs::create_directory(folder)) return;
  if (auto ec = platform::restrict_writes_to_owner(folder)) throw fs::filesystem_error("cannot secure folder", folder, ec);
}

// The cache holds scripts the toolkit executes; another account could have made
// these folders first and planted files in them.
bool cache_is_trusted(const fs::path& base, const fs::path& cache) {
  for (const fs::path& folder : {base, cache, cache / "tcl8.6", cache / "tk8.6", cache / TCL_MODULES}) {
    std::error_code ec;
    const bool exists = fs::exists(fs::symlink_status(folder, ec));
    if ((exists || folder == base || folder == cache) && !platform::is_trusted_private_folder(folder))
      return false;
  }
  return true;
}

// A name beside `target` that no other writer uses: starts fill one cache
// together (a double click, two accounts), and a shared name let one start move
// another's half-written copy into place.
fs::path partial_name(const fs::path& target) {
  static std::atomic<unsigned> written{0};
  fs::path partial = target;
  partial += ".partial-" + std::to_string(platform::current_process_id()) + "-" + std::to_string(written++);
  return partial;
}

// Puts `source` at `target` as a whole: written beside it, then renamed over it,
// so a start reading the cache meanwhile finds a whole script, old or new.
void place_copy(const fs::path& source, const fs::path& target) {
  const fs::path partial = partial_name(target);
  try {
    fs::copy_file(source, partial);
  } catch (...) {
    std::error_code ignored;
    fs::remove(partial, ignored);
    throw;
  }
  if (auto ec = platform::replace_file(partial, target)) {
    std::error_code ignored;
    fs::remove(partial, ignored);
    throw fs::filesystem_error("cannot replace cached file", target, ec);
  }
}

// Copies the tree `from` into `to`, replacing the files both hold and keeping
// those only `to` holds. Not fs::copy with overwrite_existing: the library mingw
// builds with refuses every target that exists (it takes any two files on
// Windows for the same file), so an incomplete cache was never completed there.
void copy_tree(const fs::path& from, const fs::path& to) {
  fs::create_directories(to);
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(from)) {
    const fs::path target = to / entry.path().lexically_relative(from);
    if (entry.is_directory())
      fs::create_directories(target);
    else
      place_copy(entry.path(), target);
  }
}

void write_marker(const fs::path& marker, const std::string& patch_level) {
  const fs::path partial = partial_name(marker);
  std::ofstream out(partial, std::ios::binary | std::ios::trunc);
  out << "Tcl/Tk " << patch_level << '\n';
  out.close();
  std::error_code ec = out ? platform::replace_file(partial, marker) : std::make_error_code(std::errc::io_error);
  if (ec) {
    std::error_code ignored;
    fs::remove(partial, ignored);
    throw fs::filesystem_error("cannot write marker", marker, ec);
  }
}

TkLibraries fill_cache(const TkLibraries& sources, const fs::path& program_data, const std::string& patch_level) {
  const fs::path base = program_data / "TavirelRuntime";
  const fs::path cache = base / ("TclTk-" + patch_level);
  const TkLibraries cached{cache / "tcl8.6", cache / "tk8.6"};
  const fs::path marker = cache / ".complete";
  // Tcl finds its modules (msgcat, which clock and the toolkit's dialogs load)
  // beside its script library: the packaged folder sits beside _tcl_data, so
  // its copy goes beside the cached library.
  const fs::path modules = sources.tcl.parent_path() / TCL_MODULES;
  const bool has_modules = is_folder(modules);

  fs::create_directories(program_data);
  create_private_folder(base);
  create_private_folder(cache);
  if (!cache_is_trusted(base, cache)) throw fs::filesystem_error("untrusted toolkit cache", cache, {});

  const bool complete = is_file(marker) && is_file(cached.tcl / "init.tcl") && is_file(cached.tk / "tk.tcl") &&
                        (!has_modules || is_folder(cache / TCL_MODULES));
  if (!complete) {
    copy_tree(sources.tcl, cached.tcl);
    copy_tree(sources.tk, cached.tk);
    if (has_modules) copy_tree(modules, cache / TCL_MODULES);
    if (!cache_is_trusted(base, cache)) throw fs::filesystem_error("untrusted toolkit cache", cache, {});
    write_marker(marker, patch_level);
  }
  return {fs::absolute(cached.tcl), fs::absolute(cached.tk)};
}

}  // namespace

TkRuntimeSources tk_runtime_sources() {
  int major = 0, minor = 0, patch = 0, type = 0;
  Tcl_GetVersion(&major, &minor, &patch, &type);
  return {platform::resource_dir(), platform::program_data(),
          std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch)};
}

TkLibraries prepare_tk_runtime(const TkRuntimeSources& sources) {
  const TkLibraries packaged{sources.resource_dir / "_tcl_data", sources.resource_dir / "_tk_data"};
  if (!is_file(packaged.tcl / "init.tcl") || !is_file(packaged.tk / "tk.tcl")) return packaged;
  try {
    const TkLibraries cached = fill_cache(packaged, sources.program_data, sources.patch_level);
    set_library_variables(cached);
    return cached;
  } catch (const fs::filesystem_error&) {
    set_library_variables(packaged);
    return packaged;
  }
}

}  // namespace tavirel
