/*
 * Answers what the pages ask about products by combining the last manifest, the install record and
 * the installer's live process data. set_manifest replaces the first and drops the descriptions
 * derived from it, while status reports are read by read_status_reports and handed over through
 * set_status_reports. A caller with many questions can hold a RecordSnapshot, so that the install
 * record is read once and the answers drawn from it agree. status_of ranks these sources into one
 * status per product, and issues builds its list of problems on top of that.
 */
#include "launcher/controller/state.h"

#include <algorithm>
#include <set>
#include <system_error>

#include "launcher/app.h"
#include "launcher/installer/chrome.h"
#include "launcher/installer/install.h"
#include "launcher/installer/keep_running.h"
#include "launcher/installer/processes.h"
#include "launcher/installer/rollback.h"
#include "launcher/release_client/api.h"
#include "launcher/run_settings.h"
#include "launcher/selfupdate.h"
#include "launcher/status_report.h"
#include "launcher/store.h"

namespace tavirel::launcher::controller {

namespace {

// The launcher's own release and the shared runtimes travel in the manifest
// beside the products but are never shown as products.
bool is_product_code(std::string_view code) { return code != "launcher" && !code.starts_with("runtime-"); }

std::vector<api::Notice> notices_of_kind(const std::vector<api::Notice>& notices, std::string_view kind,
                                        std::size_t limit) {
  std::vector<api::Notice> selected;
  for (const api::Notice& notice : notices) {
    if (selected.size() == limit) break;
    if (notice.kind == kind) selected.push_back(notice);
  }
  return selected;
}

// A product's failure count for today as its status report states it (a
// count that is no whole number counts as none, as everywhere the report is
// shown).
std::int64_t fail_count(const Json& report) { return status_report::today_counts(report).fail.value_or(0); }

}  // namespace

std::string_view status_name(ProductStatus status) {
  switch (status) {
    case ProductStatus::busy: return "busy";
    case ProductStatus::not_installed: return "not_installed";
    case ProductStatus::running: return "running";
    case ProductStatus::launching: return "launching";
    case ProductStatus::unlisted: return "unlisted";
    case ProductStatus::outdated: return "outdated";
    case ProductStatus::current: return "current";
  }
  // Reached only by a value outside the enum. A new status without a case above would also read as
  // current.
  return "current";
}

// A product page's name is the prefix followed by the code, as extension_guide builds it. Another
// name passes through as the key, with an empty product.
PageTarget page_target(std::string_view target) {
  if (target.starts_with(PRODUCT_PAGE_PREFIX))
    return PageTarget{.key = "detail", .product = std::string(target.substr(PRODUCT_PAGE_PREFIX.size()))};
  return PageTarget{.key = std::string(target), .product = {}};
}

State::State() : jobs_(std::make_shared<Jobs>()) {}

// The new lists are built aside and moved in only when something differs, so an unchanged manifest
// keeps the revision, the index and the cached descriptions.
void State::set_manifest(const api::Manifest& manifest) {
  std::vector<std::pair<std::string, api::Release>> releases;
  std::map<std::string, std::size_t, std::less<>> index;
  for (const api::Release& record : manifest.releases) {
    std::string code = record.product;
    if (!is_product_code(code)) continue;
    // A code that comes twice keeps its first place but takes the later record: A1, B1, A2 becomes
    // A2, B1. The index holds positions in `releases`, so the two have to be replaced together.
    const auto [same, added] = index.try_emplace(code, releases.size());
    if (added) {
      releases.emplace_back(std::move(code), record);
    } else {
      releases[same->second].second = record;
    }
  }
  // The poll brings the same manifest again and again; only a different one
  // puts the pages built from the last one out of date.
  if (releases == releases_ && manifest.notices == notices_ && manifest.launcher == launcher_release_) return;
  ++manifest_revision_;
  releases_ = std::move(releases);
  release_index_ = std::move(index);
  notices_ = manifest.notices;
  launcher_release_ = manifest.launcher;
  // Descriptions are made from the releases' meta and would be stale now. References handed out by
  // description() end here.
  descriptions_.clear();
}

// Null when the manifest does not list the product. The pointer leads into releases_, so it must
// not be kept across set_manifest.
const api::Release* State::release(std::string_view product) const {
  const auto found = release_index_.find(product);
  return found == release_index_.end() ? nullptr : &releases_[found->second].second;
}

// Versions are sorted, so the same releases in another order give the same key. Notice ids keep
// their order, so rearranged notices give a different one.
ManifestKey State::manifest_key() const {
  std::vector<std::pair<std::string, std::string>> versions;
  for (const auto& [code, record] : releases_) versions.emplace_back(code, record.shown_version());
  std::sort(versions.begin(), versions.end());
  std::vector<std::string> ids;
  for (const api::Notice& notice : notices_) ids.push_back(notice.id);
  return {std::move(versions), std::move(ids), launcher_release_ ? launcher_release_->version : ""};
}

std::optional<api::LauncherRelease> State::launcher_update_info() const {
  return selfupdate::update_available(api::Manifest{.launcher = launcher_release_});
}

// Once 5 is applied, a late 4 or a repeated 5 is refused and 6 is taken, so an older answer cannot
// overwrite a newer one.
bool State::accept_refresh(std::uint64_t number) noexcept {
  if (number <= refresh_applied_) return false;
  refresh_applied_ = number;
  return true;
}

// Only the outermost snapshot reads the record and drops it at its end; one nested inside finds
// record_ set and uses it. The outermost must therefore live longest, as nested scopes ensure.
State::RecordSnapshot::RecordSnapshot(const State& state) : state_(state), outermost_(!state.record_) {
  if (!outermost_) return;
  state_.record_ = store::installed_apps();
  // try_emplace keeps the first entry of a code that occurs twice.
  for (std::size_t i = 0; i < state_.record_->size(); ++i) state_.record_index_.try_emplace((*state_.record_)[i].first, i);
}

State::RecordSnapshot::~RecordSnapshot() {
  if (!outermost_) return;
  state_.record_.reset();
  state_.record_index_.clear();
}

// Returns the snapshot when there is one, otherwise fills the caller's `read` and returns that, so
// `read` has to outlive the reference.
const State::Installed& State::installed_apps(Installed& read) const {
  if (record_) return *record_;
  read = store::installed_apps();
  return read;
}

std::optional<store::InstallEntry> State::installed_entry(std::string_view product) const {
  if (!record_) return store::get(product);
  const auto found = record_index_.find(product);
  if (found == record_index_.end()) return std::nullopt;
  return (*record_)[found->second].second;
}

// Listed products come first, in the manifest's order. Installed ones it does not list follow,
// sorted by code and without repeats.
std::vector<std::string> State::products() const {
  std::vector<std::string> codes;
  codes.reserve(releases_.size());
  for (const auto& [code, record] : releases_) codes.push_back(code);
  std::vector<std::string> unlisted;
  Installed read;
  for (const auto& [code, entry] : installed_apps(read))
    if (!release(code)) unlisted.push_back(code);
  std::sort(unlisted.begin(), unlisted.end());
  unlisted.erase(std::unique(unlisted.begin(), unlisted.end()), unlisted.end());
  codes.insert(codes.end(), unlisted.begin(), unlisted.end());
  return codes;
}

// Filters products() instead of listing the record directly, so both lists share one order.
std::vector<std::string> State::installed_products() const {
  std::set<std::string, std::less<>> installed;
  Installed read;
  for (const auto& [code, entry] : installed_apps(read)) installed.insert(code);
  std::vector<std::string> codes;
  for (std::string& code : products())
    if (installed.contains(code)) codes.push_back(std::move(code));
  return codes;
}

// The first match wins, so the order of the tests is the ranking: a job hides everything else, and
// a running product shows as running even when a newer release is out.
ProductStatus State::status_of(std::string_view product) const {
  if (jobs_->has(product)) return ProductStatus::busy;
  const auto entry = installed_entry(product);
  if (!entry) return ProductStatus::not_installed;
  if (installer::is_running(product)) return ProductStatus::running;
  if (launching.contains(product)) return ProductStatus::launching;
  const api::Release* record = release(product);
  if (!record) return ProductStatus::unlisted;
  // A held release is not offered as an update; the product counts as current, and held_version
  // names the version passed over.
  if (installer::needs_update(*entry, *record) && !installer::is_held(*entry, *record)) return ProductStatus::outdated;
  return ProductStatus::current;
}

std::optional<std::string> State::held_version(std::string_view product) const {
  const api::Release* record = release(product);
  const auto entry = installed_entry(product);
  // is_held is tested before entry->held is read below. needs_update is required too, so a version
  // is named only where an update is being passed over.
  if (!record || !entry || !installer::is_held(*entry, *record) || !installer::needs_update(*entry, *record))
    return std::nullopt;
  return entry->held->version;
}

Json State::meta(std::string_view product) const {
  const api::Release* record = release(product);
  // An unlisted product gets an empty object, so describe_product can still be called for it.
  return record ? record->meta : Json::object();
}

// Made on the first request and cached until set_manifest clears the cache; do not keep the
// reference beyond that.
const catalog::ProductDescription& State::description(std::string_view product) const {
  auto found = descriptions_.find(product);
  if (found == descriptions_.end())
    found = descriptions_.emplace(std::string(product), catalog::describe_product(product, meta(product))).first;
  return found->second;
}

// The name in the install record wins over the manifest's unless it is empty.
std::string State::display_name(std::string_view product) const {
  if (const auto entry = installed_entry(product); entry && !entry->display_name.empty()) return entry->display_name;
  return description(product).display_name;
}

// The install record is asked as well, so an installed extension that left the manifest is still
// recognised.
bool State::is_extension(std::string_view product) const {
  if (description(product).is_extension()) return true;
  const auto entry = installed_entry(product);
  return entry && entry->kind == "extension";
}

bool State::is_multi(std::string_view product) const { return description(product).multi; }

std::optional<catalog::PortRange> State::local_web_ports(std::string_view product) const {
  return description(product).local_ui_ports;
}

bool State::is_local_web_app(std::string_view product) const { return local_web_ports(product).has_value(); }

std::vector<FeedItem> State::feed_notices() const {
  // The newest few are chosen before any text is made: a release's title asks
  // for its display name, which is worth resolving for the shown ones only.
  struct Entry {
    std::int64_t ts;
    std::size_t release;  // index in releases_, or npos for a notice
    const api::Notice* notice;
  };
  constexpr std::size_t NOTICE = static_cast<std::size_t>(-1);
  std::vector<Entry> entries;
  entries.reserve(releases_.size());
  for (std::size_t i = 0; i < releases_.size(); ++i)
    entries.push_back({releases_[i].second.created_at, i, nullptr});
  for (const api::Notice& notice : notices_)
    if (notice.kind == "notice") entries.push_back({notice.created_at, NOTICE, &notice});
  const auto newer = [](const Entry& a, const Entry& b) { return a.ts > b.ts; };
  // Releases were entered first and the sort is stable, so at equal times a release stands before
  // a notice, and each group keeps the manifest's order.
  std::stable_sort(entries.begin(), entries.end(), newer);
  if (entries.size() > FEED_LIMIT) entries.resize(FEED_LIMIT);
  std::vector<FeedItem> items;
  for (const Entry& entry : entries) {
    if (entry.release == NOTICE) {
      items.push_back(FeedItem{.ts = entry.ts, .title = entry.notice->title, .body = entry.notice->body});
      continue;
    }
    const auto& [code, record] = releases_[entry.release];
    items.push_back(FeedItem{.ts = entry.ts,
                             .title = display_name(code) + " v" + record.shown_version() + " 업데이트",
                             .body = record.notes});
  }
  return items;
}

std::vector<api::Notice> State::banners() const { return notices_of_kind(notices_, "banner", BANNER_LIMIT); }

std::vector<api::Notice> State::links() const { return notices_of_kind(notices_, "link", LINK_LIMIT); }

// The server failure comes first, then the exits from oldest to newest, then the lines of each
// installed product. Exits are not checked against the installed products, so one can be listed
// for a product that is gone.
std::vector<Problem> State::issues(const std::function<std::string(std::int64_t)>& relative_time) const {
  std::vector<Problem> problems;
  if (!error.empty()) problems.push_back({"서버에 연결하지 못했습니다 — 설치된 프로그램 실행은 가능합니다", Tone::red});
  auto exits = installer::exit_records();
  std::vector<std::pair<std::string, installer::ExitRecord>> in_order(exits.begin(), exits.end());
  std::stable_sort(in_order.begin(), in_order.end(), [](const auto& a, const auto& b) { return a.second.ts < b.second.ts; });
  for (const auto& [product, record] : in_order)
    problems.push_back({display_name(product) + " 이(가) 비정상 종료됐습니다 (" + relative_time(record.ts) + ")", Tone::red});
  for (const std::string& product : installed_products()) {
    const std::string name = display_name(product);
    if (const auto give_up = installer::keep_running_gave_up(product))
      problems.push_back({name + " " + installer::give_up_text(*give_up), Tone::red});
    std::int64_t failures = 0;
    if (const Json* report = status_report(product)) failures = fail_count(*report);
    if (failures > 0) problems.push_back({name + " 오늘 작업 실패 " + std::to_string(failures) + "건", Tone::orange});
    // A running, starting or busy product does not get this line, as status_of ranks those above
    // outdated.
    if (status_of(product) == ProductStatus::outdated) problems.push_back({name + " 새 버전이 있습니다", Tone::orange});
  }
  return problems;
}

// Works from its argument alone and stores nothing in the state. A product without a report, or
// whose reading throws, is left out while the others go on.
State::StatusReports State::read_status_reports(const std::vector<std::string>& products) {
  StatusReports reports;
  for (const std::string& product : products) {
    try {
      if (auto report = installer::read_status(product)) reports.emplace(product, std::move(*report));
    } catch (const std::exception&) {
      // A record whose version or entry cannot be trusted has no report to read.
    }
  }
  return reports;
}

// Returns the codes whose report appeared, vanished or changed: going from {a:1, b:2} to {b:3,
// c:1} gives a, b and c. The first call has nothing to compare with and returns every product
// reported.
std::vector<std::string> State::set_status_reports(StatusReports reports) {
  std::vector<std::string> changed;
  if (!reports_) {
    for (const auto& [product, report] : reports) changed.push_back(product);
  } else {
    std::set<std::string, std::less<>> products;
    for (const auto& [product, report] : *reports_) products.insert(product);
    for (const auto& [product, report] : reports) products.insert(product);
    for (const std::string& product : products) {
      const auto before = reports_->find(product);
      const auto now = reports.find(product);
      const bool had = before != reports_->end(), has = now != reports.end();
      // Each code comes from at least one of the two maps, so when the flags are equal both
      // iterators can be read.
      if (had != has || (had && before->second != now->second)) changed.push_back(product);
    }
  }
  reports_ = std::move(reports);
  return changed;
}

// Null before the first reports arrive as well as for a product without one. The pointer holds
// until the next set_status_reports.
const Json* State::status_report(std::string_view product) const {
  if (!reports_) return nullptr;
  const auto found = reports_->find(product);
  return found == reports_->end() ? nullptr : &found->second;
}

int State::running_count(std::string_view product) const { return installer::running_count(product); }

std::int64_t State::uptime_seconds(std::string_view product) const { return installer::uptime_seconds(product); }

std::vector<std::string> State::running_products() const { return installer::running_products(); }

std::optional<std::string> State::start_failure(std::string_view product) const {
  const std::optional<installer::ExitRecord> failure = installer::start_failure(product);
  if (!failure) return std::nullopt;
  return installer::early_exit_text(failure->code);
}

// The saved set is read on the first question and then kept, so a later change is seen here only
// if it comes through set_keeps_running.
bool State::keeps_running(std::string_view product) const {
  if (!kept_running_) {
    const std::vector<std::string> kept = run_settings::kept_running();
    kept_running_.emplace(kept.begin(), kept.end());
  }
  return kept_running_->contains(product);
}

// Changes only the set in memory; the controller saves the setting before calling this. The set is
// loaded first, because both branches below need it to exist.
void State::set_keeps_running(std::string_view product, bool on) {
  (void)keeps_running(product);
  if (on) kept_running_->emplace(product);
  else kept_running_->erase(std::string(product));
}

// Having given up outranks a pending restart. With 3 seconds left the note counts down, and at 0
// it says that the product is starting again.
std::optional<Problem> State::keep_running_note(std::string_view product) const {
  if (const auto give_up = installer::keep_running_gave_up(product))
    return Problem{installer::give_up_text(*give_up), Tone::red};
  if (const auto due = installer::restart_due_in(product))
    return Problem{"계속 실행 유지: " + (*due > 0 ? std::to_string(*due) + "초 후 다시 시작" : std::string("다시 시작하는 중")),
                   Tone::orange};
  return std::nullopt;
}

bool State::rollback_offered(std::string_view product) const { return installer::rollback_offered(product); }

std::optional<std::filesystem::path> State::extension_folder(std::string_view product) const {
  std::optional<std::filesystem::path> folder;
  try {
    folder = installer::extension_dir(product);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  std::error_code unreadable;
  // This form of is_directory does not throw; a path it cannot examine answers false and counts as
  // no folder.
  if (!folder || !std::filesystem::is_directory(*folder, unreadable)) return std::nullopt;
  return folder;
}

// Uptime is cut to whole minutes, 119 seconds giving 1 and 120 giving 2, and the running list is
// sorted. Two snapshots therefore do not differ merely because seconds passed or the products came
// in another order.
PollSnapshot State::poll_snapshot() const {
  std::vector<std::pair<std::string, std::int64_t>> running;
  for (const std::string& product : installer::running_products())
    running.emplace_back(product, installer::uptime_seconds(product) / 60);
  std::sort(running.begin(), running.end());
  std::vector<std::pair<std::string, bool>> exited;
  for (const auto& [product, record] : installer::exit_records()) exited.emplace_back(product, record.at_start);
  return {std::move(running), jobs_->products(), std::move(exited), installer::keep_running_states()};
}

}  // namespace tavirel::launcher::controller
