// What the launcher's window knows and shows, without the window: the manifest
// in use (releases, notices, the offered launcher), whether it is still awaited
// or the last refresh failed, the running jobs and launches, and every query
// the pages and tavirelctl ask of it — the product list, each product's status,
// display name and kind, its processes and folders, the news feed, banners,
// links and the problem list.
//
// Threads: the interface thread owns a State (tavirelctl: its main thread).
// The job records inside are the one exception: install workers report into
// them under their own lock (see jobs.h). Queries that read the installed-
// products record or the process registry read them anew each time, and those
// of a product's folders look at the disk then; products' status files are
// read only by read_status_reports, on a worker, and the queries answer from
// the reading handed over last.
// Failures: none; a manifest of the wrong shape contributes what is sound.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "launcher/catalog.h"
#include "launcher/controller/jobs.h"
#include "launcher/release_client/records.h"

namespace tavirel::launcher::controller {

using Json = nlohmann::ordered_json;

// Every product status, in precedence order: the first that holds decides.
enum class ProductStatus : std::uint8_t { busy, not_installed, running, launching, unlisted, outdated, current };
// "busy", "not_installed", ... as the pages and tavirelctl name them.
std::string_view status_name(ProductStatus status);

// A page target: "home", "dash", "runs", "settings" or "p:{code}".
struct PageTarget {
  std::string key;      // the page registry's key: "detail" for a product page
  std::string product;  // the product of a "p:" target, else empty
};
PageTarget page_target(std::string_view target);
inline constexpr std::string_view PRODUCT_PAGE_PREFIX = "p:";

struct FeedItem {
  std::int64_t ts = 0;
  std::string title;
  std::string body;
};

enum class Tone : std::uint8_t { red, orange };
struct Problem {
  std::string text;
  Tone tone = Tone::red;
  bool operator==(const Problem&) const = default;
};

// What decides whether the screen must be rebuilt after a refresh.
using ManifestKey =
    std::tuple<std::vector<std::pair<std::string, std::string>>, std::vector<std::string>, std::string>;

// The poll's view of the world: running products with their uptime in whole
// minutes, products with a job, products with a recorded abnormal exit (and
// whether the watcher gave up on their start), products kept running whose
// restart is due (false) or that were given up on (true).
using PollSnapshot = std::tuple<std::vector<std::pair<std::string, std::int64_t>>, std::vector<std::string>,
                                std::vector<std::pair<std::string, bool>>, std::vector<std::pair<std::string, bool>>>;

inline constexpr std::size_t FEED_LIMIT = 8;
inline constexpr std::size_t BANNER_LIMIT = 4;
inline constexpr std::size_t LINK_LIMIT = 4;

class State {
 public:
  State();

  // ---- The manifest in use ----
  // Takes in a manifest: releases by product (a product listed twice keeps its
  // first place and takes the later record; the launcher's own release and
  // shared runtimes are never products), notices, the launcher record.
  void set_manifest(const api::Manifest& manifest);
  // A document is read into a Manifest first (api::manifest_of).
  void set_manifest(const api::Json& document) = delete;
  const std::vector<std::pair<std::string, api::Release>>& releases() const noexcept { return releases_; }
  const api::Release* release(std::string_view product) const;
  const std::vector<api::Notice>& notices() const noexcept { return notices_; }
  const std::optional<api::LauncherRelease>& launcher_release() const noexcept { return launcher_release_; }
  ManifestKey manifest_key() const;
  // Changes with every set_manifest that brings a different manifest: a page
  // built from an earlier one is out of date once this differs.
  std::uint64_t manifest_revision() const noexcept { return manifest_revision_; }
  // The offered launcher record when it is newer than this launcher.
  std::optional<api::LauncherRelease> launcher_update_info() const;

  std::string error;       // the last failed refresh's message; empty otherwise
  bool loading = true;     // a manifest is awaited and none is there to show
  // A refresh the user asked for runs while the pages keep showing what is
  // known (a manifest was there before it).
  bool refreshing = false;
  std::int64_t fetched_ts = 0;

  // Refresh results: each refresh takes a number; a result is applied only when
  // it is newer than the last one applied, so a slow old reply never replaces
  // a newer manifest or brings an old error back.
  std::uint64_t next_refresh() noexcept { return ++refresh_issued_; }
  bool accept_refresh(std::uint64_t number) noexcept;

  // ---- Products ----
  // Manifest products in manifest order, then installed products it does not
  // list, by code.
  std::vector<std::string> products() const;
  std::vector<std::string> installed_products() const;
  // A product whose offered release is the one a rollback held back counts as
  // current: update-all and the update counters pass it by.
  ProductStatus status_of(std::string_view product) const;
  // The version of that held release while the manifest still offers it.
  std::optional<std::string> held_version(std::string_view product) const;
  std::string display_name(std::string_view product) const;
  // Meta of the product's release (an empty object without one).
  Json meta(std::string_view product) const;
  // The installation entry of the product (absent when it is not installed).
  std::optional<store::InstallEntry> installed_entry(std::string_view product) const;

