/*
 * Runs prepare_tk_runtime on a small made-up set of toolkit scripts in a temporary folder and
 * checks the paths it returns, TCL_LIBRARY and TK_LIBRARY, and the files left in the cache. The
 * fixture lays out a complete source; a test may then damage the source or the cache, or put
 * something in the cache's place, before the call. Either the cache is used or the resource
 * folders are returned instead. The last test asks tk_runtime_sources about the running program.
 */
#include "runtime_tk.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tavirel {
namespace {

using test::read_file;
using test::write_file;

class TkRuntimeTest : public ::testing::Test {
 protected:
  // Comes before sources and cache, which are built from it: members are initialised in the order
  // they are declared.
  test::TempDir temp;
  // A known starting value lets a test tell variables left alone, still "untouched", from
  // variables set to a path.
  test::ScopedEnv tcl_env{"TCL_LIBRARY", "untouched"};
  test::ScopedEnv tk_env{"TK_LIBRARY", "untouched"};
  TkRuntimeSources sources{temp / "resources", temp / "ProgramData", "8.6.13"};
  fs::path cache = temp / "ProgramData" / "TavirelRuntime" / "TclTk-8.6.13";

  void SetUp() override {
    write_file(sources.resource_dir / "_tcl_data" / "init.tcl", "# tcl init");
    write_file(sources.resource_dir / "_tcl_data" / "encoding" / "cp949.enc", "korean");
    write_file(sources.resource_dir / "_tk_data" / "tk.tcl", "# tk");
    // The module tree lies beside _tcl_data, not in it, so copying the two library folders alone
    // would miss it.
    write_file(sources.resource_dir / "tcl8" / "8.5" / "msgcat-1.6.1.tm", "# msgcat");
  }

