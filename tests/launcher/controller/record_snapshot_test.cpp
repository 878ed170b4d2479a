// One read of the installed-products record for a whole redraw.
#include <gtest/gtest.h>

#include "launcher/controller/state.h"
#include "launcher/store.h"
#include "platform/platform.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tavirel::launcher::controller {
namespace {

TEST(RecordSnapshotTest, QueriesAnswerFromOneReadWhileASnapshotLives) {
  test::TempDir temp;
  test::ScopedEnv home("TAVIREL_HOME", platform::path_to_utf8(temp.path()));
  State state;
  state.set_manifest(api::manifest_of(
      Json{{"releases", {{{"product", "a"}, {"version", "2.0"}}, {{"product", "b"}, {"version", "1.0"}}}}}));
  store::set_installed("a", {.version = "1.0", .entry = "x", .display_name = "에이"});
  {
    const State::RecordSnapshot outer(state);
    const State::RecordSnapshot inner(state);
    // Written after the read: the copy answers, for every query alike.
    store::set_installed("b", {.version = "1.0", .entry = "x"});
    store::set_installed("z", {.version = "1.0", .entry = "x"});
    EXPECT_EQ(state.status_of("a"), ProductStatus::outdated);
    EXPECT_EQ(state.status_of("b"), ProductStatus::not_installed);
    EXPECT_EQ(state.display_name("a"), "에이");
    EXPECT_EQ(state.installed_products(), std::vector<std::string>{"a"});
    EXPECT_EQ(state.products(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(state.installed_entry("a")->version, "1.0");
  }
  // Once the snapshot is gone, the record is read anew.
  EXPECT_EQ(state.status_of("b"), ProductStatus::current);
  EXPECT_EQ(state.products(), (std::vector<std::string>{"a", "b", "z"}));
  EXPECT_EQ(state.status_of("z"), ProductStatus::unlisted);
}

}  // namespace
}  // namespace tavirel::launcher::controller
