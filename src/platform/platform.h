// The platform seam: every operating-system call the rest of Tavirel needs, in the
// rest's own terms. One implementation per system lives in posix/ and win/, chosen
// by the build; nothing outside platform/ includes system headers.
//
// Threads: every function may be called from any thread unless its comment says
// otherwise. Environment writes are meant for start-up, before worker threads exist.
// Failures: functions that can fail return a std::error_code (or an empty optional)
// and never throw, except where a comment says so.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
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

// The system's own description of an error, in UTF-8 (Windows: FormatMessageW for
// system errors, whose std::error_code::message() says only "Unknown error" under
// mingw-w64). Never fails; an unknown code gives its number.
std::string error_text(const std::error_code& error);

// This program's arguments in UTF-8, argv[0] first. Windows: from the wide
// command line, since main's argv holds them in the ANSI code page, where Hangul
// may not fit; POSIX: argv as it is.
std::vector<std::string> utf8_arguments(int argc, char** argv);

// True when `os_error`, the system's number for a failed connect (errno; a
// Winsock code on Windows), says the peer refused the connection. The system's
// words for it are in the user's language, so only the number can tell.
bool is_connection_refused(long os_error);

// UTF-8 text in the system's ANSI code page, for files the system's own tools read
// in it (the self-update script run by cmd). Windows: the bytes of the active code
// page, or empty optional when the text holds a character that code page cannot
// represent exactly (no "best fit" stand-ins, no '?'), so a path is never
// mangled into another path; a system whose ANSI code page is UTF-8 gets the text
// unchanged. POSIX: the text unchanged (the update script is a /bin/sh script).
std::optional<std::string> to_system_code_page(std::string_view utf8);

// ---- Environment ----------------------------------------------------------------

// The value of an environment variable in UTF-8; empty optional when it is unset.
std::optional<std::string> get_env(std::string_view name);
// The value when it is set and not empty.
std::optional<std::string> get_env_nonempty(std::string_view name);
std::error_code set_env(std::string_view name, std::string_view value);
std::error_code unset_env(std::string_view name);

// This process's whole environment as NAME=VALUE entries in UTF-8, in the
// system's order (Windows includes its hidden "=C:=C:\..." entries): the start of
// a child's environment block.
std::vector<std::string> environment_entries();
// Sets NAME=VALUE in such a block, replacing an existing entry of that name
// (names compare case-insensitively on Windows, exactly on POSIX).
void set_environment_entry(std::vector<std::string>& entries, std::string_view name, std::string_view value);

// ---- Known folders ------------------------------------------------------------------

// The per-user application-data folder. Windows: LOCALAPPDATA when set and not
// empty, else the profile's known Local AppData folder. POSIX: LOCALAPPDATA when
// set, else XDG_DATA_HOME, else ~/.local/share.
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
// Reads the whole file into `content`. On Windows the file is opened so that a
// writer may replace it meanwhile (replace_file), and an open refused while it is
// being replaced is retried for up to a second. A missing file is
// std::errc::no_such_file_or_directory.
std::error_code read_whole_file(const fs::path& file, std::string& content);
// Reads `file` only when it is a regular file of at most `max_bytes`, for files
// that other programs write and that must never hold up the reader: the open
// does not wait (a FIFO in its place, a device it links to, a file being
// written), what it opened is checked before a byte is read, and no more than
// `max_bytes` are ever read even when the file grows meanwhile. A missing file
// is std::errc::no_such_file_or_directory, anything but a regular file
// std::errc::invalid_argument, a larger one std::errc::file_too_large.
std::error_code read_small_regular_file(const fs::path& file, std::size_t max_bytes, std::string& content);
// Renames the file `from` over the file `to` in one step: a reader sees the old
// content or the new, never a missing or partial file. On Windows a file that
// another program has open (a reader of ours, a virus scanner) cannot be
// replaced, so the rename is retried for up to a second while it is refused.
std::error_code replace_file(const fs::path& from, const fs::path& to);
// Deletes a file or a folder tree. Links met on the way are removed as links and
// never followed, so nothing outside `path` is touched. A missing path is no error.
// On Windows what another program holds is tried again for up to two seconds.
std::error_code remove_tree(const fs::path& path);

