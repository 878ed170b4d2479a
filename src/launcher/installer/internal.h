// The installer's own steps and helpers, shared between its files and reached by
// its tests; nothing outside the installer calls them (what others use is in the
// public header of its step). Threads and failures as
// the public header of each step says.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/installer/download.h"
#include "launcher/installer/errors.h"
#include "launcher/installer/extract.h"
#include "launcher/installer/install.h"
#include "launcher/installer/resolve_entry.h"
#include "launcher/installer/processes.h"
#include "launcher/installer/work_locks.h"
#include "launcher/paths.h"
#include "platform/file_holders.h"
#include "platform/platform.h"

namespace tavirel::launcher::installer {

namespace fs = std::filesystem;

// Deletes a file or tree under the deleting rule (links removed as links, never
// followed), ignoring every error.
inline void remove_quietly(const fs::path& path) { (void)platform::remove_tree(path); }

// The message for a rename or deletion of `paths` that the system refused, when
// another program holding one of them (or a file below a folder among them) can
// be named; empty otherwise, and the step keeps its own message.
inline std::optional<std::string> in_use_message(std::initializer_list<fs::path> paths) {
  for (const fs::path& path : paths) {
    const std::vector<std::string> holders = platform::programs_holding(path);
    if (holders.empty()) continue;
    std::string names;
    for (const std::string& name : holders) names += (names.empty() ? "" : ", ") + name;
    return "'" + names + "'이(가) 파일을 사용 중입니다. 그 프로그램을 닫은 뒤 다시 시도해 주세요.";
  }
  return std::nullopt;
}

// A short description of a file-system failure for a Korean message.
inline std::string describe(const std::error_code& error) { return platform::error_text(error); }

// Why a file could not be written, in words the user can act on, for the
// failures that have such words; only a full disk is called one.
inline std::optional<std::string> write_failure_reason(const std::error_code& error) {
  if (error == std::errc::no_space_on_device) return "디스크 공간이 부족합니다. 디스크 공간을 확인해 주세요.";
  if (error == std::errc::file_too_large) return "파일이 너무 커서 이 디스크에 쓸 수 없습니다.";
  if (error == std::errc::filename_too_long) return "이름이나 경로가 너무 깁니다.";
  if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted)
    return "접근이 거부되었습니다. 보안 프로그램이 막고 있지 않은지 확인해 주세요.";
  return std::nullopt;
}


// ---- runtimes.cpp ------------------------------------------------------------
void _materialize_runtime(const std::filesystem::path& destination, const std::filesystem::path& source,
                          std::string_view name, std::string_view version);
std::filesystem::path _hardlink_or_copy(const std::filesystem::path& source, const std::filesystem::path& destination);
// Removes a link as a link, a folder with everything in it (never following
// links), or a file. A missing path is no error; other failures throw
// std::filesystem::filesystem_error.
void _remove_path(const std::filesystem::path& path);

// ---- processes.cpp -----------------------------------------------------------
// The product's live processes in spawn order, after pruning the ended ones.
std::vector<ProcessHandle> _alive(std::string_view product);
// Registers a newly spawned process: appends it, stamps its start, clears the
// product's stop mark and exit record.
void _register(std::string_view product, ProcessHandle process);
void _clear_exit(std::string_view product);
// Records the abnormal end the watcher gave up on (ExitRecord::at_start) and
// forgets the process's start.
void _record_early_exit(std::string_view product, const ProcessHandle& process, std::int64_t code);
// A new version is installed: an earlier start failure is no longer this
// version's. The exit itself stays among the exit records.
void _clear_start_failure(std::string_view product);
bool _user_stopped(std::string_view product);
// True when the product is neither stopped by the user nor running: both read in
// one step, so a stop that lands between two separate checks cannot pass for an
// early death.
bool _may_restart(std::string_view product);

// ---- launch.cpp --------------------------------------------------------------
// `opens_page`: the launcher opens the product's local web page itself, which
// the product learns from TAVIREL_LAUNCHER_OPENS_UI=1.
// `detail`: of the "start" row in the run history.
ProcessHandle _spawn(std::string_view product, const std::filesystem::path& entry, bool opens_page = false,
                     std::string_view detail = {});
// `multi`: the product may run several instances (keep_running.h).
void _watch_early_death(std::string_view product, const std::filesystem::path& entry, bool opens_page, int attempt,
                        bool multi = false);
void _prewarm(const std::filesystem::path& folder, bool deep = false);

// ---- extract.cpp -------------------------------------------------------------
// The name suffix of a folder set aside while an unpacked archive replaces it.
inline constexpr std::string_view REPLACED_SUFFIX = ".replaced";

// ---- download.cpp ------------------------------------------------------------
// `size` is the progress total only (0: the count so far); an empty `sha256`
// verifies nothing. A non-empty `resume_key` (with a digest) makes the download
// resumable under that key. Returns the bytes this attempt transferred.
std::int64_t _download(const std::string& url, const std::filesystem::path& destination, std::string_view sha256,
                       std::int64_t size, const ProgressCb& progress = {}, std::string_view resume_key = {});

// ---- chrome.cpp --------------------------------------------------------------
// The first program file (platform::is_program_file) in a top-down walk of
// `folder`: the files directly in a folder before those in its subfolders, each
// folder's entries in case-insensitive name order, links to folders not followed.
std::optional<std::filesystem::path> _first_program_file(const std::filesystem::path& folder);

// ---- work_locks.cpp ----------------------------------------------------------
// The note a work lock carries: `started` in Unix seconds, then the process id.
void _write_work_note(WorkLock& lock, std::int64_t started);
// The start a lock file's note records; empty when it records none.
std::optional<std::int64_t> _work_started(const std::filesystem::path& lock_file);

}  // namespace tavirel::launcher::installer
