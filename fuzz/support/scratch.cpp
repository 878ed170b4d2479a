/*
 * Hands out uniquely named temporary folders, each removed by the destructor of the object holding
 * it, and aborts when set-up or an invariant fails. Scratch and DataRoot both draw on
 * fresh_folder. Calling data_root is what sets TAVIREL_HOME, so it must come before code that
 * reads that variable.
 */
#include "support/scratch.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/platform.h"

namespace tavirel::fuzz {

namespace {

fs::path fresh_folder(std::string_view kind) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::ostringstream name;
    name << "tavirel-fuzz-" << kind << '-' << platform::current_process_id() << '-'
         << std::chrono::steady_clock::now().time_since_epoch().count() << '-' << counter++;
    const fs::path path = fs::temp_directory_path() / name.str();
    std::error_code ec;
    // False without an error means the name is taken; the next attempt carries a new counter
    // value, so an existing folder is not reused.
    if (fs::create_directory(path, ec)) return path;
  }
  std::fprintf(stderr, "fuzz: cannot make a temporary folder\n");
  std::abort();
}

struct DataRoot {
  fs::path path = fresh_folder("home");
  DataRoot() {
    if (platform::set_env("TAVIREL_HOME", platform::path_to_utf8(path))) {
      std::fprintf(stderr, "fuzz: cannot set TAVIREL_HOME\n");
      std::abort();
    }
  }
  ~DataRoot() { (void)platform::remove_tree(path); }
};

}  // namespace

Scratch::Scratch() : path_(fresh_folder("scratch")) {}

Scratch::~Scratch() { (void)platform::remove_tree(path_); }

const fs::path& data_root() {
  // Destroyed at normal exit only: an abort skips the destructor and leaves the folder behind.
  static const DataRoot root;
  return root.path;
}

void write_bytes(const fs::path& file, const std::uint8_t* data, std::size_t size) {
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  // Closing flushes, so a late write error shows in the check below, as does a failed open.
  out.close();
  if (!out) {
    std::fprintf(stderr, "fuzz: cannot write %s\n", file.c_str());
    std::abort();
  }
}

void broken(std::string_view target, std::string_view what) {
  std::fprintf(stderr, "fuzz target %.*s: invariant broken: %.*s\n", static_cast<int>(target.size()), target.data(),
               static_cast<int>(what.size()), what.data());
  std::abort();
}

}  // namespace tavirel::fuzz
