// Preparation of the toolkit's script libraries. Tcl 8.6 mis-converts some
// non-ASCII account paths, so the Tcl and Tk script trees are copied once to an
// ASCII cache under the machine-wide data folder and the toolkit is pointed there
// through TCL_LIBRARY and TK_LIBRARY.
// Main thread, before the first interpreter exists. Never throws for file-system
// failures: the resource folders are used instead.
#pragma once

#include <filesystem>
#include <string>

namespace tavirel {

namespace fs = std::filesystem;

struct TkLibraries {
  fs::path tcl;
  fs::path tk;
};

struct TkRuntimeSources {
  fs::path resource_dir;  // holds _tcl_data and _tk_data
  fs::path program_data;  // the machine-wide data folder
  std::string patch_level;  // the toolkit's version, e.g. "8.6.13"
};

// The sources of this program: its resource folder, the machine's data folder and
// the linked toolkit's patch level.
TkRuntimeSources tk_runtime_sources();

// Sets TCL_LIBRARY and TK_LIBRARY (unless the packaged libraries are missing) and
// returns the folders they now name, or the resource folders.
TkLibraries prepare_tk_runtime(const TkRuntimeSources& sources);
inline TkLibraries prepare_tk_runtime() { return prepare_tk_runtime(tk_runtime_sources()); }

}  // namespace tavirel
