/*
 * Checks how the program to start is found in an unpacked product folder. A given entry is tried
 * as a path and otherwise searched for in the tree, with wildcards allowed; an empty entry picks a
 * program by name order. No match gives nullopt, but an entry that points outside the folder
 * throws. The last test covers the wildcard matching alone.
 */
#include "launcher/installer/internal.h"
#include "launcher/installer/resolve_entry.h"

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "support/temp_dir.h"

namespace tavirel::launcher::installer {
namespace {

namespace fs = std::filesystem;
using test::write_file;

// The execute permission matters where program names carry no extension: there it is what sets
// these files apart from notes.txt.
void write_program(const fs::path& file) {
  write_file(file, "program");
  fs::permissions(file, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
}

TEST(ResolveEntry, GivenEntryDirectlyOrByTreeSearch) {
  test::TempDir temp;
  const fs::path folder = temp / "app";
  write_file(folder / "bin" / "quill.exe", "direct");
  write_file(folder / "a" / "deep" / "Flipbook Studio.exe", "deep");
  write_file(folder / "b" / "Flipbook Studio.exe", "later");
  EXPECT_EQ(_resolve_entry(folder, "bin\\quill.exe"), folder / "bin" / "quill.exe");
  EXPECT_EQ(_resolve_entry(folder, "bin/quill.exe"), folder / "bin" / "quill.exe");
  EXPECT_EQ(_resolve_entry(folder, "flipbook studio.EXE"), folder / "a" / "deep" / "Flipbook Studio.exe")
      << "case-insensitive, first in the top-down walk";
  EXPECT_EQ(_resolve_entry(folder, "b/Flip*.exe"), folder / "b" / "Flipbook Studio.exe") << "tail of the path";
  // The pattern names no folder, yet finds the file in bin: ? stands for the i and [de] for the e.
  EXPECT_EQ(_resolve_entry(folder, "qu?ll.[de]xe"), folder / "bin" / "quill.exe");
  EXPECT_EQ(_resolve_entry(folder, "missing.exe"), std::nullopt);
  EXPECT_THROW(_resolve_entry(folder, "../outside.exe"), InstallerError);
  try {
    _resolve_entry(folder, "/etc/passwd");
    FAIL() << "an absolute entry must be refused";
  } catch (const InstallerError& error) {
    EXPECT_STREQ(error.what(), "서버가 잘못된 실행 파일 경로를 보냈습니다.");
  }
}

TEST(ResolveEntry, WithoutEntryTheFirstProgramInNameOrder) {
  test::TempDir temp;
  const fs::path folder = temp / "app";
#ifdef _WIN32
  const char* ext = ".exe";
#else
  const char* ext = "";
#endif
  write_program(folder / "sub" / (std::string("aaa") + ext));
  EXPECT_EQ(_resolve_entry(folder, ""), folder / "sub" / (std::string("aaa") + ext)) << "found below when none on top";
  // Both new files beat sub/aaa, which would come first by name alone, because the top level is
  // looked at before the folders below. Between them a byte comparison would choose Beta, since B
  // is 66 and a is 97.
  write_program(folder / (std::string("Beta") + ext));
  write_program(folder / (std::string("alpha") + ext));
  write_file(folder / "notes.txt", "not a program");
  EXPECT_EQ(_resolve_entry(folder, ""), folder / (std::string("alpha") + ext)) << "case-insensitive order";
  test::TempDir empty;
  write_file(empty / "readme.txt", "x");
  EXPECT_EQ(_resolve_entry(empty.path(), ""), std::nullopt);
}

TEST(NameMatches, PatternTable) {
  // A pattern must cover the whole name, so *.exe misses quill.exe.txt and a*b*c misses aXbY. An
  // unclosed bracket does not match even itself.
  const struct {
    const char* pattern;
    const char* name;
    bool expected;
  } cases[] = {
      {"*.exe", "Quill.EXE", true}, {"*.exe", "quill.exe.txt", false}, {"q?ill*", "quill-2.exe", true},
      {"[a-c]*", "Beta", true},     {"[!a-c]*", "beta", false},        {"*", "", true},
      {"a*b*c", "aXbYc", true},     {"a*b*c", "aXbY", false},          {"[", "[", false},
  };
  for (const auto& c : cases) EXPECT_EQ(name_matches(c.pattern, c.name), c.expected) << c.pattern << " ~ " << c.name;
}

}  // namespace
}  // namespace tavirel::launcher::installer