// ---- Locks shared with other processes ------------------------------------------------
//
// The launcher, a second launcher and tavirelctl share one data folder, so work on
// shared files is ordered by an exclusive lock on a lock file. The lock belongs to
// one open handle, not to the process: a second holder in the same process waits
// as another process does (POSIX flock() on a descriptor of its own, unlike fcntl
// locks, which a process shares with itself and loses when any descriptor of the
// file is closed; Windows LockFileEx on a handle of its own, on one byte at offset
// 1 GiB, so the file's content stays readable while it is locked). The system
// releases the lock when the handle is closed or its process ends in any way, a
// kill included. The handle is never inherited by a child.
//
// The lock file is created when missing (its folder must exist) and is never
// deleted: deleting it would let two holders lock two different files under one
// name. Its content is no part of the lock; the holder may leave a note in it for
// others to read (write_note).

class FileLock {
 public:
  FileLock();  // holds nothing
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  ~FileLock();  // releases
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  explicit operator bool() const { return state_ != nullptr; }
  // Replaces the lock file's content with `text`, through the held handle.
  std::error_code write_note(std::string_view text);
  // Releases the lock now; the handle then holds nothing.
  void unlock();

  struct State;  // the system's handle, per system

 private:
  friend FileLock lock_file(const fs::path& file, std::error_code& error);
  friend FileLock try_lock_file(const fs::path& file, std::error_code& error);
  std::unique_ptr<State> state_;
};

// Waits for as long as another holder keeps the lock on `file`, then holds it. On
// failure (the file cannot be created or opened, the system refuses the lock) the
// handle is empty and `error` says why.
FileLock lock_file(const fs::path& file, std::error_code& error);
// Takes the lock only when it is free, without waiting: an empty handle and no
// error when another holder (of this process or another) has it.
FileLock try_lock_file(const fs::path& file, std::error_code& error);

// ---- Console ----------------------------------------------------------------------

// Makes the UTF-8 text written to std::cout and std::cerr read right wherever it
// goes. Windows: a stream that is a console is written in UTF-16 (WriteConsoleW),
// line by line and on flush, so Korean shows in cmd and PowerShell alike and the
// console's output code page, which the shell and later programs share, stays as
// it was, however the program ends; a stream redirected to a file or a pipe gets
// the UTF-8 bytes. POSIX: nothing (terminals take the bytes as they are). Main
// thread, at start-up, before anything is written.
void use_utf8_console();
// True when standard output is a terminal (where a line may redraw in place).
bool stdout_is_terminal();

// ---- Programs -------------------------------------------------------------------

// True for a file this system runs as a program: Windows "*.exe"; POSIX a regular
// file with an execute bit that is not a shared library ("*.so", "*.so.N").
bool is_program_file(const fs::path& path);

// True for a script the system runs through its command interpreter: Windows
// "*.bat" and "*.cmd" (any case); POSIX "*.sh".
bool is_batch_file(const fs::path& path);

// ---- Child processes ----------------------------------------------------------------
//
// Every child gets: standard input, output and error on the null device; no other
// handle or descriptor of ours (POSIX: every descriptor from 3 up is closed in the
// child; Windows: only the null-device handle is inherited, through
// PROC_THREAD_ATTRIBUTE_HANDLE_LIST); its own process group (POSIX setpgid, or a
// session of its own when detached; Windows CREATE_NEW_PROCESS_GROUP); default
// signal handling and an empty signal mask (POSIX); Windows: unless detached, a
// job object of its own that everything it starts is born into, without "kill on
// close", so the child and its descendants keep running when we exit (a system
// that cannot nest jobs leaves a child of a process in a job without one).
//
// Batch files. When argv[0] is a batch file (is_batch_file) the command run is
//   Windows: COMSPEC (or "cmd.exe") /d /s /c call "<path>" <arguments...>, hidden;
//   POSIX:   /bin/sh <path> <arguments...>.
// cmd reads the text after /c itself: /s makes it take that text as it stands
// (its first character is not a quote, so nothing is stripped) and "call" runs the
// quoted path as one word. Outside quotes cmd gives & | < > ^ ( ) and its
// separators , ; = a meaning, so the path and the arguments are quoted whenever
// they hold one of those, a blank or a tab (join_command_line). A '"' or a line
// break in them cannot be passed through cmd and is refused (invalid_argument).
// Left as cmd does it: %NAME% naming a defined variable is expanded even inside
// quotes, and "call" doubles a '^' inside quotes.

// How a spawned child's process ended: its exit status (Windows: the unsigned
// 32-bit value), or on POSIX 128 + the number of the signal that ended it.
using ExitStatus = std::int64_t;

