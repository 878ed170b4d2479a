// The Tcl/Tk layout repair touches only what it copies: files already in a
// look-alike folder keep their content and times, and no link is followed, so
// nothing outside the product's folder changes.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "launcher/installer/launch.h"
#include "support/temp_dir.h"

namespace tavirel::launcher::installer {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

class TclLayoutRepair : public ::testing::Test {
 protected:
  test::TempDir temp;
  fs::path app = temp / "app";
  fs::path entry = app / "product.exe";
  fs::path internal = app / "_internal";
  fs::path outside = temp / "outside";
  // Times far apart from each other and from now, in whole seconds: the C
  // runtime under mingw-w64 keeps no finer time when it sets one.
  fs::file_time_type source_time = whole_seconds_ago(std::chrono::hours(24 * 400));
  fs::file_time_type kept_time = whole_seconds_ago(std::chrono::hours(24 * 800));

  static fs::file_time_type whole_seconds_ago(std::chrono::hours age) {
    return std::chrono::floor<std::chrono::seconds>(fs::file_time_type::clock::now() - age);
  }

  void SetUp() override {
    write_file(entry, "x");
    write_file(internal / "_tcl_data" / "init.tcl", "init");
    write_file(internal / "_tcl_data" / "encoding" / "cp949.enc", "new enc");
    write_file(internal / "_tcl_data" / "encoding" / "cp1252.enc", "new 1252");
    for (const char* file : {"init.tcl", "encoding/cp949.enc", "encoding/cp1252.enc"})
      fs::last_write_time(internal / "_tcl_data" / file, source_time);
  }
  // A file outside the product that a followed link would reach.
  fs::path outside_file(const std::string& name) {
    write_file(outside / name, "outside");
    fs::last_write_time(outside / name, kept_time);
    return outside / name;
  }
  void expect_untouched(const fs::path& file) {
    EXPECT_EQ(read_file(file), "outside") << file;
    EXPECT_EQ(fs::last_write_time(file), kept_time) << file;
  }
};

TEST_F(TclLayoutRepair, CopiesKeepTheirTimesAndExistingFilesAreLeftAlone) {
  write_file(internal / "tcl8" / "encoding" / "cp949.enc", "kept");
  fs::last_write_time(internal / "tcl8" / "encoding" / "cp949.enc", kept_time);
  repair_tcl_layout(entry);
  EXPECT_EQ(read_file(internal / "tcl8" / "init.tcl"), "init");
  EXPECT_EQ(fs::last_write_time(internal / "tcl8" / "init.tcl"), source_time) << "a copy keeps the source's time";
  EXPECT_EQ(fs::last_write_time(internal / "tcl8" / "encoding" / "cp1252.enc"), source_time);
  EXPECT_EQ(read_file(internal / "tcl8" / "encoding" / "cp949.enc"), "kept");
  EXPECT_EQ(fs::last_write_time(internal / "tcl8" / "encoding" / "cp949.enc"), kept_time)
      << "a file that was there is not touched, its time neither";
}

TEST_F(TclLayoutRepair, NoLinkIsFollowed) {
  // A file of the look-alike that is a link to a file outside.
  fs::create_directories(internal / "tcl8" / "encoding");
  if (!test::try_symlink(outside_file("linked.enc"), internal / "tcl8" / "encoding" / "cp949.enc"))
    GTEST_SKIP() << test::NO_SYMLINKS;
  // A sub-folder of another look-alike that is a link to a folder outside.
  fs::create_directories(internal / "tcl8.6" / "x");
  fs::create_directories(outside / "folder");
  ASSERT_TRUE(test::try_symlink(outside / "folder", internal / "tcl8.6" / "encoding"));
  // A look-alike that is itself a link to a folder outside.
  fs::create_directories(outside / "whole");
  ASSERT_TRUE(test::try_symlink(outside / "whole", internal / "tcl8.5"));
  // A link inside the source.
  ASSERT_TRUE(test::try_symlink(outside_file("secret.txt"), internal / "_tcl_data" / "secret.txt"));

  repair_tcl_layout(entry);

  expect_untouched(outside / "linked.enc");
  EXPECT_TRUE(fs::is_symlink(internal / "tcl8" / "encoding" / "cp949.enc")) << "the link stays a link";
  EXPECT_EQ(read_file(internal / "tcl8" / "init.tcl"), "init") << "the rest of that folder is still filled";
  EXPECT_EQ(read_file(internal / "tcl8.6" / "init.tcl"), "init");
  EXPECT_TRUE(fs::is_empty(outside / "folder")) << "nothing written through a linked sub-folder";
  EXPECT_TRUE(fs::is_empty(outside / "whole")) << "nothing written through a linked look-alike";
  expect_untouched(outside / "secret.txt");
  EXPECT_FALSE(fs::exists(fs::symlink_status(internal / "tcl8" / "secret.txt")))
      << "a link in the source is not copied, neither as a link nor as what it points to";
}

}  // namespace
}  // namespace tavirel::launcher::installer
