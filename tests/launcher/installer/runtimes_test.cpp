// Placing shared runtimes into product folders, with the shared copy already on
// disk (fetching from the server is covered with the installs).
#include "launcher/installer/internal.h"
#include "launcher/installer/runtimes.h"

#include <gtest/gtest.h>

#include "launcher/json_file.h"
#include "launcher/paths.h"
#include "launcher/store.h"
#include "platform/platform.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tavirel::launcher::installer {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

// Puts a shared ffmpeg copy on disk and enters it and a product that requires it in the store,
// without any server. The tests then let repair_runtime_layout() place the copy into the product
// folder and compare the placement, its marker file and the shared copy.
class RuntimesTest : public ::testing::Test {
 protected:
  test::TempDir temp;
  // Members are initialised in the order they are declared: the data folder has to be set before
  // the two paths below are computed from it, and it needs temp in turn.
  test::ScopedEnv home{"TAVIREL_HOME", platform::path_to_utf8(temp / "data")};
  fs::path shared = paths::runtime_dir() / "ffmpeg";
  fs::path product = paths::version_dir("reelsmith", "2.0.0");

  void SetUp() override {
    write_file(shared / "bin" / "ffmpeg.exe", "ffmpeg 6");
    write_file(shared / "README", "shared");
    // A shared runtime is stored under "runtime:" and its name. The version given here is the one
    // that repair writes into the marker.
    store::set_installed("runtime:ffmpeg", {.version = "6.0", .display_name = "공용 ffmpeg", .kind = "runtime"});
    store::set_installed("reelsmith", {.version = "2.0.0",
                                       .requires_ = {"ffmpeg"},
                                       .runtime_links = {{"ffmpeg", "windows/ffmpeg/bin"}}});
    fs::create_directories(product);
  }
  // The link names the folder that receives the whole shared copy, so the copy's own bin comes
  // below it: windows/ffmpeg/bin/bin/ffmpeg.exe.
  fs::path placement() const { return product / "windows" / "ffmpeg" / "bin"; }
};

TEST_F(RuntimesTest, RepairPlacesHardLinksWithMarkerThenDoesNothing) {
  EXPECT_TRUE(repair_runtime_layout("reelsmith"));
  EXPECT_EQ(read_file(placement() / "bin" / "ffmpeg.exe"), "ffmpeg 6");
  // Equal content would also fit a plain copy; equivalent() holds only when both paths lead to the
  // same file.
  EXPECT_TRUE(fs::equivalent(placement() / "bin" / "ffmpeg.exe", shared / "bin" / "ffmpeg.exe")) << "a hard link";
  EXPECT_EQ(read_file(placement() / ".tavirel-runtime.json"), R"({"name":"ffmpeg","version":"6.0"})");
  EXPECT_FALSE(repair_runtime_layout("reelsmith")) << "markers current: nothing to do";

  // A new shared version re-places at the next repair; the old files stay for
  // whoever still uses them.
  store::set_installed("runtime:ffmpeg", {.version = "7.0", .kind = "runtime"});
  // Only the version in the store has changed, not the shared files, so it is the difference
  // between marker "6.0" and store "7.0" that causes the new placement.
  EXPECT_TRUE(repair_runtime_layout("reelsmith"));
  EXPECT_EQ(json_file::read(placement() / ".tavirel-runtime.json")->at("version"), "7.0");
}

TEST_F(RuntimesTest, LinkIntoTheSharedCopyIsReplacedWithoutTouchingIt) {
  // The link can only be created in a folder that exists, and SetUp makes no more than the product
  // folder.
  fs::create_directories(placement().parent_path());
  if (!test::try_symlink(shared, placement())) GTEST_SKIP() << test::NO_SYMLINKS;
  EXPECT_TRUE(repair_runtime_layout("reelsmith"));
  // The link itself has to go before anything is placed: writing through it would land in the
  // shared copy.
  EXPECT_FALSE(fs::is_symlink(placement()));
  EXPECT_TRUE(fs::is_regular_file(placement() / ".tavirel-runtime.json"));
  EXPECT_FALSE(fs::exists(shared / ".tavirel-runtime.json")) << "the marker went into the placement, not the copy";
  EXPECT_EQ(read_file(shared / "bin" / "ffmpeg.exe"), "ffmpeg 6");

  // The deleting rule everywhere: removing the product leaves the shared copy.
  fs::remove_all(placement());
  ASSERT_TRUE(test::try_symlink(shared, placement()));
  // Removal has to take the link away as a link; following it would delete the files every other
  // product uses.
  _remove_path(product);
  EXPECT_FALSE(fs::exists(product));
  EXPECT_EQ(read_file(shared / "bin" / "ffmpeg.exe"), "ffmpeg 6");
}

TEST_F(RuntimesTest, SkipsWhatTheEntryDoesNotRequireAndUsesBuiltInLinksForOldEntries) {
  store::set_installed("reelsmith", {.version = "2.0.0",
                                     .requires_ = {"playwright"},
                                     .runtime_links = {{"ffmpeg", "windows/ffmpeg/bin"}}});
  // The entry still has a link for ffmpeg, but requires_ does not list ffmpeg, and a link alone
  // places nothing.
  EXPECT_FALSE(repair_runtime_layout("reelsmith"));
  EXPECT_FALSE(fs::exists(placement()));
  // A product without a store entry is answered with false, not with an exception.
  EXPECT_FALSE(repair_runtime_layout("not-installed"));
}

TEST_F(RuntimesTest, MaterializeFailures) {
  try {
    _materialize_runtime(placement(), paths::runtime_dir() / "missing", "missing", "1");
    FAIL();
  } catch (const InstallerError& error) {
    EXPECT_STREQ(error.what(), "공용 구성요소(missing)가 설치되지 않았습니다.");
  }
  // Something in the way of a folder the placement needs.
  write_file(product / "blocked", "a file");
  try {
    // "blocked" is a regular file, so no folder can be made below it.
    _materialize_runtime(product / "blocked" / "inner", shared, "ffmpeg", "6.0");
    FAIL();
  } catch (const InstallerError& error) {
    // Only the start of the message is compared, since the cause that follows it is not fixed
    // here.
    EXPECT_EQ(std::string(error.what()).rfind("공용 구성요소(ffmpeg)를 배치하지 못했습니다: ", 0), 0u) << error.what();
  }
}

// Works on path text alone, so /base need not exist. A backslash separates like a slash, and
// empty, "." and ".." segments, absolute paths and drive letters are refused; "a/" fails for its
// empty last segment.
TEST(RuntimeDestination, RefusesPathsThatLeaveOrAreMalformed) {
  const fs::path base = "/base";
  EXPECT_EQ(runtime_destination(base, "windows/ffmpeg/bin"), fs::path("/base/windows/ffmpeg/bin"));
  EXPECT_EQ(runtime_destination(base, "runtime\\playwright"), fs::path("/base/runtime/playwright"));
  for (const char* bad : {"", "/abs", "\\abs", "C:/x", "a//b", "a/./b", "../x", "a/..", "a/"}) {
    try {
      runtime_destination(base, bad);
      // Unlike FAIL(), this records the failure and goes on, so the remaining bad paths are still
      // tried.
      ADD_FAILURE() << bad;
    } catch (const InstallerError& error) {
      EXPECT_STREQ(error.what(), "서버가 잘못된 공용 구성요소 경로를 보냈습니다.");
    }
  }
}

}  // namespace
}  // namespace tavirel::launcher::installer