struct SpawnOptions {
  // The program (a path, or a bare name found on PATH) and its arguments, UTF-8.
  // A relative path with a folder in it counts from our working folder, not the
  // child's.
  std::vector<std::string> argv;
  // The child's working folder; empty keeps ours.
  fs::path working_dir;
  // The child's whole environment as NAME=VALUE entries; empty optional inherits
  // ours (see environment_entries to start from a copy).
  std::optional<std::vector<std::string>> environment;
  // Windows: no console window (CREATE_NO_WINDOW) and SW_HIDE for the first
  // window. Batch files are always hidden. No effect on POSIX.
  bool hidden = false;
  // Not tied to us: Windows DETACHED_PROCESS (no console at all); POSIX a session of
  // its own (setsid), so no terminal hang-up reaches it. Every child, detached or
  // not, keeps running when we exit.
  bool detached = false;
  // False leaves the standard handles to the system: on Windows a console program
  // then uses the console it gets (a hidden one when `hidden`), which `timeout` in
  // a batch script needs; on POSIX the child shares ours. Default: null device.
  bool null_std_handles = true;
  // With null_std_handles: standard output and standard error go to these files
  // instead of the null device (created, or emptied when they exist; the same
  // path for both gives one shared file). Empty: the null device.
  fs::path output_file;
  fs::path error_file;
};

// The scripts this system runs through its command interpreter (is_batch_file):
// Windows batch files run by cmd, POSIX /bin/sh scripts.
enum class ScriptKind { batch, shell };
ScriptKind script_kind();
// How a script of script_kind() that must outlive us is started, hidden, in
// `working_dir`. Windows: a hidden console of its own with the system's standard
// handles, because `timeout` in a batch file needs a real console input (neither
// DETACHED_PROCESS nor the null device gives one); POSIX: detached.
SpawnOptions script_spawn_options(const fs::path& script, const fs::path& working_dir);

// A child process started by spawn_process. Move-only; share it through a
// shared_ptr when several owners need it.
//
// Threads: poll, wait, terminate, kill and kill_tree may be called from several
// threads at once on one handle (one lock inside; waits do not hold it). Moving or
// destroying a handle must not race with those calls.
// Reaping: the first poll or wait that sees the end reaps the child and keeps its
// status. A handle destroyed while its child still runs leaves the child running;
// on POSIX a reaper thread then waits for it, so it never stays a zombie.
// Failures: the signalling calls return the system's error; a child that has
// already ended is no error for them.
class Process {
 public:
  Process();  // an empty handle: no child
  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  explicit operator bool() const { return state_ != nullptr; }
  // The system's process id (also the child's process-group id on POSIX).
  std::int64_t pid() const;
  // The exit status when the child has ended; never waits.
  std::optional<ExitStatus> poll();
  // Waits up to `timeout` for the end; empty optional when it still runs then.
  std::optional<ExitStatus> wait(std::chrono::milliseconds timeout);
  // Waits for as long as the child runs.
  ExitStatus wait();
  // Asks the child to end: POSIX SIGTERM; Windows TerminateProcess (exit status 1).
  std::error_code terminate();
  // Ends the child by force: POSIX SIGKILL; Windows TerminateProcess (exit status 1).
  std::error_code kill();
  // Ends the child and what it started.
  // POSIX: SIGKILL to its whole process group, even when the child itself has
  // already ended, and, while the child runs, to every descendant found under it
  // through the parent links in /proc, also those that made groups or sessions of
  // their own (setsid). The group and the descendants are stopped (SIGSTOP) as
  // they are found and killed only once no new one turns up, so nothing forks past
  // the walk. A descendant that left the group and whose parent ended before the
  // call is adopted elsewhere and is not found.
  // Windows: "taskkill /PID n /T /F", run without a window and waited for (at most
  // 30 s; its own result is not examined), which ends every descendant of a child
  // that still runs; then the child's job is terminated, which ends whatever is
  // left in it (descendants whose parents ended included); then the child itself
  // by force in case neither did; a child without a job of its own then has its
  // descendants ended as an attached process has (attach_process).
  // The error only when nothing could be tried. Does not wait for the ends; poll
  // or wait afterwards. Descendants are not ours to reap.
  std::error_code kill_tree();

  struct State;  // the system's handle and the kept status, per system

 private:
  friend Process spawn_process(const SpawnOptions& options, std::error_code& error);
  friend Process attach_process(std::int64_t pid, std::error_code& error);
  std::unique_ptr<State> state_;
};

