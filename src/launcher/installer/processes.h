// The registry of product processes this launcher started, in memory for the life
// of the process: which products run, how many instances, since when, and the
// latest abnormal end of each; stopping products; reading a product's own status
// file ("tavirel_status.json" beside its entry file).
//
// Threads: any thread. One registry lock guards every registry; it is never held
// while waiting for a process, killing a tree or reading files. stop() blocks the
// caller until the processes have ended (up to the stop wait per process).
// Failures: stop and read_status pass on installed_entry's InstallerError for a
// bad recorded version or entry; nothing else throws.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/platform.h"

namespace tavirel::launcher::installer {

using ProcessHandle = std::shared_ptr<platform::Process>;

// The latest abnormal end of a product: exit status (never 0), when it was seen,
// and whether it ended the watch of a start (the product died at start until the
// watcher gave up restarting it).
struct ExitRecord {
  std::int64_t code = 0;
  std::int64_t ts = 0;
  bool at_start = false;
  bool operator==(const ExitRecord&) const = default;
};

// What a start that failed for good is called in the run history and beside the
// product's status: "시작 직후 종료 (코드 3)".
std::string early_exit_text(std::int64_t code);

bool is_running(std::string_view product);
int running_count(std::string_view product);
// Products with a live process, in the order each last entered the registry.
std::vector<std::string> running_products();
// Whole seconds since the oldest live instance started; 0 when none runs.
std::int64_t uptime_seconds(std::string_view product);

// Ends every process of the product (a batch product's whole tree) and waits;
// a restart the product waits for (keep_running.h) is dropped first.
void stop(std::string_view product);
void stop_all();

// Registers the processes running a program from the product's installed
// version folder that the registry does not hold yet (an earlier launcher
// started them), as if this one had: the product counts as running and can be
// stopped. Their uptime counts from their own start when the system tells it;
// nothing is written to the history.
// Returns those added. Never throws.
std::vector<ProcessHandle> adopt_running(std::string_view product);

// The set of products running, handed to run_settings::save_running whenever
// it changes: the registry's products, and for running_set_grace
// (supervision_timing.h) those whose processes ended without being asked to.
// This writes it now even when it did not change, replacing a set an earlier
// launcher left.
void write_running_set();

inline constexpr std::string_view STATUS_FILE_NAME = "tavirel_status.json";
// A status file is a few counters; one larger than this is no report.
inline constexpr std::size_t STATUS_FILE_LIMIT = 1024 * 1024;

// The product's status object, or absent for anything but a readable JSON object
// in a regular file of at most STATUS_FILE_LIMIT bytes. Never waits on the file.
std::optional<nlohmann::ordered_json> read_status(std::string_view product);

// Exit records, by product.
std::optional<ExitRecord> exit_record(std::string_view product);
std::map<std::string, ExitRecord> exit_records();
// The exit record of a start the watcher gave up on, from that moment until the
// product is launched, installed or rolled back.
std::optional<ExitRecord> start_failure(std::string_view product);

// The product's live processes in the order they were registered.
std::vector<ProcessHandle> live_processes(std::string_view product);
// The product's newest registered process, or null.
ProcessHandle newest_process(std::string_view product);

}  // namespace tavirel::launcher::installer
