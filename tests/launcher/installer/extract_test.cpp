/*
 * Extracts archives built for each case and checks the resulting files, or the exact message and
 * what is left on disk. A test writes `archive`, runs `_extract` towards `target` and reads the
 * result back. The failure tests mostly place an old version in `target` first, because a failed
 * extraction must leave it exactly as it was. Extraction goes through a sibling folder, the
 * target's name plus `.unzip`, which is gone after success; the tests also pin down when a failure
 * may leave it behind.
 */
#include "launcher/installer/extract.h"
#include "launcher/installer/internal.h"

#include <gtest/gtest.h>

#include <random>

#ifndef _WIN32
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "platform/platform.h"
#include "support/host_system.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

namespace tavirel::launcher::installer {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;
using test::write_zip;
using test::ZipMember;

#ifndef _WIN32
// The fixed seed gives the same bytes on each run. The cast keeps the low eight bits of each
// generated number.
std::string random_bytes(std::size_t size) {
  std::mt19937 generator(42);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(generator());
  return bytes;
}

// Runs `work` in a forked child and returns what it returned (its exit status).
int run_in_child(const std::function<int()>& work) {
  const pid_t pid = ::fork();
  // `_exit` ends the child without running exit handlers or flushing buffers copied from the
  // parent, and keeps it from going on with the remaining tests.
  if (pid == 0) ::_exit(work());
  int raw = 0;
  ::waitpid(pid, &raw, 0);
  // A child ended by a signal gives 128 plus the signal's number, as a shell reports it, so a
  // crash cannot pass for 0 or for the skip status 77.
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}
#endif

// A new temporary folder serves each test, and the folders above `target` do not exist at first.
// Tests that skip keep_old_target() thus also need `_extract` to create them.
class ExtractTest : public ::testing::Test {
 protected:
  test::TempDir temp;
  fs::path archive = temp / "product.zip";
  fs::path target = temp / "apps" / "quill" / "1.0.0";