// Starts a child. A program that cannot be started (missing, not executable, a
// working folder that does not exist) is an error here, never a puzzling exit
// status later: `error` is set and the handle is empty.
Process spawn_process(const SpawnOptions& options, std::error_code& error);
// The same; throws std::system_error naming the program and the system's reason.
Process spawn_process(const SpawnOptions& options);

// The argument vector spawn_process runs for `argv`: argv itself, or the command
// interpreter's form for a batch file (see above). Empty when a batch file's path
// or arguments hold what cmd cannot be given safely.
std::vector<std::string> effective_command(const std::vector<std::string>& argv);
// Arguments joined into one Windows command line that CommandLineToArgvW (and the
// C runtime) split back into the same arguments: an argument that is empty or
// holds a blank, tab, line break, '"' or one of cmd's special characters
// & | < > ^ ( ) % ! , ; = is quoted, a '"' in it escaped and the backslashes
// before a '"' (or before the closing quote) doubled. The first argument, a
// program path, is only ever enclosed in quotes: the splitter reads it without
// escapes. Pure; any thread.
std::string join_command_line(const std::vector<std::string>& argv);

// ---- Processes we did not start ---------------------------------------------------
//
// After a restart the launcher finds the product processes an earlier launcher
// started (by their program file inside a product's version folder) and takes
// them back under its watch.

struct RunningProgram {
  std::int64_t pid = 0;
  fs::path program;  // the program file it runs, as the system names it
  // When it started, in Unix seconds (POSIX: whole seconds, from the start
  // in clock ticks after the boot time /proc/stat gives); 0 when unknown.
  double started = 0;
};

// Every process of the current user whose program file lies inside `folder`, at
// any depth, compared on resolved absolute paths (Windows: without regard to
// case, the "\\?\" prefix ignored), in no particular order; this process is left
// out. POSIX: the processes in /proc with our real user id, by the link
// /proc/PID/exe; one whose program file was deleted or replaced since it started
// (the link ends in " (deleted)", or its path names another file now) does not
// count. Windows: the system's process list (CreateToolhelp32Snapshot), each
// program's path by QueryFullProcessImageNameW; a process that cannot be opened
// for that is left out (another user's, a protected one). A process may end or
// start while the list is made. Never throws; an unreadable list gives none.
std::vector<RunningProgram> programs_running_from(const fs::path& folder);

// A handle on a running process, our child or not, that polls, waits for,
// terminates, kills and kills the tree of it as Process does for a spawned child.
// The handle names that one process only: an id the system gives to a later
// process after its end is never signalled through it. POSIX: held by a pidfd
// (pidfd_open); a system without pidfds compares the process's start time
// (/proc/PID/stat) with the one seen here before each signal and on each poll.
// Windows: a process handle (OpenProcess with SYNCHRONIZE,
// PROCESS_QUERY_LIMITED_INFORMATION and PROCESS_TERMINATE), which keeps the id
// taken while it is open.
// Exit status: Windows the process's own. POSIX cannot learn the status of a
// process that is not its child: poll and wait report 0 for its end, whatever it
// was; only when `pid` is a child of this program is it reaped and its status
// kept, as for a spawned one (and a handle destroyed while that child runs
// leaves a reaper thread, as spawned ones do).
// kill_tree: POSIX as for a spawned child, except that its process group is
// signalled only when the process leads a group that is not ours and only while
// the process is still seen running (once it has ended, the group's id may name
// a stranger's); Windows "taskkill /PID n /T /F", then TerminateProcess, then,
// as there is no job of ours to end the rest, every descendant still found in
// the system's process list through parent links (a process whose parent id is
// the attached one's or a found one's, started after that parent): what a
// taskkill without /T (Wine's) leaves. A descendant whose parent ended before the
// call is not found.
// Destroying the handle leaves the process running and nothing else behind.
// Threads: as for a spawned child's handle. Any thread may attach.
// Failures: a pid that is not a running process (also one that has ended, a
// zombie included) is std::errc::no_such_process; one we may not signal or open
// (another user's) is the system's refusal (POSIX EPERM, Windows
// ERROR_ACCESS_DENIED); a pid of 0 or below, or beyond the system's range,
// std::errc::invalid_argument. Then the handle is empty.
Process attach_process(std::int64_t pid, std::error_code& error);
// The same; throws std::system_error naming the pid and the system's reason.
Process attach_process(std::int64_t pid);

