// Locks shared with other processes on POSIX: flock() on a descriptor opened for
// the lock alone. flock belongs to the open file description, so two opens in
// one process exclude each other as two processes do, and closing some other
// descriptor of the same file (a reader) never drops it.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/platform.h"

namespace tavirel::platform {

namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

}  // namespace

struct FileLock::State {
  explicit State(int descriptor) : fd(descriptor) {}
  ~State() { ::close(fd); }  // closing the last descriptor releases the lock
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  int fd;
};

FileLock::FileLock() = default;
FileLock::FileLock(FileLock&& other) noexcept = default;
FileLock& FileLock::operator=(FileLock&& other) noexcept = default;
FileLock::~FileLock() = default;

void FileLock::unlock() { state_.reset(); }

std::error_code FileLock::write_note(std::string_view text) {
  if (!state_) return std::make_error_code(std::errc::bad_file_descriptor);
  if (::ftruncate(state_->fd, 0) != 0) return last_error();
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t result = ::pwrite(state_->fd, text.data() + written, text.size() - written,
                                    static_cast<off_t>(written));
    if (result < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    written += static_cast<std::size_t>(result);
  }
  return {};
}

namespace {

// Opens the lock file and takes the lock; `wait` false gives up at once when it
// is held. Null without an error: held by someone else.
std::unique_ptr<FileLock::State> take(const fs::path& file, bool wait, std::error_code& error) {
  error.clear();
  // O_CLOEXEC: a child started while we hold the lock must not keep it alive.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = last_error();
    return nullptr;
  }
  auto state = std::make_unique<FileLock::State>(fd);
  for (;;) {
    if (::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) == 0) return state;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) error = last_error();
    return nullptr;
  }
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