  void keep_old_target() { write_file(target / "old.txt", "old version"); }
  void expect_old_target() {
    EXPECT_EQ(read_file(target / "old.txt"), "old version");
    // Exactly one entry may be there: files of the new archive mixed in beside the old one would
    // count as a failure too.
    EXPECT_EQ(std::distance(fs::directory_iterator(target), fs::directory_iterator()), 1);
  }
  // A step that does not throw yields "(no error)", which matches no expected message, so a
  // missing refusal shows up in the comparison.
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
  // `quill-1.0` is the only top-level name, so it is dropped: `quill-1.0/lib/data.txt` lands at
  // `lib/data.txt`. One member is stored uncompressed, so both ways of holding data are read.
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
  // `./` stands for the target itself and must be neither refused nor taken for a wrapping folder.
  write_zip(archive, {{.name = "./", .folder = true}, {.name = "only.exe", .data = "x"}});
  _extract(archive, target);
  EXPECT_EQ(read_file(target / "only.exe"), "x");
}

TEST_F(ExtractTest, HostileNamesAreRefusedBeforeAnythingIsWritten) {
  // A backslash is a folder separator (archives made on Windows), so these climb
  // out, are absolute or carry a drive just as their "/" forms do.
  for (const char* name : {"../escape.txt", "a/../../escape.txt", "/etc/passwd", "C:evil.txt", "C:/evil.txt",
                           "dir\\..\\..\\escape.txt", "..\\escape.txt", "\\escape.txt", "C:\\evil.txt",
                           "a/..\\..\\escape.txt"}) {
    keep_old_target();
    // The harmless member comes first on purpose: if names were checked one by one while writing,
    // `first.txt` would already be in the staging folder when the bad name is met.
    write_zip(archive, {{.name = "first.txt", .data = "must not be written"}, {.name = name, .data = "x"}});
    EXPECT_EQ(message_of([&] { _extract(archive, target); }), std::string("압축 파일에 잘못된 경로가 있습니다: ") + name);
    expect_old_target();
    // The staging folder is already made when names are checked, so this refusal leaves it behind,
    // empty. The next extraction has to cope with that.
    const fs::path staging = temp / "apps" / "quill" / "1.0.0.unzip";
    EXPECT_TRUE(fs::is_directory(staging));
    EXPECT_TRUE(fs::is_empty(staging)) << name << ": nothing extracted before the check";
    EXPECT_FALSE(fs::exists(temp / "escape.txt"));
    EXPECT_FALSE(fs::exists(temp / "apps" / "escape.txt"));
  }
  // The next extraction to the same target clears the leftover staging folder.
  write_zip(archive, {{.name = "ok.txt", .data = "ok"}, {.name = "inner/../inside.txt", .data = "fine"}});
  // `inner/../inside.txt` goes down one folder and up again, ending at `inside.txt` within the
  // target. A `..` that does not climb out is accepted.
  _extract(archive, target);
  EXPECT_EQ(read_file(target / "inside.txt"), "fine");
}

// Compress-Archive of Windows PowerShell 5.1 and older zip tools store "\" between
// folders, with MS-DOS attributes and no UTF-8 flag.
TEST_F(ExtractTest, BackslashesAreFolderSeparators) {
  // The wrapping folder is spelled with a backslash in four members and with a slash in the fifth.
  // Both must count as one folder, or nothing would be peeled off.
  write_zip(archive, {{.name = "quill-1.0\\", .utf8_flag = false, .folder = true, .windows_made = true},
                      {.name = "quill-1.0\\bin\\tool.exe", .data = "tool", .utf8_flag = false, .windows_made = true},
                      {.name = "quill-1.0\\bin\\lib\\a.dll", .data = "dll", .utf8_flag = false, .windows_made = true},
                      {.name = "quill-1.0\\empty\\", .utf8_flag = false, .folder = true, .windows_made = true},
                      {.name = "quill-1.0/readme.txt", .data = "mixed separators"}});
  _extract(archive, target);
  EXPECT_EQ(read_file(target / "bin" / "tool.exe"), "tool");
  EXPECT_EQ(read_file(target / "bin" / "lib" / "a.dll"), "dll");
  EXPECT_TRUE(fs::is_directory(target / "empty"));
  EXPECT_EQ(read_file(target / "readme.txt"), "mixed separators");
  // The three entries are `bin`, `empty` and `readme.txt`.
  EXPECT_EQ(std::distance(fs::directory_iterator(target), fs::directory_iterator()), 3)
      << "no file named with a backslash";
}

// Members that cannot all be written side by side are refused before anything is
// written, each with what is wrong in plain words; the disk is never blamed.
TEST_F(ExtractTest, MembersThatCannotLieSideBySideAreNamed) {
  // 304 characters, above the 255 that common file systems allow for one name.
  const std::string long_name = std::string(300, 'n') + ".txt";
  struct Case {
    std::vector<ZipMember> members;
    std::string message;
  };
  // Swapping `a` and `a/b` in the archive gives the same message, with the file named first. Names
  // are quoted as stored, so `./x.txt` and `bin\tool.exe` can be found in the archive although
  // they lead to the same path as another member. A link gets a message of its own: it is written
  // as a plain file, so nothing can lie beneath it.
  const Case cases[] = {
      {{{.name = "a", .data = "file"}, {.name = "a/b", .data = "beneath"}},
       "압축 파일을 풀 수 없습니다: 같은 이름의 파일과 폴더가 함께 들어 있습니다 ('a', 'a/b')."},
      {{{.name = "a/b", .data = "beneath"}, {.name = "a", .data = "file"}},
       "압축 파일을 풀 수 없습니다: 같은 이름의 파일과 폴더가 함께 들어 있습니다 ('a', 'a/b')."},
      {{{.name = "a/", .folder = true}, {.name = "a", .data = "file"}},
       "압축 파일을 풀 수 없습니다: 같은 이름의 파일과 폴더가 함께 들어 있습니다 ('a', 'a/')."},
      {{{.name = "lib", .data = "/usr/lib", .symlink = true, .unix_mode = 0777}, {.name = "lib/x.so", .data = "x"}},
       "압축 파일을 풀 수 없습니다: 링크 항목 'lib' 아래에 다른 항목이 들어 있습니다 ('lib/x.so')."},
      {{{.name = "x.txt", .data = "1"}, {.name = "./x.txt", .data = "2"}},
       "압축 파일을 풀 수 없습니다: 같은 경로에 풀리는 항목이 둘 들어 있습니다 ('x.txt', './x.txt')."},
      {{{.name = "bin/tool.exe", .data = "1"}, {.name = "bin\\tool.exe", .data = "2"}},
       "압축 파일을 풀 수 없습니다: 같은 경로에 풀리는 항목이 둘 들어 있습니다 ('bin/tool.exe', 'bin\\tool.exe')."},
      {{{.name = "ok.txt", .data = "1"}, {.name = long_name, .data = "2"}},
       "압축 파일을 풀 수 없습니다: 항목 이름이 너무 깁니다 ('" + long_name + "')."},
  };
  for (const Case& c : cases) {
    keep_old_target();
    write_zip(archive, c.members);
    const std::string message = message_of([&] { _extract(archive, target); });
    EXPECT_EQ(message, c.message) << c.members.front().name;
    // The word looked for means "disk".
    EXPECT_EQ(message.find("디스크"), std::string::npos) << message;
    expect_old_target();
    // Unlike a name that climbs out, these refusals leave no staging folder, not even an empty
    // one.
    EXPECT_FALSE(fs::exists(temp / "apps" / "quill" / "1.0.0.unzip"));
  }
}

// A member whose every part is short enough but whose whole path is too long for
// the system (Windows: 32767 characters; Linux: 4096 bytes) fails when written,
// in plain words.
TEST_F(ExtractTest, AMemberPathTooLongForTheSystemIsNamed) {
  if (test::under_wine()) GTEST_SKIP() << "Wine reports a path too long for Linux as an invalid argument";
#ifdef _WIN32
  // 170 folders of 201 characters with the separator, plus `f.txt`, make 34,175 characters, above
  // 32,767.
  constexpr int PARTS = 170;
#else
  // 30 folders make 6,035 bytes, above 4,096, while each part stays at 200 and so passes the check
  // for names that are too long.
  constexpr int PARTS = 30;
#endif
  std::string deep_name;
  for (int i = 0; i < PARTS; ++i) deep_name += std::string(200, 'd') + "/";
  deep_name += "f.txt";
  keep_old_target();
  // `ok.txt` at the top level means there is no single wrapping folder, so the long path is kept
  // whole.
  write_zip(archive, {{.name = "ok.txt", .data = "1"}, {.name = deep_name, .data = "2"}});
  EXPECT_EQ(message_of([&] { _extract(archive, target); }),
            "압축을 푸는 중 파일을 쓰지 못했습니다. '" + deep_name + "' 항목: 이름이나 경로가 너무 깁니다.");
  expect_old_target();
  EXPECT_FALSE(fs::exists(temp / "apps" / "quill" / "1.0.0.unzip"));
}

// The zip library's consistency check refuses two members of one stored name, so
// such an archive is damaged; names that differ but land on one path are refused
// by our own check above. No member ever silently replaces another.
TEST_F(ExtractTest, DuplicateNamesAreRefusedAsDamaged) {
  write_zip(archive, {{.name = "one.txt", .data = "first"}, {.name = "two.txt", .data = "second"}});
  std::string bytes = read_file(archive);
  // A zip holds each name twice, before the data and in the directory at the end, and both are
  // changed so that they still agree. The new name is just as long, so no offset moves, and the
  // checksums cover the data, not the names.
  for (auto at = bytes.find("two.txt"); at != std::string::npos; at = bytes.find("two.txt", at))
    bytes.replace(at, 7, "one.txt");
  write_file(archive, bytes);
  keep_old_target();
  EXPECT_EQ(message_of([&] { _extract(archive, target); }), "압축 파일이 손상되었습니다.");
  expect_old_target();
}

#ifndef _WIN32
// A real full disk: a small memory file system mounted in a mount namespace of a
// child of ours, so nothing else sees it. Needs the right to make namespaces.
TEST_F(ExtractTest, OnlyAFullDiskIsCalledOne) {
  // The disk made below holds 256 KiB: the small member fits and the 1 MiB one cannot.
  write_zip(archive, {{.name = "small.txt", .data = "fits"},
                      {.name = "big.bin", .data = random_bytes(1 << 20), .store = true}});
  const fs::path mount_point = temp / "small-disk";
  fs::create_directories(mount_point);
  // The message travels through a file outside the small disk, since the child shares no memory
  // with the test and a full disk could not take it.
  const fs::path report = temp / "message.txt";
  const int status = run_in_child([&] {
    // Only the child gets its own mount namespace, so the test process keeps its view. Status 77
    // means that a step needs rights this user lacks, and the test is skipped.
    if (::unshare(CLONE_NEWNS) != 0) return 77;
    // Mounts are often shared between namespaces by default. Without making them private first,
    // the small disk could appear outside the child as well.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 77;
    if (::mount("tavirel-test", mount_point.c_str(), "tmpfs", 0, "size=256k") != 0) return 77;
    write_file(report, message_of([&] { _extract(archive, mount_point / "apps" / "quill"); }));
    return 0;
  });
  if (status == 77) GTEST_SKIP() << "no mount namespace for this user";
  ASSERT_EQ(status, 0);
  EXPECT_EQ(read_file(report),
            "압축을 푸는 중 파일을 쓰지 못했습니다. 'big.bin' 항목: 디스크 공간이 부족합니다. 디스크 공간을 확인해 "
            "주세요.");
}
#endif

TEST_F(ExtractTest, DamagedArchivesFailAndLeaveTheTarget) {
  // The second member is stored uncompressed so that its text can be found and changed in the
  // archive's bytes.
  write_zip(archive, {{.name = "big.bin", .data = std::string(200000, 'z')},
                      {.name = "b.txt", .data = "QQQQQQQQ", .store = true}});
  std::string bytes = read_file(archive);
  const std::string cases[] = {
      "not a zip at all",
      bytes.substr(0, bytes.size() / 2),  // truncated in the middle
      [&] {  // a stored member whose data no longer matches its CRC
        std::string broken = bytes;
        // One changed byte leaves the names and the directory intact; the mismatch can show only
        // when the member's data is read. Even that late, the old target must survive and the
        // staging folder must go.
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
  // In code page 437, byte 82 is é, and C7 D1 are two box-drawing characters. The same two bytes
  // are the syllable 한 in the Korean EUC-KR encoding, but without the UTF-8 flag no such guess is
  // made.
  write_zip(archive, {{.name = "폴더/한글 파일.txt", .data = "utf8"},
                      {.name = "caf\x82.txt", .data = "cp437", .utf8_flag = false},
                      {.name = "\xc7\xd1.txt", .data = "unflagged high bytes", .utf8_flag = false}});
  _extract(archive, target);
  EXPECT_EQ(read_file(target / platform::path_from_utf8("폴더/한글 파일.txt")), "utf8");
  EXPECT_EQ(read_file(target / platform::path_from_utf8("café.txt")), "cp437");
  EXPECT_EQ(read_file(target / platform::path_from_utf8("╟╤.txt")), "unflagged high bytes");
}

TEST_F(ExtractTest, LinksBecomeFilesAndOnlyExecuteBitsAreKept) {
  // 04777 carries set-uid and write access for all: the owner's execute bit stays, the other two
  // go. 0666 must not gain an execute bit and loses write access for others.
  write_zip(archive, {{.name = "run.sh", .data = "#!/bin/sh\n", .unix_mode = 04777},
                      {.name = "plain.txt", .data = "text", .unix_mode = 0666},
                      {.name = "link", .data = "/etc/passwd", .symlink = true, .unix_mode = 0777}});
  _extract(archive, target);
  // Checked before reading, because read_file would follow a real link. The file holds the link's
  // destination as text.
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
  // Fill letters repeat every 26 files, so 0 and 26 would be alike; the number at the end makes
  // each file different. Even members are stored and odd ones compressed, spread over folders `d0`
  // to `d6`, about 19.7 MB in all.
  for (int i = 0; i < 300; ++i) {
    std::string data(64 * 1024, static_cast<char>('a' + i % 26));
    data += std::to_string(i);
    members.push_back({.name = "wrap/d" + std::to_string(i % 7) + "/f" + std::to_string(i) + ".bin", .data = data,
                       .store = i % 2 == 0});
  }
  write_zip(archive, members);
  _extract(archive, target);
  // The files are looked for without `wrap`, the single top folder. The first mismatch ends the
  // test, which spares printing many contents of 64 KiB.
  for (int i = 0; i < 300; ++i)
    ASSERT_EQ(read_file(target / ("d" + std::to_string(i % 7)) / ("f" + std::to_string(i) + ".bin")), members[i].data);
}

}  // namespace
}  // namespace tavirel::launcher::installer