// ---- Start at sign-in ----------------------------------------------------------------
//
// A program the desktop starts when the current user signs in, under an entry of
// its own `name` (a file name: not empty, no '/' or '\', no control character,
// not "." or ".."; otherwise std::errc::invalid_argument). `command` is the
// program's path and its arguments in UTF-8.
// Windows: the value `name` (REG_SZ) of
//   HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run
// holding join_command_line(command).
// POSIX: the XDG autostart entry <config>/autostart/<name>.desktop, where <config>
// is XDG_CONFIG_HOME when it is set to an absolute path, else $HOME/.config:
//   [Desktop Entry]
//   Type=Application
//   Name=<name>
//   Exec=<command>
//   X-GNOME-Autostart-enabled=true
// Exec follows the Desktop Entry Specification: an argument that is empty or
// holds a reserved character (blank, tab, line break, " ' \ > < ~ | & ; $ * ? #
// ( ) `) is quoted, and inside the quotes '"', '`', '$' and '\' get a backslash;
// a '%' is doubled everywhere; then the value is escaped as every string of the
// file is (a backslash doubled, so a quoted '"' is written \\", a line break
// \n, a tab \t, a carriage return \r). The file is written to a temporary
// file in the same folder and renamed over the entry (replace_file), so the
// desktop never reads half of one.

// Makes the desktop start `command` at sign-in under `name` (`enabled`), or no
// longer (`enabled` false: the entry is removed; a missing entry is no error, and
// `command` is not looked at). An empty command, an empty program or a NUL in any
// argument is std::errc::invalid_argument; otherwise the system's error from
// writing or removing the entry. Any thread; two calls for one name at once leave
// one of the two entries whole.
std::error_code set_start_at_sign_in(std::string_view name, const std::vector<std::string>& command, bool enabled);
// Whether the desktop starts a command at sign-in under `name`. Windows: the value
// exists and holds a string that is not empty. POSIX: the entry file exists, its
// Exec is not empty and it is not turned off (Hidden=true, or
// X-GNOME-Autostart-enabled=false as GNOME's settings write it). False for an
// invalid name or an unreadable entry. Any thread.
bool starts_at_sign_in(std::string_view name);

// ---- The installed copy's entry -------------------------------------------------------

// Keeps the version that Windows' list of installed programs shows current after
// the launcher replaced its own files (a self-update copies a newer launcher over
// the folder the setup installed). Windows: when the setup's entry
//   HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tavirel
// names `program_folder` as its InstallLocation (the same folder: compared
// without regard to case, '/' or '\', a trailing separator or a short 8.3 name)
// and its DisplayVersion is not `version`, DisplayVersion is set to `version`.
// A copy the setup did not install (no entry, or an entry for another folder),
// an entry that already says `version` and a registry that refuses are left as
// they are: nothing is reported, the launcher runs the same. POSIX: nothing.
// A few registry reads; any thread.
void note_installed_version(const fs::path& program_folder, std::string_view version);

// ---- Shell, Chrome and detached starts ----------------------------------------------
//
// Tests must never start a real browser, file manager, Chrome or installer: while a
// launch recorder is set, shell_open and start_detached hand their request to it
// and start nothing.

struct LaunchRequest {
  enum class Kind { shell_open, start_detached };
  Kind kind;
  std::string program;  // the opened target, or the started program
  std::vector<std::string> arguments;
};
using LaunchRecorder = std::function<void(const LaunchRequest&)>;

// Sets the recorder (an empty function removes it) and returns the one it
// replaces. Any thread; the recorder is called on the thread of the request.
LaunchRecorder set_launch_recorder(LaunchRecorder recorder);

// Tells the user that the program could not start, where it has no window of
// its own to say so: Windows a system message box (modal, on the main thread);
// POSIX nothing, the caller's report on the standard error stream is read there.
void show_startup_failure(std::string_view title, std::string_view text);

// Opens a folder, document, installer or web address the way the desktop does:
// Windows ShellExecuteExW "open"; POSIX "xdg-open", detached. Any thread. The
// error when the system refuses (POSIX: when xdg-open cannot be started).
std::error_code shell_open(std::string_view target);
// Opens a document file for reading: with the program the shell has for its
// type (shell_open), and on Windows, where a new system has none for some types
// (".md"), in Notepad, which every Windows has: start_detached of the system
// folder's notepad.exe with the file as its argument, also when the shell
// reports no program only on opening. POSIX: shell_open. Any thread. The error
// of the start that failed.
std::error_code open_document(const fs::path& file);
// Starts a program with its arguments (UTF-8), detached, its standard handles on
// the null device, and does not wait for it; for Chrome and installers. Any
// thread. The error of spawn_process when it cannot be started.
std::error_code start_detached(const fs::path& program, const std::vector<std::string>& arguments);