  // While a RecordSnapshot lives, the queries above read the installed-products
  // record once and answer from that copy, so a page that asks about every
  // product at once (the home page's cards and counters) reads the file one
  // time per redraw. Snapshots nest: the outermost one's copy serves. Only the
  // thread that owns the state may hold one.
  class RecordSnapshot {
   public:
    explicit RecordSnapshot(const State& state);
    ~RecordSnapshot();
    RecordSnapshot(const RecordSnapshot&) = delete;
    RecordSnapshot& operator=(const RecordSnapshot&) = delete;

   private:
    const State& state_;
    bool outermost_;
  };

  // The catalog's description of the product with that meta, resolved once per
  // manifest. The reference lasts until the next set_manifest.
  const catalog::ProductDescription& description(std::string_view product) const;
  bool is_extension(std::string_view product) const;
  bool is_multi(std::string_view product) const;
  bool is_local_web_app(std::string_view product) const;
  std::optional<catalog::PortRange> local_web_ports(std::string_view product) const;

  // ---- Lists the pages show ----
  std::vector<FeedItem> feed_notices() const;
  std::vector<api::Notice> banners() const;
  std::vector<api::Notice> links() const;
  // The dashboard's problems in order: the server, abnormal exits (with
  // `relative_time` of when they were seen), today's failures (from the
  // reports handed over, below) and updates.
  std::vector<Problem> issues(const std::function<std::string(std::int64_t)>& relative_time) const;

  // ---- The products' own status reports ----
  // A status file is another program's file: reading it is left to a worker
  // (the controller's read_reports), and the pages show the reading handed
  // over last, so the interface thread never opens one.
  // Product code -> its report, for the products that have one.
  using StatusReports = std::map<std::string, Json, std::less<>>;
  // Reads the status files of `products` (installer::read_status); a product
  // whose file or record cannot be read has no report. Any thread.
  static StatusReports read_status_reports(const std::vector<std::string>& products);
  // Takes in a worker's reading; returns the products whose report differs
  // from the reading before (came, went or changed), by code; the first reading
  // returns every product it has a report of.
  std::vector<std::string> set_status_reports(StatusReports reports);
  // False until the first reading has been handed over.
  bool status_reports_read() const noexcept { return reports_.has_value(); }
  // The product's report in the last reading, or null.
  const Json* status_report(std::string_view product) const;

  // ---- The products' processes and files, as the pages show them ----
  // From the process registry, read anew each time (it is in memory):
  // instances of the product, whole seconds since its oldest one started (0
  // when none runs), the products with a live process in the order each last
  // entered the registry, and the text of a start the watcher gave up on
  // ("시작 직후 종료 (코드 3)"), until the product is launched, installed or
  // rolled back.
  int running_count(std::string_view product) const;
  std::int64_t uptime_seconds(std::string_view product) const;
  std::vector<std::string> running_products() const;
  std::optional<std::string> start_failure(std::string_view product) const;
  // Keeping the product running ("계속 실행 유지", installer/keep_running.h):
  // the switch as stored (read once, then as this state set it), and what
  // the watch of it says: a restart due ("계속 실행 유지: 5초 후 다시 시작",
  // orange) or the give-up (red), else nothing.
  bool keeps_running(std::string_view product) const;
  void set_keeps_running(std::string_view product, bool on);
  std::optional<Problem> keep_running_note(std::string_view product) const;
  // Whether the product page offers "이전 버전으로 되돌리기" (installer/rollback.h);
  // looks for the kept version's folder.
  bool rollback_offered(std::string_view product) const;
  // The extension product's folder when it is on disk (installer/chrome.h);
  // absent for a product that is not installed, one whose record cannot be
  // trusted, or a folder that is gone. Looks at the disk each time, so a
  // folder removed since is noticed.
  std::optional<std::filesystem::path> extension_folder(std::string_view product) const;

  // ---- Jobs, launches, poll ----
  Jobs& jobs() noexcept { return *jobs_; }
  const Jobs& jobs() const noexcept { return *jobs_; }
  // Shared with install workers, which may outlive the window.
  std::shared_ptr<Jobs> shared_jobs() const noexcept { return jobs_; }
  std::set<std::string, std::less<>> launching;
  PollSnapshot poll_snapshot() const;

 private:
  std::vector<std::pair<std::string, api::Release>> releases_;
  mutable std::optional<std::set<std::string, std::less<>>> kept_running_;  // read on first use
  // Position of each product in releases_: every per-product query looks its
  // release up, and a page asks about thousands of products at once.
  std::map<std::string, std::size_t, std::less<>> release_index_;
  std::vector<api::Notice> notices_;
  std::optional<api::LauncherRelease> launcher_release_;
  std::uint64_t manifest_revision_ = 0;
  mutable std::map<std::string, catalog::ProductDescription, std::less<>> descriptions_;
  // The record as read by the outermost RecordSnapshot, while one lives.
  using Installed = std::vector<std::pair<std::string, store::InstallEntry>>;
  const Installed& installed_apps(Installed& read) const;
  mutable std::optional<Installed> record_;
  // Position of each product's first entry in record_, while a snapshot lives.
  mutable std::map<std::string, std::size_t, std::less<>> record_index_;
  std::optional<StatusReports> reports_;
  std::uint64_t refresh_issued_ = 0;
  std::uint64_t refresh_applied_ = 0;
  std::shared_ptr<Jobs> jobs_;
};

}  // namespace tavirel::launcher::controller
