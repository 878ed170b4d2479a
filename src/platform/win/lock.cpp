// Locks shared with other processes on Windows: LockFileEx on a handle opened for
// the lock alone. A byte-range lock belongs to its handle, so two handles in one
// process exclude each other as two processes do. The locked byte lies at 1 GiB,
// far past any note, so others can read the note while the lock is held.
#include <windows.h>

#include <algorithm>

#include "platform/platform.h"
#include "platform/win/wide.h"

namespace tavirel::platform {

namespace {

std::error_code error_of(DWORD code) { return {static_cast<int>(code), std::system_category()}; }
std::error_code last_error() { return error_of(::GetLastError()); }

constexpr DWORD LOCKED_OFFSET = 0x40000000;

OVERLAPPED locked_range() {
  OVERLAPPED range{};
  range.Offset = LOCKED_OFFSET;
  return range;
}

}  // namespace

struct FileLock::State {
  explicit State(HANDLE file) : handle(file) {}
  ~State() {
    OVERLAPPED range = locked_range();
    ::UnlockFileEx(handle, 0, 1, 0, &range);
    ::CloseHandle(handle);
  }
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  HANDLE handle;
};

FileLock::FileLock() = default;
FileLock::FileLock(FileLock&& other) noexcept = default;
FileLock& FileLock::operator=(FileLock&& other) noexcept = default;
FileLock::~FileLock() = default;

void FileLock::unlock() { state_.reset(); }

std::error_code FileLock::write_note(std::string_view text) {
  if (!state_) return error_of(ERROR_INVALID_HANDLE);
  LARGE_INTEGER start{};
  if (!::SetFilePointerEx(state_->handle, start, nullptr, FILE_BEGIN)) return last_error();
  std::size_t written = 0;
  while (written < text.size()) {
    DWORD done = 0;
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(text.size() - written, 1 << 20));
    if (!::WriteFile(state_->handle, text.data() + written, piece, &done, nullptr)) return last_error();
    written += done;
  }
  if (!::SetEndOfFile(state_->handle)) return last_error();
  return {};
}

namespace {

// Opens the lock file and takes the lock; `wait` false gives up at once when it
// is held. Null without an error: held by someone else.
std::unique_ptr<FileLock::State> take(const fs::path& file, bool wait, std::error_code& error) {
  error.clear();
  // Shared for reading and writing (others read the note) and for deletion (so
  // the folder holding it can still be removed); not inheritable.
  const HANDLE handle = ::CreateFileW(win::extended_path(file).c_str(), GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = last_error();
    return nullptr;
  }
  OVERLAPPED range = locked_range();
  const DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
  // A synchronous handle: without FAIL_IMMEDIATELY the call returns once granted.
  if (::LockFileEx(handle, flags, 0, 1, 0, &range)) return std::make_unique<FileLock::State>(handle);
  const DWORD failure = ::GetLastError();
  ::CloseHandle(handle);
  if (failure != ERROR_LOCK_VIOLATION && failure != ERROR_IO_PENDING) error = error_of(failure);
  return nullptr;
}

}  // namespace

FileLock lock_file(const fs::path& file, std::error_code& error) {
  FileLock lock;
  lock.state_ = take(file, true, error);
  return lock;
}

FileLock try_lock_file(const fs::path& file, std::error_code& error) {
  FileLock lock;
  lock.state_ = take(file, false, error);
  return lock;
}

}  // namespace tavirel::platform
