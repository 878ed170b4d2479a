// A child program for core tests that must happen in a process of their own:
//   core_child throw-uncaught   installs the exception hook and lets a nested
//                               exception escape main
//   core_child rewrite-record   rewrites installed.json in an endless loop
//   core_child extract-limited ARCHIVE TARGET BYTES
//                               extracts with files limited to BYTES (a disk that
//                               fills up); prints the error message, if any
//   core_child replace-later FILE COUNT
//                               hands COUNT texts for FILE to the background
//                               writer ("text 0" ...) and returns from main at once
//   core_child add-entries GO PREFIX COUNT
//                               once the file GO exists, records COUNT products
//                               PREFIX0, PREFIX1 ... in installed.json
//   core_child add-history GO PRODUCT COUNT
//                               once GO exists, adds COUNT "start" records
//   core_child install GO PRODUCT VERSION [META]
//                               once GO exists, installs the release (with the
//                               JSON text META as its meta) from TAVIREL_SERVER;
//                               prints the error message, if any
//   core_child uninstall PRODUCT
//                               removes the product; prints the error message, if any
//   core_child sleep SECONDS    waits SECONDS, then ends (a process to watch on
//                               every system)
//   core_child hold-work PRODUCT STARTED
//                               holds PRODUCT's install lock with a note saying it
//                               started at Unix time STARTED, prints "holding" and
//                               waits to be killed
//   core_child hold-file FILE   keeps FILE open until killed
// The data root comes from TAVIREL_HOME as usual; TAVIREL_TEST_HALT_AT kills the
// child at one of the installer's steps (launcher/installer/halt_points.h).
#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "launcher/background_writer.h"
#include "launcher/config.h"
#include "launcher/diagnostics.h"
#include "launcher/history.h"
#include "launcher/installer/extract.h"
#include "launcher/installer/install.h"
#include "launcher/installer/internal.h"
#include "launcher/installer/work_locks.h"
#include "launcher/store.h"
#include "platform/platform.h"