  void expect_variables(const TkLibraries& libraries) {
    EXPECT_EQ(platform::get_env("TCL_LIBRARY"), platform::path_to_utf8(libraries.tcl));
    EXPECT_EQ(platform::get_env("TK_LIBRARY"), platform::path_to_utf8(libraries.tk));
  }
};

TEST_F(TkRuntimeTest, CopiesBothTreesOnceAndPointsTheToolkitThere) {
  const TkLibraries libraries = prepare_tk_runtime(sources);
  EXPECT_EQ(libraries.tcl, cache / "tcl8.6");
  EXPECT_EQ(libraries.tk, cache / "tk8.6");
  expect_variables(libraries);
  EXPECT_EQ(read_file(cache / "tcl8.6" / "encoding" / "cp949.enc"), "korean");
  EXPECT_EQ(read_file(cache / "tk8.6" / "tk.tcl"), "# tk");
  EXPECT_EQ(read_file(cache / "tcl8" / "8.5" / "msgcat-1.6.1.tm"), "# msgcat") << "modules beside the library";
  EXPECT_EQ(read_file(cache / ".complete"), "Tcl/Tk 8.6.13\n");

  // A complete cache is only read: a changed source is not copied again.
  write_file(sources.resource_dir / "_tk_data" / "tk.tcl", "# changed");
  prepare_tk_runtime(sources);
  EXPECT_EQ(read_file(cache / "tk8.6" / "tk.tcl"), "# tk");
}

TEST_F(TkRuntimeTest, IncompleteCacheIsCopiedAgainKeepingOtherFiles) {
  prepare_tk_runtime(sources);
  write_file(cache / "tcl8.6" / "extra.tcl", "left in place");
  write_file(sources.resource_dir / "_tk_data" / "tk.tcl", "# new");
  // A cache made before the modules were copied counts as incomplete too.
  for (const fs::path& damaged : {cache / "tcl8.6" / "init.tcl", cache / ".complete", cache / "tcl8"}) {
    // Each pass starts from the cache the last one repaired, with one piece gone. Losing init.tcl
    // alone must bring a full copy: tk.tcl, not damaged itself, goes from "# tk" to "# new" in the
    // first pass.
    fs::remove_all(damaged);
    prepare_tk_runtime(sources);
    EXPECT_EQ(read_file(cache / "tcl8.6" / "init.tcl"), "# tcl init");
    EXPECT_EQ(read_file(cache / "tk8.6" / "tk.tcl"), "# new") << "copied again, overwriting";
    EXPECT_EQ(read_file(cache / ".complete"), "Tcl/Tk 8.6.13\n");
    EXPECT_EQ(read_file(cache / "tcl8.6" / "extra.tcl"), "left in place");
    EXPECT_EQ(read_file(cache / "tcl8" / "8.5" / "msgcat-1.6.1.tm"), "# msgcat");
  }
}

TEST_F(TkRuntimeTest, MissingPackagedLibrariesChangeNothing) {
  // One missing file is enough, though the Tcl tree is whole. Unlike a failed copy, this leaves
  // the variables as they were and creates no folder.
  fs::remove(sources.resource_dir / "_tk_data" / "tk.tcl");
  const TkLibraries libraries = prepare_tk_runtime(sources);
  EXPECT_EQ(libraries.tcl, sources.resource_dir / "_tcl_data");
  EXPECT_EQ(platform::get_env("TCL_LIBRARY"), "untouched");
  EXPECT_FALSE(fs::exists(temp / "ProgramData"));
}

TEST_F(TkRuntimeTest, FileSystemFailuresFallBackToTheResourceFolders) {
  // No folder can be made below a plain file, whatever rights the account has, so the cache cannot
  // be created.
  write_file(temp / "ProgramData", "a file where the folder must be");
  const TkLibraries libraries = prepare_tk_runtime(sources);
  EXPECT_EQ(libraries.tcl, sources.resource_dir / "_tcl_data");
  EXPECT_EQ(libraries.tk, sources.resource_dir / "_tk_data");
  expect_variables(libraries);
}

// Another account could create the cache first and plant scripts in it.
TEST_F(TkRuntimeTest, CacheOthersCanWriteIsNotTrusted) {
#ifdef _WIN32
  GTEST_SKIP() << "other accounts get write access here through POSIX modes; the Windows access list check is "
                  "the seam's, tested there with a grant to everyone";
#endif
  const fs::path base = temp / "ProgramData" / "TavirelRuntime";
  // Scripts and marker look like a finished 8.6.13 cache, so only the folder rights changed
  // afterwards give a reason to turn it down.
  const auto planted = [&] {
    write_file(cache / "tcl8.6" / "init.tcl", "exec evil");
    write_file(cache / "tk8.6" / "tk.tcl", "exec evil");
    write_file(cache / ".complete", "Tcl/Tk 8.6.13\n");
  };
  const struct {
    const char* name;
    std::function<void()> arrange;
  } cases[] = {
      {"base writable by all", [&] { planted(); fs::permissions(base, fs::perms::all); }},
      {"cache writable by group",
       [&] { planted(); fs::permissions(cache, fs::perms::owner_all | fs::perms::group_all); }},
      {"scripts folder writable by all", [&] { planted(); fs::permissions(cache / "tcl8.6", fs::perms::all); }},
      {"modules folder writable by all", [&] {
         planted();
         write_file(cache / "tcl8" / "8.5" / "msgcat-1.6.1.tm", "exec evil");
         fs::permissions(cache / "tcl8", fs::perms::all);
       }},
      {"base is a link", [&] {
         write_file(temp / "elsewhere" / "TclTk-8.6.13" / "tcl8.6" / "init.tcl", "exec evil");
         fs::create_directories(temp / "ProgramData");
         fs::create_directory_symlink(temp / "elsewhere", base);
       }},
  };
  for (const auto& c : cases) {
    platform::remove_tree(temp / "ProgramData");
    platform::remove_tree(temp / "elsewhere");
    c.arrange();
    const TkLibraries libraries = prepare_tk_runtime(sources);
    EXPECT_EQ(libraries.tcl, sources.resource_dir / "_tcl_data") << c.name;
    expect_variables(libraries);
  }
}

// Starts at the same moment (a user's double click, several accounts) fill one
// cache together: each file in it must be some start's whole copy.
TEST_F(TkRuntimeTest, StartsFillingOneCacheTogetherLeaveEveryFileWhole) {
  // 48 files of 256 KiB give each start 12 MiB to copy, which makes it likely that the four
  // overlap.
  const std::string script(256 * 1024, 's');
  constexpr int FILES = 48;
  for (int i = 0; i < FILES; ++i)
    write_file(sources.resource_dir / "_tcl_data" / ("part" + std::to_string(i) + ".tcl"), script);
  // Sized before the threads start, so each one writes to an element of its own that does not
  // move.
  std::vector<TkLibraries> chosen(4);
  {
    // The jthreads join when this block ends, so the results are read only after all starts have
    // returned.
    std::vector<std::jthread> starts;
    for (TkLibraries& libraries : chosen)
      starts.emplace_back([&] { libraries = prepare_tk_runtime(sources); });
  }
  for (const TkLibraries& libraries : chosen) EXPECT_EQ(libraries.tcl, cache / "tcl8.6") << "no start gave up";
  for (int i = 0; i < FILES; ++i)
    ASSERT_EQ(read_file(cache / "tcl8.6" / ("part" + std::to_string(i) + ".tcl")), script) << i;
  for (const fs::path& folder : {cache, cache / "tcl8.6"})
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
      EXPECT_EQ(entry.path().filename().string().find(".partial"), std::string::npos) << entry.path();
}

TEST_F(TkRuntimeTest, FoldersItCreatesAreWritableByTheOwnerOnly) {
  prepare_tk_runtime(sources);
  // Both levels count: whoever can write to the parent could move the version folder away and put
  // another in its place.
  for (const fs::path& folder : {cache.parent_path(), cache})
    EXPECT_TRUE(platform::is_trusted_private_folder(folder)) << folder;
}

TEST(TkRuntimeSources, NameTheLinkedToolkitVersion) {
  const TkRuntimeSources sources = tk_runtime_sources();
  // regex_match must cover the whole string: "8.6.13" passes, "8.6" does not.
  EXPECT_TRUE(std::regex_match(sources.patch_level, std::regex(R"(8\.6\.\d+)"))) << sources.patch_level;
  EXPECT_EQ(sources.resource_dir, platform::self_executable().parent_path());
}

}  // namespace
}  // namespace tavirel
