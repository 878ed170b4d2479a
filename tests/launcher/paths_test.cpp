/*
 * Checks which environment variable decides the data root, which paths hang below it, and how the
 * folder tree is created on disk. Each test sets TAVIREL_HOME through ScopedEnv and then calls the
 * path functions, which must follow the value in force at that moment, since one process runs
 * through several values.
 */
#include "launcher/paths.h"

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tavirel::launcher::paths {
namespace {

using test::ScopedEnv;
using test::TempDir;

TEST(Paths, RootFollowsTheFirstGivenSetting) {
  // Pinned for the whole test, so that a per-user data folder derived from them does not vary with
  // the machine.
  ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
  ScopedEnv user_home("HOME", "/home/user");
  {
    ScopedEnv home("TAVIREL_HOME", "relative/data");
    ScopedEnv local("LOCALAPPDATA", "/local");
    EXPECT_EQ(root(), fs::path("relative/data")) << "taken unchanged, even when relative";
  }
  {
    // An empty value counts as not given, so LOCALAPPDATA decides, and "Tavirel" is appended to
    // it.
    ScopedEnv home("TAVIREL_HOME", "");
    ScopedEnv local("LOCALAPPDATA", "/local");
    EXPECT_EQ(root(), fs::path("/local/Tavirel"));
  }
  ScopedEnv home("TAVIREL_HOME", std::nullopt);
  ScopedEnv local("LOCALAPPDATA", std::nullopt);
  // Without LOCALAPPDATA this system's per-user data folder stands in for it.
  EXPECT_EQ(root(), platform::local_app_data().value() / "Tavirel");
}

TEST(Paths, LayoutUnderTheRoot) {
  ScopedEnv home("TAVIREL_HOME", "/data");
  EXPECT_EQ(apps_dir(), fs::path("/data/apps"));
  EXPECT_EQ(app_dir("quill"), fs::path("/data/apps/quill"));
  EXPECT_EQ(version_dir("quill", "1.2.0"), fs::path("/data/apps/quill/1.2.0"));
  EXPECT_EQ(downloads_dir(), fs::path("/data/downloads"));
  EXPECT_EQ(runtime_dir(), fs::path("/data/runtime"));
  EXPECT_EQ(installed_file(), fs::path("/data/installed.json"));
}

TEST(Paths, EnsureTreeCreatesTheFoldersAndFailsLoudly) {
  TempDir temp;
  {
    // Neither "새 폴더" nor "root" exists yet, so missing parents must be created too, under a name
    // outside ASCII.
    ScopedEnv home("TAVIREL_HOME", platform::path_to_utf8(temp / "새 폴더" / "root"));
    ensure_tree();
    ensure_tree();  // existing folders are no error
    for (const char* name : {"apps", "downloads", "runtime"})
      EXPECT_TRUE(fs::is_directory(temp / "새 폴더" / "root" / name)) << name;
  }
  // A regular file stands where the root should be, so no folder can be made below it.
  test::write_file(temp / "file", "not a folder");
  ScopedEnv home("TAVIREL_HOME", platform::path_to_utf8(temp / "file"));
  EXPECT_THROW(ensure_tree(), fs::filesystem_error);
}

}  // namespace
}  // namespace tavirel::launcher::paths