namespace {

void load_settings() { throw std::runtime_error("설정 파일을 읽을 수 없습니다"); }

[[noreturn]] void throw_uncaught() {
  tavirel::launcher::diagnostics::install_excepthook();
  try {
    load_settings();
  } catch (...) {
    std::throw_with_nested(std::logic_error("start-up failed"));
  }
  std::abort();
}

[[noreturn]] void rewrite_record() {
  using namespace tavirel::launcher;
  for (unsigned round = 0;; ++round) {
    // Growing and shrinking entries make every rewrite differ in size.
    store::set_installed("product" + std::to_string(round % 7),
                         {.version = std::to_string(round), .display_name = std::string(round % 500, 'x')});
    if (round % 3 == 0) store::remove("product" + std::to_string((round + 3) % 7));
    if (round == 20) {
      std::puts("writing");
      std::fflush(stdout);
    }
  }
}

int extract_limited(const char* archive, const char* target, const char* bytes) {
#ifdef _WIN32
  // Windows has no limit on the size of a process's files: a full disk cannot be
  // made this way there.
  (void)bytes;
  std::printf("unsupported: no file size limit on Windows\n");
  return 2;
#else
  // Writes beyond the limit fail with EFBIG instead of ending the process.
  ::signal(SIGXFSZ, SIG_IGN);
  const rlim_t limit = std::stoull(bytes);
  const rlimit file_size{limit, limit};
  ::setrlimit(RLIMIT_FSIZE, &file_size);
#endif
  try {
    tavirel::launcher::installer::_extract(tavirel::platform::path_from_utf8(archive),
                                           tavirel::platform::path_from_utf8(target));
  } catch (const tavirel::launcher::installer::InstallerError& error) {
    std::printf("%s\n", error.what());
    return 1;
  }
  return 0;
}

int replace_later(const char* file, const char* count) {
  const int texts = std::stoi(count);
  for (int i = 0; i < texts; ++i)
    tavirel::launcher::background_writer::replace_later(tavirel::platform::path_from_utf8(file),
                                                        "text " + std::to_string(i));
  return 0;
}

// Children started one after another begin their work together.
void wait_for(const char* go_file) {
  const std::filesystem::path go = tavirel::platform::path_from_utf8(go_file);
  while (!std::filesystem::exists(go)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

int add_entries(const char* go_file, const std::string& prefix, int count) {
  wait_for(go_file);
  for (int i = 0; i < count; ++i)
    tavirel::launcher::store::set_installed(prefix + std::to_string(i), {.version = std::to_string(i)});
  return 0;
}

int add_history(const char* go_file, const char* product, int count) {
  wait_for(go_file);
  for (int i = 0; i < count; ++i) tavirel::launcher::history::add(product, "start");
  return 0;
}

int install(const char* go_file, const char* product, const char* version, const char* meta) {
  namespace api = tavirel::launcher::api;
  namespace installer = tavirel::launcher::installer;
  tavirel::launcher::config::init();  // the server from TAVIREL_SERVER, as at start-up
  api::Json release = {{"product", product}, {"version", version}};
  if (meta) release["meta"] = api::Json::parse(meta);
  wait_for(go_file);
  try {
    installer::install(product, api::release_of(release).value());
  } catch (const std::exception& error) {
    std::printf("%s\n", error.what());
    return 1;
  }
  return 0;
}

int uninstall(const char* product) {
  try {
    tavirel::launcher::installer::uninstall(product);
  } catch (const std::exception& error) {
    std::printf("%s\n", error.what());
    return 1;
  }
  return 0;
}

[[noreturn]] void hold_work(const char* product, const char* started) {
  namespace installer = tavirel::launcher::installer;
  installer::WorkLock lock = installer::lock_product(product);
  installer::_write_work_note(lock, std::stoll(started));
  std::puts("holding");
  std::fflush(stdout);
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(60));
}

// Keeps `file` open until killed: a program holding a file, as an editor or a
// running product does.
[[noreturn]] void hold_file(const char* file) {
  std::ifstream held(tavirel::platform::path_from_utf8(file), std::ios::binary);
  if (!held) {
    std::fprintf(stderr, "core_child: cannot open %s\n", file);
    std::exit(1);
  }
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(60));
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args = tavirel::platform::utf8_arguments(argc, argv);
  auto arg = [&](int i) { return args[static_cast<std::size_t>(i)].c_str(); };
  const std::string_view mode = argc > 1 ? arg(1) : "";
  if (mode == "throw-uncaught") throw_uncaught();
  if (mode == "rewrite-record") rewrite_record();
  if (mode == "extract-limited" && argc == 5) return extract_limited(arg(2), arg(3), arg(4));
  if (mode == "replace-later" && argc == 4) return replace_later(arg(2), arg(3));
  if (mode == "add-entries" && argc == 5) return add_entries(arg(2), arg(3), std::stoi(arg(4)));
  if (mode == "add-history" && argc == 5) return add_history(arg(2), arg(3), std::stoi(arg(4)));
  if (mode == "install" && (argc == 5 || argc == 6))
    return install(arg(2), arg(3), arg(4), argc == 6 ? arg(5) : nullptr);
  if (mode == "uninstall" && argc == 3) return uninstall(arg(2));
  if (mode == "hold-work" && argc == 4) hold_work(arg(2), arg(3));
  if (mode == "hold-file" && argc == 3) hold_file(arg(2));
  if (mode == "sleep" && argc == 3) {
    std::this_thread::sleep_for(std::chrono::seconds(std::stoi(arg(2))));
    return 0;
  }
  std::fprintf(stderr,
               "usage: core_child throw-uncaught|rewrite-record|extract-limited|replace-later|add-entries|"
               "add-history|install|uninstall|hold-work|hold-file|sleep\n");
  return 2;
}
