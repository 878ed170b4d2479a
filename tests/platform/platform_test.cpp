// The platform seam, run natively and, for the Windows side, under Wine.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tavirel::platform {
namespace {

using test::ScopedEnv;
using test::TempDir;
using test::write_file;

bool running_under_wine() { return get_env("WINELOADERNOEXEC").has_value() || get_env("WINEPREFIX").has_value(); }

TEST(Environment, ReadsWritesAndClearsUtf8Values) {
  const std::string korean = "한글 값 ✓";
  ASSERT_FALSE(set_env("TAVIREL_SEAM_TEST", korean));
  EXPECT_EQ(get_env("TAVIREL_SEAM_TEST"), korean);
  EXPECT_EQ(get_env_nonempty("TAVIREL_SEAM_TEST"), korean);

  ASSERT_FALSE(set_env("TAVIREL_SEAM_TEST", ""));
  EXPECT_EQ(get_env_nonempty("TAVIREL_SEAM_TEST"), std::nullopt);

  ASSERT_FALSE(unset_env("TAVIREL_SEAM_TEST"));
  EXPECT_EQ(get_env("TAVIREL_SEAM_TEST"), std::nullopt);
  EXPECT_FALSE(unset_env("TAVIREL_SEAM_TEST")) << "clearing an unset variable is no error";
}

TEST(KnownFolders, FollowTheirVariables) {
  TempDir temp;
  const std::string folder = path_to_utf8(temp / "데이터");
  {
    ScopedEnv local("LOCALAPPDATA", folder);
    ScopedEnv machine("PROGRAMDATA", folder);
    EXPECT_EQ(local_app_data(), path_from_utf8(folder));
    EXPECT_EQ(program_data(), path_from_utf8(folder));
  }
  ScopedEnv local("LOCALAPPDATA", "");
  ScopedEnv machine("PROGRAMDATA", std::nullopt);
#ifdef _WIN32
  EXPECT_EQ(local_app_data(), std::nullopt);
  EXPECT_EQ(program_data(), fs::path(L"C:\\ProgramData"));
#else
  {
    ScopedEnv xdg("XDG_DATA_HOME", "/xdg/data");
    EXPECT_EQ(local_app_data(), fs::path("/xdg/data"));
  }
  ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
  ScopedEnv home("HOME", "/home/somebody");
  EXPECT_EQ(home_dir(), fs::path("/home/somebody"));
  EXPECT_EQ(local_app_data(), fs::path("/home/somebody/.local/share"));
  EXPECT_EQ(program_data(), fs::path("/var/tmp"));
#endif
}

TEST(Paths, KoreanNamesRoundTripThroughUtf8) {
  TempDir temp;
  const fs::path file = temp.path() / path_from_utf8("설정 파일.json");
  write_file(file, "{}");
  EXPECT_TRUE(fs::exists(file));
  EXPECT_EQ(path_to_utf8(file.filename()), "설정 파일.json");
}

TEST(Links, HardLinkSharesTheFile) {
  TempDir temp;
  write_file(temp / "original.bin", "shared bytes");
  ASSERT_FALSE(make_hard_link(temp / "original.bin", temp / "linked.bin"));
  EXPECT_EQ(fs::hard_link_count(temp / "original.bin"), 2u);
  EXPECT_EQ(test::read_file(temp / "linked.bin"), "shared bytes");
  EXPECT_FALSE(is_reparse_point(temp / "linked.bin")) << "a hard link is an ordinary file";
  EXPECT_TRUE(make_hard_link(temp / "missing.bin", temp / "other.bin")) << "a missing target fails";
}

// Creates a directory link, or says why the system cannot.
std::string make_directory_link(const fs::path& target, const fs::path& link) {
  std::error_code ec;
  fs::create_directory_symlink(target, link, ec);
  if (!ec) return {};
  if (running_under_wine()) return "Wine cannot create directory symbolic links: " + ec.message();
  return "cannot create a directory link: " + ec.message();
}

TEST(Links, ReparsePointTestAndLinkRemoval) {
  TempDir temp;
  write_file(temp / "shared" / "runtime.dll", "runtime");
  EXPECT_FALSE(is_reparse_point(temp / "shared"));
  EXPECT_FALSE(is_reparse_point(temp / "shared" / "runtime.dll"));
  EXPECT_FALSE(is_reparse_point(temp / "missing"));

  if (auto why = make_directory_link(temp / "shared", temp / "placement"); !why.empty()) GTEST_SKIP() << why;
  EXPECT_TRUE(is_reparse_point(temp / "placement"));
  ASSERT_FALSE(remove_link(temp / "placement"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(temp / "placement")));
  EXPECT_EQ(test::read_file(temp / "shared" / "runtime.dll"), "runtime") << "the link's target stays";
}

TEST(RemoveTree, DeletesEverythingButNeverFollowsLinks) {
  TempDir temp;
  write_file(temp / "outside" / "keep.txt", "keep");
  write_file(temp / "tree" / "a" / "b" / "file.txt", "x");
  write_file(temp / "tree" / "top.txt", "y");
  const std::string why = make_directory_link(temp / "outside", temp / "tree" / "a" / "link");

  EXPECT_FALSE(remove_tree(temp / "tree"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(temp / "tree")));
  EXPECT_EQ(test::read_file(temp / "outside" / "keep.txt"), "keep");
  EXPECT_FALSE(remove_tree(temp / "tree")) << "a missing tree is no error";

  write_file(temp / "single.txt", "z");
  EXPECT_FALSE(remove_tree(temp / "single.txt"));
  EXPECT_FALSE(fs::exists(temp / "single.txt"));
  if (!why.empty()) GTEST_SKIP() << "the link part was not exercised: " << why;
}

TEST(Program, KnowsItsExecutableAndBuildTree) {
  const fs::path self = self_executable();
  ASSERT_FALSE(self.empty());
  EXPECT_TRUE(fs::is_regular_file(self));
  EXPECT_EQ(self.stem(), "platform_tests");
  EXPECT_EQ(resource_dir(), self.parent_path());
  EXPECT_TRUE(is_development_build()) << "the test program runs from its build tree";
}

TEST(Program, CallTraceAndLocalTime) {
  EXPECT_FALSE(call_trace().empty());
  EXPECT_GT(current_process_id(), 0);
  const std::tm epoch = local_time(86400 * 365);
  EXPECT_TRUE(epoch.tm_year == 70 || epoch.tm_year == 71);
}

TEST(Trust, FolderMadePrivateIsTrustedAndOthersAreNot) {
  TempDir temp;
  fs::create_directories(temp / "cache");
  ASSERT_FALSE(restrict_writes_to_owner(temp / "cache"));
  if (running_under_wine() && !is_trusted_private_folder(temp / "cache"))
    GTEST_SKIP() << "Wine does not keep Windows access-control lists on folders";
  EXPECT_TRUE(is_trusted_private_folder(temp / "cache"));

  write_file(temp / "file.txt", "x");
  EXPECT_FALSE(is_trusted_private_folder(temp / "file.txt"));
  EXPECT_FALSE(is_trusted_private_folder(temp / "missing"));
#ifndef _WIN32
  fs::create_directories(temp / "open");
  fs::permissions(temp / "open", fs::perms::all);
  EXPECT_FALSE(is_trusted_private_folder(temp / "open")) << "writable by others";
  fs::permissions(temp / "open", fs::perms::owner_all | fs::perms::group_all);
  EXPECT_FALSE(is_trusted_private_folder(temp / "open")) << "writable by the group";
  fs::create_directory_symlink(temp / "cache", temp / "link");
  EXPECT_FALSE(is_trusted_private_folder(temp / "link")) << "a link is never trusted";
#endif
}

TEST(Text, LineEndIsThePlatforms) {
#ifdef _WIN32
  EXPECT_EQ(text_line_end(), "\r\n");
#else
  EXPECT_EQ(text_line_end(), "\n");
#endif
}

}  // namespace
}  // namespace tavirel::platform