// The places Chrome may be installed, best first, whether or not a file is there.
// Windows: PROGRAMFILES (else "C:\Program Files"), PROGRAMFILES(X86) (else
// "C:\Program Files (x86)") and LOCALAPPDATA (when set), each followed by
// Google\Chrome\Application\chrome.exe. POSIX: google-chrome,
// google-chrome-stable, chromium and chromium-browser as found on PATH (each
// name's first executable only; names not found are left out). Any thread.
std::vector<fs::path> chrome_candidates();
// Windows: the default value of the key
//   HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\<exe_name>
// (environment references expanded, surrounding quotes removed), where installers
// record programs that are not on PATH; empty optional when the key or value is
// missing or unreadable. POSIX: always empty. Any thread.
std::optional<fs::path> registry_app_path(std::string_view exe_name);

// ---- The window's frame -------------------------------------------------------------

// Asks the system to draw the title bar and frame of the top-level window
// `native_window` dark (`dark`) or light, so that they match the window's
// content; true when the system took the request. Windows 10 1809 and later:
// the desktop window manager's immersive dark-mode attribute on the window (an
// HWND), through dwmapi.dll opened on first use; the attribute's number 20 first,
// then 19, which Windows 10 used before 20H1. False, and nothing changed, for a
// handle that names no top-level window (0, a destroyed window, a child
// window), a system without dwmapi.dll or one that refuses both numbers
// (Windows before 1809). POSIX: always false, nothing changed. Interface
// thread (the window's own thread on Windows).
bool set_title_bar_dark(std::uintptr_t native_window, bool dark);

// ---- Shared libraries ---------------------------------------------------------------

// A shared library opened for the rest of the process's life (never closed), so
// that code needing a large library only at times can open it on first use
// instead of at start. `name` is a file name the system's loader resolves (POSIX:
// its search path; Windows: the program's folder and the system folders only,
// never the current folder). Null on failure, with the loader's reason in `error`.
void* open_library(const std::string& name, std::string& error);
// The address of a symbol of an opened library; null when it has none.
void* library_symbol(void* library, const char* symbol);

// ---- SHA-256 -------------------------------------------------------------------------

// A SHA-256 digest computed piece by piece by the system's cryptography: BCrypt on
// Windows (no library to ship), libcrypto on POSIX (opened on first use). The
// constructor throws std::runtime_error saying what is missing; update and hex do
// not fail once an object exists. One thread per object at a time.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(const void* data, std::size_t size);
  // The digest of everything given, as 64 lower-case hex digits. Call once, this
  // or bytes.
  std::string hex();
  // The same digest as its 32 bytes.
  std::array<unsigned char, 32> bytes();

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// ---- Signatures -----------------------------------------------------------------

// ECDSA on the curve P-256 over the SHA-256 of a message, by the same cryptography
// as Sha256. Keys and signatures are byte strings in the DER forms OpenSSL writes
// (platform/common/p256_der.h): a public key as a SubjectPublicKeyInfo, a private
// key as a SEC 1 ECPrivateKey with its curve and public key, a signature as an
// ECDSA-Sig-Value. Both systems accept exactly the same forms.
struct SigningKey {
  std::string private_der;
  std::string public_der;
};
// A new key pair from the system's random source. Throws std::runtime_error.
SigningKey generate_signing_key();
// The signature of `message`. Throws std::invalid_argument when `private_der` is
// not a key of that form, std::runtime_error when the cryptography is missing.
std::string sign_p256(std::string_view private_der, std::string_view message);
// True when `signature_der` is a valid signature of `message` by `public_der`;
// false for any key or signature that is not of its form (whatever its size),
// also for a point that is not on the curve. Throws std::runtime_error only when
// the cryptography is missing.
bool verify_p256(std::string_view public_der, std::string_view message, std::string_view signature_der);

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
// Ends the running program at once, as a power cut would end it: no destructor,
// no handler, no flush. POSIX: SIGKILL to itself; Windows: TerminateProcess.
[[noreturn]] void kill_current_process();

}  // namespace tavirel::platform
