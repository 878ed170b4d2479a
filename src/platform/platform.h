// The platform seam: every operating-system call the rest of Tavirel needs, in the
// rest's own terms. One implementation per system lives in posix/ and win/, chosen
// by the build; nothing outside platform/ includes system headers.
//
// Threads: every function may be called from any thread unless its comment says
// otherwise. Environment writes are meant for start-up, before worker threads exist.
// Failures: functions that can fail return a std::error_code (or an empty optional)
// and never throw, except where a comment says so.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace tavirel::platform {

namespace fs = std::filesystem;

// ---- Text ---------------------------------------------------------------------

// The line end of text files on this system: "\r\n" on Windows, "\n" elsewhere.
std::string_view text_line_end();

// A path from UTF-8 text and back. Paths hold UTF-16 on Windows; these are the
// only conversions the rest of the program uses.
fs::path path_from_utf8(std::string_view utf8);
std::string path_to_utf8(const fs::path& path);

// ---- Environment ----------------------------------------------------------------

// The value of an environment variable in UTF-8; empty optional when it is unset.
std::optional<std::string> get_env(std::string_view name);
// The value when it is set and not empty.
std::optional<std::string> get_env_nonempty(std::string_view name);
std::error_code set_env(std::string_view name, std::string_view value);
std::error_code unset_env(std::string_view name);

// ---- Known folders ------------------------------------------------------------------

// The per-user application-data folder. Windows: LOCALAPPDATA when set and not
// empty. POSIX: LOCALAPPDATA when set, else XDG_DATA_HOME, else ~/.local/share.
std::optional<fs::path> local_app_data();
// The machine-wide data folder. Windows: PROGRAMDATA, else "C:\ProgramData".
// POSIX: PROGRAMDATA when set, else /var/tmp.
fs::path program_data();
// The user's home folder; empty optional when the system cannot say.
std::optional<fs::path> home_dir();

// Whether a machine-wide cache folder may be trusted with files we execute: it is a
// real folder (not a link), owned by the current user or by the system's own
// accounts (root; Administrators or SYSTEM), and others cannot write into it.
bool is_trusted_private_folder(const fs::path& folder);
// Makes a folder this program created writable by its owner (and the system's
// own accounts) only, readable by everyone; inherited by what is created in it.
std::error_code restrict_writes_to_owner(const fs::path& folder);

// ---- Links and deletion ----------------------------------------------------------

// Creates `link` as a hard link to the existing file `target`.
std::error_code make_hard_link(const fs::path& target, const fs::path& link);
// True for a junction or symbolic link (Windows: any reparse point; POSIX: a
// symbolic link); false for everything else, a missing path included.
bool is_reparse_point(const fs::path& path);
// Removes a link itself, never what it points at (a directory junction on Windows
// is removed as a directory entry).
std::error_code remove_link(const fs::path& path);
// Deletes a file or a folder tree. Links met on the way are removed as links and
// never followed, so nothing outside `path` is touched. A missing path is no error.
std::error_code remove_tree(const fs::path& path);

// ---- Programs -------------------------------------------------------------------

// True for a file this system runs as a program: Windows "*.exe"; POSIX a regular
// file with an execute bit that is not a shared library ("*.so", "*.so.N").
bool is_program_file(const fs::path& path);

// ---- Time -----------------------------------------------------------------------

// The local calendar time of a Unix time (thread-safe form of localtime).
std::tm local_time(std::time_t when);

// ---- The program itself -----------------------------------------------------------

// The full path of the running executable.
fs::path self_executable();
// True when this program runs from the build tree it was built in (a development
// build); false for an installed copy or a packaged build.
bool is_development_build();
// The folder holding the program's data files (the toolkit's script libraries).
fs::path resource_dir();

// Lines describing the calls that led here, innermost first, as far as the system
// can tell; may be empty.
std::vector<std::string> call_trace(int skip_frames = 0);

// The system's process id of the running program.
std::int64_t current_process_id();

}  // namespace tavirel::platform
