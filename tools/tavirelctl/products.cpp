// list, install, update-all, uninstall.
#include <exception>
#include <string>
#include <string_view>

#include "commands.h"
#include "platform/platform.h"
#include "launcher/history.h"
#include "launcher/installer/install.h"
#include "launcher/installer/rollback.h"
#include "launcher/store.h"
#include "progress.h"
#include "state.h"

namespace tavirel::tavirelctl {

namespace installer = launcher::installer;

namespace {

// An absent version becomes null, so the key is present for every product.
Json optional_text(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

// Why the saved list is shown: the server may well have answered.
std::string_view cause_of(launcher::api::ApiError::Kind failure) {
  // The connection case leaves the switch and shares the return below it, which also gives the
  // function a result for a value outside the three cases.
  switch (failure) {
    case launcher::api::ApiError::Kind::server: return "서버가 오류로 답해";
    case launcher::api::ApiError::Kind::reply: return "서버의 응답이 올바르지 않아";
    case launcher::api::ApiError::Kind::connection: break;
  }
  return "서버에 연결할 수 없어";
}

// The same three cases as cause_of, as fixed words for the "failure" key of the JSON document,
// where a script can compare them.
std::string_view failure_word(launcher::api::ApiError::Kind failure) {
  switch (failure) {
    case launcher::api::ApiError::Kind::server: return "server";
    case launcher::api::ApiError::Kind::reply: return "reply";
    case launcher::api::ApiError::Kind::connection: break;
  }
  return "connection";
}

// Installs each product from its release, one after another; a failure is
// reported and the next product still installed. Returns the number of failures.
int install_each(const std::vector<std::string>& products, const Releases& releases, const Output& out,
                 Json& results) {
  int failures = 0;
  // In JSON mode this is false even on a terminal, so the progress line never draws over the
  // document's stream.
  const bool terminal = !out.json() && platform::stdout_is_terminal();
  for (const std::string& product : products) {
    Json result = {{"product", product}};
    ProgressLine progress(product, terminal);
    try {
      const launcher::api::Release* release = find_release(releases, product);
      // Thrown inside the try block on purpose: a product without a release becomes one failed
      // result like any other, and the loop goes on.
      if (!release) throw installer::InstallerError("서버 목록에 없는 제품입니다.");
      // An empty callback in JSON mode keeps progress text off standard output, which must hold
      // nothing but the document.
      const auto entry = installer::install(product, *release, out.json() ? installer::ProgressCb() : progress.callback());
      const std::string version = entry ? entry->version : std::string();
      // In JSON mode the text is empty and nothing was drawn, so finish() prints nothing.
      // Otherwise this line takes the place of the progress line.
      progress.finish(out.json() ? "" : product + ": " + display_name_of(product, release) + " v" + version + " 설치 완료");
      result["ok"] = true;
      result["version"] = version;
      result["display_name"] = display_name_of(product, release);
    } catch (const std::exception& error) {
      // The progress line is cleared before the error is written; otherwise the message would
      // start behind a half-drawn line on the same terminal.
      progress.finish();
      out.error(product + ": " + message_of(error));
      result["ok"] = false;
      result["error"] = message_of(error);
      ++failures;
    }
    // Success and failure both arrive here, so the results hold one entry per requested product,
    // in the order given.
    results.push_back(std::move(result));
  }
  return failures;
}

}  // namespace

int run_list(const Invocation&, const Output& out) {
  // Falls back to the saved manifest when the server fails. With no saved manifest the server's
  // error leaves this function and main reports it.
  const ManifestChoice choice = manifest_or_cache();
  // The note goes to standard error, so it appears in JSON mode too without spoiling the document.
  if (choice.cached)
    out.note(std::string(cause_of(choice.failure)) + " 저장된 목록(" + launcher::history::fmt_when(choice.fetched_ts) +
             " 받음)을 보여 줍니다: " + choice.server_error);
  const std::vector<ProductState> states = product_states(releases_by_product(choice.manifest));

  Json products = Json::array();
  // The heading is an ordinary row, so its cells count towards the column widths. It also means
  // rows is never empty, which is why the check for "no products" below looks at states.
  std::vector<std::vector<std::string>> rows = {{"제품", "이름", "설치", "제공", "상태"}};
  for (const ProductState& state : states) {
    products.push_back({{"product", state.product},
                        {"display_name", state.display_name},
                        {"installed_version", optional_text(state.installed_version)},
                        {"offered_version", optional_text(state.offered_version)},
                        {"status", state.status}});
    rows.push_back({state.product, state.display_name, state.installed_version.value_or("-"),
                    state.offered_version.value_or("-"), state.status});
  }
  Json document = {{"command", "list"}, {"source", choice.cached ? "cache" : "server"}, {"fetched_ts", choice.fetched_ts}};
  // These two keys exist only when the saved list is shown. A script can tell the cases apart by
  // "source", which is always there.
  if (choice.cached) {
    document["server_error"] = choice.server_error;
    document["failure"] = failure_word(choice.failure);
  }
  document["products"] = std::move(products);
  out.document(document);

  if (states.empty()) {
    out.line("제품이 없습니다.");
  } else {
    for (const std::string& line : aligned(rows)) out.line(line);
  }
  return EXIT_OK;
}

// The manifest is fetched once for all products and never taken from the cache. If that fails, the
// command ends before anything is installed; after that, failures are counted per product and one
// is enough for EXIT_FAILED.
int run_install(const Invocation& invocation, const Output& out) {
  const Releases releases = releases_by_product(fresh_manifest().manifest);
  Json results = Json::array();
  const int failures = install_each(invocation.args, releases, out, results);
  out.document({{"command", "install"}, {"results", std::move(results)}});
  return failures == 0 ? EXIT_OK : EXIT_FAILED;
}

int run_update_all(const Invocation&, const Output& out) {
  const Releases releases = releases_by_product(fresh_manifest().manifest);
  std::vector<std::string> outdated;
  for (const ProductState& state : product_states(releases)) {
    // The two tests are independent: only the status "outdated" puts a product on the list, while
    // the note below is printed for any product with a held version, whatever its status. Being
    // text output, the note is dropped in JSON mode.
    if (state.status == "outdated") outdated.push_back(state.product);
    if (const auto held = releases.held_version(state.product))
      out.line(state.product + ": v" + *held + "은(는) 시작에 실패해 건너뜁니다. 'install " + state.product +
               "'로 직접 설치할 수 있습니다.");
  }
  if (outdated.empty()) out.line("업데이트할 제품이 없습니다.");
  // With nothing outdated, install_each runs over an empty list and returns 0, so the document
  // still appears, with an empty results array, and the command succeeds.
  Json results = Json::array();
  const int failures = install_each(outdated, releases, out, results);
  out.document({{"command", "update-all"}, {"results", std::move(results)}});
  return failures == 0 ? EXIT_OK : EXIT_FAILED;
}

int run_uninstall(const Invocation& invocation, const Output& out) {
  int failures = 0;
  Json results = Json::array();
  // Each product has its own try block: with three names and a failure on the second, the third is
  // still removed and the exit status is EXIT_FAILED.
  for (const std::string& product : invocation.args) {
    Json result = {{"product", product}};
    try {
      // A folder without a record (a removal cut off midway) still goes.
      if (!is_installed_product(product) && !installer::has_product_folder(product))
        throw installer::InstallerError("설치되어 있지 않습니다.");
      installer::uninstall(product);
      out.line(product + ": 삭제했습니다.");
      result["ok"] = true;
    } catch (const std::exception& error) {
      out.error(product + ": " + message_of(error));
      result["ok"] = false;
      result["error"] = message_of(error);
      ++failures;
    }
    results.push_back(std::move(result));
  }
  out.document({{"command", "uninstall"}, {"results", std::move(results)}});
  return failures == 0 ? EXIT_OK : EXIT_FAILED;
}

// Handles one product and catches nothing itself. A failure goes to main, which prints the message
// and writes a document with "ok" false.
int run_rollback(const Invocation& invocation, const Output& out) {
  const std::string& product = invocation.args.at(0);
  if (!is_installed_product(product)) throw installer::InstallerError("설치되어 있지 않습니다.");
  const std::string confirmation = installer::roll_back(product);
  out.line(product + ": " + confirmation);
  // The version is read from the store after roll_back has returned, so the document names the one
  // recorded by then and not the one left behind.
  out.document({{"command", "rollback"},
                {"product", product},
                {"ok", true},
                {"version", launcher::store::get(product)->version},
                {"message", confirmation}});
  return EXIT_OK;
}

}  // namespace tavirel::tavirelctl
