#include "launcher/installer/extract.h"

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

namespace tavirel::launcher::installer {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;
using test::write_zip;
using test::ZipMember;

class ExtractTest : public ::testing::Test {
 protected:
  test::TempDir temp;
  fs::path archive = temp / "product.zip";
  fs::path target = temp / "apps" / "quill" / "1.0.0";

  void keep_old_target() { write_file(target / "old.txt", "old version"); }
  void expect_old_target() {
    EXPECT_EQ(read_file(target / "old.txt"), "old version");
    EXPECT_EQ(std::distance(fs::directory_iterator(target), fs::directory_iterator()), 1);
  }
  std::string message_of(const std::function<void()>& step) {
    try {
      step();
    } catch (const InstallerError& error) {
      return error.what();
    }
    return "(no error)";
  }
};

TEST_F(ExtractTest, SingleWrappingFolderIsPeeledOff) {
  write_zip(archive, {{.name = "quill-1.0/", .folder = true},
                      {.name = "quill-1.0/quill.exe", .data = "program"},
                      {.name = "quill-1.0/lib/data.txt", .data = "data", .store = true}});
  keep_old_target();
  _extract(archive, target);
  EXPECT_EQ(read_file(target / "quill.exe"), "program");
  EXPECT_EQ(read_file(target / "lib" / "data.txt"), "data");
  EXPECT_FALSE(fs::exists(target / "old.txt")) << "the old target is replaced whole";
  EXPECT_FALSE(fs::exists(temp / "apps" / "quill" / "1.0.0.unzip"));
}

TEST_F(ExtractTest, TopLevelFilesStayAndRootMembersAreAccepted) {
  write_zip(archive, {{.name = "./", .folder = true}, {.name = "only.exe", .data = "x"}});
  _extract(archive, target);
  EXPECT_EQ(read_file(target / "only.exe"), "x");
}

TEST_F(ExtractTest, HostileNamesAreRefusedBeforeAnythingIsWritten) {
  for (const char* name : {"../escape.txt", "a/../../escape.txt", "/etc/passwd", "C:evil.txt", "C:/evil.txt",
                           "dir\\..\\..\\escape.txt", "dir\\file.txt"}) {
    keep_old_target();
    write_zip(archive, {{.name = "first.txt", .data = "must not be written"}, {.name = name, .data = "x"}});
    EXPECT_EQ(message_of([&] { _extract(archive, target); }), std::string("압축 파일에 잘못된 경로가 있습니다: ") + name);
    expect_old_target();
    const fs::path staging = temp / "apps" / "quill" / "1.0.0.unzip";
    EXPECT_TRUE(fs::is_directory(staging));
    EXPECT_TRUE(fs::is_empty(staging)) << name << ": nothing extracted before the check";
    EXPECT_FALSE(fs::exists(temp / "escape.txt"));
    EXPECT_FALSE(fs::exists(temp / "apps" / "escape.txt"));
  }
  // The next extraction to the same target clears the leftover staging folder.
  write_zip(archive, {{.name = "ok.txt", .data = "ok"}, {.name = "inner/../inside.txt", .data = "fine"}});
  _extract(archive, target);
  EXPECT_EQ(read_file(target / "inside.txt"), "fine");
}

TEST_F(ExtractTest, DamagedArchivesFailAndLeaveTheTarget) {
  write_zip(archive, {{.name = "big.bin", .data = std::string(200000, 'z')},
                      {.name = "b.txt", .data = "QQQQQQQQ", .store = true}});
  std::string bytes = read_file(archive);
  const std::string cases[] = {
      "not a zip at all",
      bytes.substr(0, bytes.size() / 2),  // truncated in the middle
      [&] {  // a stored member whose data no longer matches its CRC
        std::string broken = bytes;
        broken[broken.find("QQQQQQQQ")] = 'R';
        return broken;
      }(),
  };
  for (const std::string& content : cases) {
    keep_old_target();
    write_file(archive, content);
    EXPECT_EQ(message_of([&] { _extract(archive, target); }), "압축 파일이 손상되었습니다.");
    expect_old_target();
    EXPECT_FALSE(fs::exists(temp / "apps" / "quill" / "1.0.0.unzip"));
  }
}

TEST_F(ExtractTest, NamesDecodeAsUtf8WhenFlaggedElseCp437) {
  write_zip(archive, {{.name = "폴더/한글 파일.txt", .data = "utf8"},
                      {.name = "caf\x82.txt", .data = "cp437", .utf8_flag = false},
                      {.name = "\xc7\xd1.txt", .data = "unflagged high bytes", .utf8_flag = false}});
  _extract(archive, target);
  EXPECT_EQ(read_file(target / platform::path_from_utf8("폴더/한글 파일.txt")), "utf8");
  EXPECT_EQ(read_file(target / platform::path_from_utf8("café.txt")), "cp437");
  EXPECT_EQ(read_file(target / platform::path_from_utf8("╟╤.txt")), "unflagged high bytes");
}

TEST_F(ExtractTest, LinksBecomeFilesAndOnlyExecuteBitsAreKept) {
  write_zip(archive, {{.name = "run.sh", .data = "#!/bin/sh\n", .unix_mode = 04777},
                      {.name = "plain.txt", .data = "text", .unix_mode = 0666},
                      {.name = "link", .data = "/etc/passwd", .symlink = true, .unix_mode = 0777}});
  _extract(archive, target);
  EXPECT_FALSE(fs::is_symlink(target / "link"));
  EXPECT_EQ(read_file(target / "link"), "/etc/passwd");
#ifndef _WIN32
  const auto run = fs::status(target / "run.sh").permissions();
  EXPECT_NE(run & fs::perms::owner_exec, fs::perms::none);
  EXPECT_EQ(run & (fs::perms::set_uid | fs::perms::others_write), fs::perms::none);
  const auto plain = fs::status(target / "plain.txt").permissions();
  EXPECT_EQ(plain & (fs::perms::owner_exec | fs::perms::others_write), fs::perms::none);
#endif
}

TEST_F(ExtractTest, LargeArchivesAreWrittenWhole) {
  std::vector<ZipMember> members;
  for (int i = 0; i < 300; ++i) {
    std::string data(64 * 1024, static_cast<char>('a' + i % 26));
    data += std::to_string(i);
    members.push_back({.name = "wrap/d" + std::to_string(i % 7) + "/f" + std::to_string(i) + ".bin", .data = data,
                       .store = i % 2 == 0});
  }
  write_zip(archive, members);
  _extract(archive, target);
  for (int i = 0; i < 300; ++i)
    ASSERT_EQ(read_file(target / ("d" + std::to_string(i % 7)) / ("f" + std::to_string(i) + ".bin")), members[i].data);
}

}  // namespace
}  // namespace tavirel::launcher::installer
