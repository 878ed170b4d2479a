#include "launcher/background_writer.h"

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include "launcher/json_file.h"

namespace tavirel::launcher::background_writer {

namespace {

// Files are written by one thread, in the order handed over, so no two writes of
// one file overlap and no file lock is needed.
struct Writer {
  std::mutex guard;
  std::condition_variable changed;
  std::map<std::filesystem::path, std::string> waiting;  // the newest text per file
  std::uint64_t handed = 0;    // texts handed over
  std::uint64_t finished = 0;  // texts written, failed or replaced by a newer one
  bool started = false;
};

// Never destroyed: a thread may still hand over a text while the process exits.
Writer& writer() {
  static auto* instance = new Writer;
  return *instance;
}

void write_quietly(const std::filesystem::path& file, const std::string& text) noexcept {
  try {
    json_file::write_text(file, text);
  } catch (...) {
    // The earlier file stays whole; a cache is only worth the time it saves.
  }
}

[[noreturn]] void run() {
  Writer& w = writer();
  std::unique_lock lock(w.guard);
  for (;;) {
    w.changed.wait(lock, [&] { return !w.waiting.empty(); });
    auto entry = w.waiting.extract(w.waiting.begin());
    lock.unlock();
    write_quietly(entry.key(), entry.mapped());
    lock.lock();
    ++w.finished;
    w.changed.notify_all();
  }
}

}  // namespace

void replace_later(const std::filesystem::path& file, std::string text) noexcept {
  Writer& w = writer();
  try {
    std::unique_lock lock(w.guard);
    if (!w.started) {
      std::thread(run).detach();
      w.started = true;
      std::atexit([] { wait(); });
    }
    ++w.handed;
    auto [slot, added] = w.waiting.try_emplace(file);
    if (!added) ++w.finished;  // the text it held is dropped for this one
    slot->second = std::move(text);
    w.changed.notify_all();
  } catch (...) {
    // No writer thread or no memory: write here instead.
    write_quietly(file, text);
  }
}

void wait() noexcept {
  Writer& w = writer();
  std::unique_lock lock(w.guard);
  const std::uint64_t target = w.handed;
  w.changed.wait(lock, [&] { return w.finished >= target; });
}

}  // namespace tavirel::launcher::background_writer
