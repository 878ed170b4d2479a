// The platform seam, run natively and, for the Windows side, under Wine.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
// Only for what the tests must arrange themselves: spotting Wine, making a
// junction, opening a folder's access-control list.
#include <windows.h>
#include <aclapi.h>
#include <winioctl.h>
#endif

#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tavirel::platform {
namespace {

using namespace std::chrono_literals;
using test::read_file;
using test::ScopedEnv;
using test::TempDir;
using test::write_file;

// ---- Lock holders: this program started again as a child ----------------------------
//
// TAVIREL_LOCK_TEST_CHILD names what the child does with the lock on the file
// TAVIREL_LOCK_TEST_FILE, signalling through files in TAVIREL_LOCK_TEST_DIR:
//   hold          lock, write "locked", wait for "release", write "released", unlock
//   hold-forever  lock, write "locked", sleep until killed

constexpr const char* LOCK_CHILD = "TAVIREL_LOCK_TEST_CHILD";

// The file is looked for before the clock is read, so even a limit of zero looks once. Existence
// is all that is checked, which is enough because the signal files are empty.
bool appears(const fs::path& file, std::chrono::seconds limit = 20s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!fs::exists(file)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// The result becomes the child's exit status: 3 when the lock could not be had, 4 when "release"
// did not come in time, 0 after a full run. A "hold-forever" child that nobody kills sleeps 60 s,
// waits another 60 s for "release" and then ends with 4, so it does not linger.
int run_lock_child(std::string_view mode) {
  const fs::path file = path_from_utf8(get_env("TAVIREL_LOCK_TEST_FILE").value_or(""));
  const fs::path signals = path_from_utf8(get_env("TAVIREL_LOCK_TEST_DIR").value_or(""));
  std::error_code error;
  FileLock lock = lock_file(file, error);
  if (!lock) return 3;
  write_file(signals / "locked", "");
  if (mode == "hold-forever") std::this_thread::sleep_for(60s);
  if (!appears(signals / "release", 60s)) return 4;
  // This must come before the unlock. The waiting test looks for "released" as soon as it has the
  // lock, and with the order reversed it could get there before the file exists.
  write_file(signals / "released", "");
  lock.unlock();
  return 0;
}

// Initialising this constant runs before main, so a child exits here without starting GoogleTest.
// Globals of other source files may not be initialised yet, so the child's code must not rely on
// them.
[[maybe_unused]] const bool lock_child_done = [] {
  if (const char* mode = std::getenv(LOCK_CHILD)) std::exit(run_lock_child(mode));
  return false;
}();

// The variables go into a copy of the environment, so this process never looks like a child
// itself. A returned Process means just that the child was started; callers wait for "locked"
// before they count on the lock.
Process start_lock_holder(std::string_view mode, const fs::path& file, const fs::path& signals) {
  std::vector<std::string> environment = environment_entries();
  set_environment_entry(environment, LOCK_CHILD, mode);
  set_environment_entry(environment, "TAVIREL_LOCK_TEST_FILE", path_to_utf8(file));
  set_environment_entry(environment, "TAVIREL_LOCK_TEST_DIR", path_to_utf8(signals));
  return spawn_process({.argv = {path_to_utf8(self_executable())}, .environment = environment});
}

#ifdef _WIN32
// Wine's ntdll exports wine_get_version; Windows' never does. Environment variables
// are no guide: Wine hands the Unix environment to the program, and a Windows user
// may set anything.
bool running_under_wine() {
  // ntdll is loaded in every Windows process, and GetModuleHandleW takes no reference, so there is
  // nothing to release.
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
}
#else
// Lets the shared tests ask without an #ifdef; with false, a link that cannot be made counts as a
// failure.
bool running_under_wine() { return false; }
#endif

TEST(Environment, ReadsWritesAndClearsUtf8Values) {
  const std::string korean = "한글 값 ✓";
  // The seam's calls return an error that tests true on failure, so ASSERT_FALSE around a call
  // means that it must succeed.
  ASSERT_FALSE(set_env("TAVIREL_SEAM_TEST", korean));
  EXPECT_EQ(get_env("TAVIREL_SEAM_TEST"), korean);
  EXPECT_EQ(get_env_nonempty("TAVIREL_SEAM_TEST"), korean);

  ASSERT_FALSE(set_env("TAVIREL_SEAM_TEST", ""));
  EXPECT_EQ(get_env("TAVIREL_SEAM_TEST"), "") << "set to nothing is still set";
  // get_env tells an empty variable from an unset one; this variant gives nullopt for both.
  EXPECT_EQ(get_env_nonempty("TAVIREL_SEAM_TEST"), std::nullopt);

  ASSERT_FALSE(unset_env("TAVIREL_SEAM_TEST"));
  EXPECT_EQ(get_env("TAVIREL_SEAM_TEST"), std::nullopt);
  EXPECT_FALSE(unset_env("TAVIREL_SEAM_TEST")) << "clearing an unset variable is no error";
}

// The toolkit reads its library folders through the C runtime's getenv, which on
// Windows keeps a copy of its own.
TEST(Environment, CRuntimeSeesWhatIsSet) {
  ASSERT_FALSE(set_env("TAVIREL_SEAM_TEST", "C:/tcl/library"));
  // The pointer belongs to the C runtime and may go stale when the variable changes, so it is
  // compared before the next set_env.
  const char* value = std::getenv("TAVIREL_SEAM_TEST");
  ASSERT_NE(value, nullptr);
  EXPECT_STREQ(value, "C:/tcl/library");
#ifdef _WIN32
  // Checked through the wide runtime call, because the narrow one could not show Hangul under
  // every code page.
  ASSERT_FALSE(set_env("TAVIREL_SEAM_TEST", "한글 값"));
  const wchar_t* wide = ::_wgetenv(L"TAVIREL_SEAM_TEST");
  ASSERT_NE(wide, nullptr);
  EXPECT_STREQ(wide, L"한글 값");
#endif
  ASSERT_FALSE(unset_env("TAVIREL_SEAM_TEST"));
  EXPECT_EQ(std::getenv("TAVIREL_SEAM_TEST"), nullptr);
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
  // One variable is emptied and the other cleared, so both ways of having no value lead to the
  // fallback.
  ScopedEnv local("LOCALAPPDATA", "");
  ScopedEnv machine("PROGRAMDATA", std::nullopt);
#ifdef _WIN32
  // Without the variable the profile's own folder stands in.
  const auto profile_local = local_app_data();
  ASSERT_TRUE(profile_local.has_value());
  EXPECT_TRUE(profile_local->is_absolute()) << path_to_utf8(*profile_local);
  EXPECT_EQ(profile_local->filename(), fs::path(L"Local")) << path_to_utf8(*profile_local);
  EXPECT_EQ(program_data(), fs::path(L"C:\\ProgramData"));
#else
  {
    ScopedEnv xdg("XDG_DATA_HOME", "/xdg/data");
    EXPECT_EQ(local_app_data(), fs::path("/xdg/data"));
  }
  // With this cleared as well, the data folder is built from HOME, as the XDG convention has it.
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
#ifndef _WIN32
  // The standard library on Windows reports one link for every file.
  EXPECT_EQ(fs::hard_link_count(temp / "original.bin"), 2u);
#endif
  EXPECT_EQ(test::read_file(temp / "linked.bin"), "shared bytes");
  // This relies on write_file writing into the existing file. Replacing it by a rename would give
  // "linked.bin" a new file and leave the other name with the old bytes.
  write_file(temp / "linked.bin", "changed through the link");
  EXPECT_EQ(test::read_file(temp / "original.bin"), "changed through the link") << "one file, two names";
  EXPECT_FALSE(is_reparse_point(temp / "linked.bin")) << "a hard link is an ordinary file";
  EXPECT_TRUE(make_hard_link(temp / "missing.bin", temp / "other.bin")) << "a missing target fails";
}

#ifdef _WIN32
// A junction: the directory link an ordinary Windows account can make, and the one
// older launchers left in product folders. Returns why it could not be made.
std::string make_directory_link(const fs::path& target, const fs::path& link) {
  // A junction is an existing empty folder that is given a reparse point, so the folder is made
  // first and the target is attached to it below.
  std::error_code ec;
  fs::create_directory(link, ec);
  if (ec) return "cannot create the junction's folder: " + ec.message();
  // The stored target is not resolved against a current folder and its slashes are not translated,
  // so it must be absolute and use backslashes.
  const std::wstring target_path = fs::absolute(target).make_preferred().native();
  const std::wstring substitute = L"\\??\\" + target_path;
  // REPARSE_DATA_BUFFER for a mount point: the header, then both names, each
  // followed by a terminating NUL that the lengths leave out.
  struct MountPointHeader {
    DWORD tag;
    // Counts what follows the first 8 bytes (tag, this length, reserved): the four name fields, 8
    // bytes, plus both names.
    WORD data_length;
    WORD reserved;
    // Both offsets are in bytes from the start of the name area, not from the start of the buffer.
    WORD substitute_offset;
    WORD substitute_length;
    WORD print_offset;
    WORD print_length;
  };
  // For the target C:\a the names have 8 and 4 characters, so this is (8 + 1 + 4 + 1) * 2 = 28
  // bytes. The header then says data length 36, substitute length 16, print offset 18 and print
  // length 8, and the buffer takes 16 + 28 = 44 bytes.
  const std::size_t names_bytes = (substitute.size() + 1 + target_path.size() + 1) * sizeof(wchar_t);
  std::vector<BYTE> buffer(sizeof(MountPointHeader) + names_bytes);
  const MountPointHeader header{IO_REPARSE_TAG_MOUNT_POINT,
                                static_cast<WORD>(8 + names_bytes),
                                0,
                                0,
                                static_cast<WORD>(substitute.size() * sizeof(wchar_t)),
                                static_cast<WORD>((substitute.size() + 1) * sizeof(wchar_t)),
                                static_cast<WORD>(target_path.size() * sizeof(wchar_t))};
  std::memcpy(buffer.data(), &header, sizeof header);
  std::memcpy(buffer.data() + sizeof header, substitute.c_str(), (substitute.size() + 1) * sizeof(wchar_t));
  std::memcpy(buffer.data() + sizeof header + (substitute.size() + 1) * sizeof(wchar_t), target_path.c_str(),
              (target_path.size() + 1) * sizeof(wchar_t));

  // Backup semantics are required to open a folder at all, and the reparse flag opens the folder
  // itself instead of following a link.
  HANDLE folder = ::CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE)
    return "cannot open the junction's folder, error " + std::to_string(::GetLastError());
  DWORD returned = 0;
  const bool made = ::DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, buffer.data(),
                                      static_cast<DWORD>(buffer.size()), nullptr, 0, &returned, nullptr);
  // Read before CloseHandle, which could overwrite it; the value has a meaning only when the call
  // failed.
  const DWORD error = ::GetLastError();
  ::CloseHandle(folder);
  if (made) return {};
  // The empty folder is taken away again, so that no ordinary folder stands where a caller
  // expected a link.
  fs::remove(link, ec);
  const std::string why = "FSCTL_SET_REPARSE_POINT failed with error " + std::to_string(error);
  if (running_under_wine()) return "Wine cannot make junctions or directory symbolic links (" + why + ")";
  return why;
}
#else
// Keeps the contract of the Windows version: an empty text for success, otherwise the reason.
std::string make_directory_link(const fs::path& target, const fs::path& link) {
  std::error_code ec;
  fs::create_directory_symlink(target, link, ec);
  if (ec) return "cannot create a directory link: " + ec.message();
  return {};
}
#endif

TEST(Links, ReparsePointTestAndLinkRemoval) {
  TempDir temp;
  write_file(temp / "shared" / "runtime.dll", "runtime");
  EXPECT_FALSE(is_reparse_point(temp / "shared"));
  EXPECT_FALSE(is_reparse_point(temp / "shared" / "runtime.dll"));
  EXPECT_FALSE(is_reparse_point(temp / "missing"));

  // Only Wine's missing support may skip this; anywhere else no link is a failure.
  if (auto why = make_directory_link(temp / "shared", temp / "placement"); !why.empty()) {
    if (running_under_wine()) GTEST_SKIP() << why;
    FAIL() << why;
  }
  EXPECT_TRUE(is_reparse_point(temp / "placement"));
  EXPECT_FALSE(is_trusted_private_folder(temp / "placement")) << "a link is never trusted";
  ASSERT_FALSE(remove_link(temp / "placement"));
  // symlink_status looks at the link itself. A plain exists would follow it and could miss a link
  // left dangling.
  EXPECT_FALSE(fs::exists(fs::symlink_status(temp / "placement")));
  EXPECT_EQ(test::read_file(temp / "shared" / "runtime.dll"), "runtime") << "the link's target stays";
}

// A reader of the record may have it open at the moment a writer replaces it;
// on Windows that refuses the rename until the reader is done.
TEST(FileReplacement, WaitsOutAReaderAndLeavesNoSource) {
  TempDir temp;
  write_file(temp / "record.json", "old");
  write_file(temp / "record.json.tmp", "new");
  std::atomic<bool> opened{false};
  std::thread reader([&] {
    std::ifstream in(temp / "record.json", std::ios::binary);
    // Set only after the file is open, so replace_file below starts while the reader still has
    // about 150 ms to go. Set earlier, the replacement could win the race and test nothing.
    opened = true;
    std::this_thread::sleep_for(150ms);
  });
  while (!opened) std::this_thread::yield();
  EXPECT_FALSE(replace_file(temp / "record.json.tmp", temp / "record.json"));
  reader.join();
  EXPECT_EQ(read_file(temp / "record.json"), "new");
  EXPECT_FALSE(std::filesystem::exists(temp / "record.json.tmp"));
  EXPECT_TRUE(replace_file(temp / "missing.tmp", temp / "record.json")) << "a missing source is an error";
}

TEST(RemoveTree, DeletesEverythingButNeverFollowsLinks) {
  TempDir temp;
  write_file(temp / "outside" / "keep.txt", "keep");
  write_file(temp / "tree" / "a" / "b" / "file.txt", "x");
  write_file(temp / "tree" / "top.txt", "y");
  // The reason is kept, not acted on at once: under Wine the rest of the test still runs without
  // the link, and the skip is reported at the end.
  const std::string why = make_directory_link(temp / "outside", temp / "tree" / "a" / "link");
  if (!why.empty() && !running_under_wine()) FAIL() << why;

  EXPECT_FALSE(remove_tree(temp / "tree"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(temp / "tree")));
  EXPECT_EQ(test::read_file(temp / "outside" / "keep.txt"), "keep");
  EXPECT_FALSE(remove_tree(temp / "tree")) << "a missing tree is no error";

  write_file(temp / "single.txt", "z");
  EXPECT_FALSE(remove_tree(temp / "single.txt"));
  EXPECT_FALSE(fs::exists(temp / "single.txt"));
  if (!why.empty()) GTEST_SKIP() << "the link part was not exercised: " << why;
}

// Looks at the owner's write bit alone, so a file of mode 0444 counts as read-only and one of mode
// 0644 does not.
bool is_read_only(const fs::path& file) {
  return (fs::status(file).permissions() & fs::perms::owner_write) == fs::perms::none;
}

// Read-only files go too. A placed runtime shares its files with the runtime's own
// copy through hard links, and that copy keeps its read-only flag.
TEST(RemoveTree, DeletesReadOnlyFilesAndLeavesSharedFilesAsTheyWere) {
  TempDir temp;
  constexpr auto read_only = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  write_file(temp / "runtime" / "shared.dll", "runtime");
  fs::permissions(temp / "runtime" / "shared.dll", read_only);
  write_file(temp / "tree" / "locked.txt", "x");
  fs::permissions(temp / "tree" / "locked.txt", read_only);
  fs::create_directories(temp / "tree" / "placement");
  // Both names share one set of permissions. Clearing the read-only flag through this name in
  // order to delete it would clear it for the runtime's copy too, which the last check would
  // notice.
  ASSERT_FALSE(make_hard_link(temp / "runtime" / "shared.dll", temp / "tree" / "placement" / "shared.dll"));
  ASSERT_TRUE(is_read_only(temp / "tree" / "placement" / "shared.dll"));

  EXPECT_FALSE(remove_tree(temp / "tree"));
  EXPECT_FALSE(fs::exists(temp / "tree"));
  EXPECT_EQ(test::read_file(temp / "runtime" / "shared.dll"), "runtime");
  EXPECT_TRUE(is_read_only(temp / "runtime" / "shared.dll")) << "the shared file keeps its read-only flag";
}

#ifdef _WIN32
// Product trees (browser runtimes especially) run deeper than MAX_PATH.
TEST(RemoveTree, DeletesTreesDeeperThanMaxPath) {
  TempDir temp;
  std::wstring deep = L"\\\\?\\" + (temp / "deep").native();
  ASSERT_TRUE(::CreateDirectoryW(deep.c_str(), nullptr));
  // MAX_PATH is 260, so the loop runs until the path has at least 300 characters. Each round adds
  // 12 and makes one level, as CreateDirectoryW does not create missing parents.
  while (deep.size() < MAX_PATH + 40) {
    deep += L"\\folder-name";
    ASSERT_TRUE(::CreateDirectoryW(deep.c_str(), nullptr)) << ::GetLastError();
  }
  const HANDLE file = ::CreateFileW((deep + L"\\file.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  ::CloseHandle(file);

  // The path handed over is short and has no prefix; coping with the long paths below it is left
  // to remove_tree.
  EXPECT_FALSE(remove_tree(temp / "deep"));
  EXPECT_FALSE(fs::exists(temp / "deep"));
}

// A file held without sharing deletion (a program that is ending, a virus
// scanner) goes once it is let go; one held for good is reported.
TEST(RemoveTree, WaitsForAFileHeldForAMomentAndReportsOneHeldForGood) {
  TempDir temp;
  write_file(temp / "tree" / "product.exe", "x");
  const std::wstring held = (temp / "tree" / "product.exe").native();
  // Without FILE_SHARE_DELETE among the share flags, Windows refuses to delete the file while this
  // handle is open.
  HANDLE file = ::CreateFileW(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // The handle is closed by this thread, 300 ms into the removal, so the call below succeeds only
  // if it keeps trying that long.
  std::thread release([file] {
    std::this_thread::sleep_for(300ms);
    ::CloseHandle(file);
  });
  EXPECT_FALSE(remove_tree(temp / "tree"));
  release.join();
  EXPECT_FALSE(fs::exists(temp / "tree"));

  write_file(temp / "kept" / "product.exe", "x");
  const std::wstring kept = (temp / "kept" / "product.exe").native();
  file = ::CreateFileW(kept.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // This handle stays open throughout the call, so remove_tree has to give up after a while and
  // return an error instead of waiting forever.
  EXPECT_TRUE(remove_tree(temp / "kept"));
  ::CloseHandle(file);
  EXPECT_TRUE(fs::exists(temp / "kept" / "product.exe"));
}
#endif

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
  // 86400 * 365 seconds is midnight UTC on 1 January 1971. West of Greenwich it is still 31
  // December 1970, so tm_year, counted from 1900, may be 70 or 71.
  const std::tm epoch = local_time(86400 * 365);
  EXPECT_TRUE(epoch.tm_year == 70 || epoch.tm_year == 71);
}

#ifdef _WIN32
// Replaces a folder's access-control list with one entry for Everyone.
DWORD grant_everyone(const fs::path& folder, DWORD rights) {
  BYTE everyone[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof everyone;
  // The group is named by its well-known identifier, because its display name differs between
  // Windows languages.
  if (!::CreateWellKnownSid(WinWorldSid, nullptr, everyone, &size)) return ::GetLastError();
  EXPLICIT_ACCESS_W grant{};
  grant.grfAccessPermissions = rights;
  grant.grfAccessMode = SET_ACCESS;
  grant.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
  grant.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  // With TRUSTEE_IS_SID this field carries a pointer to the SID, not a name, hence the cast
  // through void*. The buffer has to live until SetEntriesInAclW returns.
  grant.Trustee.ptstrName = static_cast<LPWSTR>(static_cast<void*>(everyone));
  PACL acl = nullptr;
  // No old list is passed in, so the new one holds this single entry. The call allocates it, and
  // LocalFree below gives it back.
  if (DWORD error = ::SetEntriesInAclW(1, &grant, nullptr, &acl); error != ERROR_SUCCESS) return error;
  std::wstring name = folder.native();
  // The protected flag keeps entries of the parent folder from being inherited, which would
  // otherwise join the list. The name is copied because the call takes a pointer to non-const
  // text.
  const DWORD error = ::SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                                              DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                              nullptr, nullptr, acl, nullptr);
  ::LocalFree(acl);
  return error;
}
#endif

TEST(Trust, FolderMadePrivateIsTrustedAndOthersAreNot) {
  TempDir temp;
  fs::create_directories(temp / "cache");
  ASSERT_FALSE(restrict_writes_to_owner(temp / "cache"));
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
#else
  // Under Wine the list is mapped onto the Unix mode, where a write grant to
  // everyone shows just the same.
  fs::create_directories(temp / "open");
  ASSERT_FALSE(grant_everyone(temp / "open", FILE_GENERIC_WRITE | FILE_GENERIC_READ));
  EXPECT_FALSE(is_trusted_private_folder(temp / "open")) << "writable by everyone";
#endif
}

TEST(Text, LineEndIsThePlatforms) {
#ifdef _WIN32
  EXPECT_EQ(text_line_end(), "\r\n");
#else
  EXPECT_EQ(text_line_end(), "\n");
#endif
}

TEST(FileLock, SecondProcessWaitsUntilTheFirstReleases) {
  TempDir temp;
  const fs::path file = temp / "record.lock";
  Process holder = start_lock_holder("hold", file, temp.path());
  // Without this wait the child might not hold the lock yet, and the attempt below could take it
  // first.
  ASSERT_TRUE(appears(temp / "locked"));

  std::error_code error;
  // A lock that is busy gives an empty handle and no error, which sets it apart from a lock file
  // that cannot be opened.
  EXPECT_FALSE(try_lock_file(file, error)) << "held by the other process";
  EXPECT_FALSE(error) << error.message();

  std::atomic<bool> acquired{false};
  // A plain bool is enough, since it is read after the join; acquired is read while the waiter
  // still runs and so has to be atomic.
  bool released_before = false;
  std::thread waiter([&] {
    std::error_code wait_error;
    FileLock lock = lock_file(file, wait_error);
    released_before = fs::exists(temp / "released");
    acquired = static_cast<bool>(lock);
  });
  // Gives the waiter time to reach the lock. Should it start later than this, the check of
  // released_before still catches a lock taken too early.
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(acquired) << "taken while the other process holds it";
  write_file(temp / "release", "");
  waiter.join();
  EXPECT_TRUE(acquired);
  EXPECT_TRUE(released_before) << "taken before the other process let go";
  // Status 0 shows that the child got its lock and saw "release", where 3 or 4 would mean that it
  // stopped on the way.
  EXPECT_EQ(holder.wait(), 0);
}

TEST(FileLock, LockOfAKilledProcessIsReleased) {
  TempDir temp;
  const fs::path file = temp / "install.lock";
  Process holder = start_lock_holder("hold-forever", file, temp.path());
  ASSERT_TRUE(appears(temp / "locked"));
  std::error_code error;
  EXPECT_FALSE(try_lock_file(file, error));
  ASSERT_FALSE(holder.kill());
  holder.wait();
  // The system lets go of a dead process's lock as it closes its handles.
  FileLock lock;
  // Tries up to 200 times, 50 ms apart, so about 10 seconds in all.
  for (int i = 0; i < 200 && !lock; ++i) {
    lock = try_lock_file(file, error);
    if (!lock) std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(lock) << error.message();
}

TEST(FileLock, HoldersInOneProcessExcludeEachOtherAndNotesStayReadable) {
  TempDir temp;
  const fs::path file = temp / "work.lock";
  std::error_code error;
  FileLock first = lock_file(file, error);
  ASSERT_TRUE(first) << error.message();
  // Classic POSIX record locks belong to the whole process and would let this second attempt
  // through, so the seam needs a lock bound to the handle.
  EXPECT_FALSE(try_lock_file(file, error)) << "a second handle of this process must wait too";
  EXPECT_FALSE(error);

  ASSERT_FALSE(first.write_note("1700000000 4242\n"));
  // The note is read through another handle. On Windows a lock over these bytes would refuse that,
  // so the locked range must not cover the text.
  EXPECT_EQ(read_file(file), "1700000000 4242\n") << "readable while locked";
  ASSERT_FALSE(first.write_note("7"));
  // Without cutting the file, the old tail would stay and this would read "7700000000 4242".
  EXPECT_EQ(read_file(file), "7") << "a shorter note replaces the longer";

  FileLock moved = std::move(first);
  EXPECT_FALSE(first);
  EXPECT_FALSE(try_lock_file(file, error)) << "the lock moves with the handle";
  moved.unlock();
  EXPECT_FALSE(moved);
  EXPECT_TRUE(try_lock_file(file, error)) << "free once released";

  EXPECT_FALSE(lock_file(temp / "missing" / "x.lock", error));
  EXPECT_TRUE(error) << "a lock file whose folder is missing is an error";
}

TEST(Library, OpensASystemLibraryAndCallsThroughItsSymbols) {
#ifdef _WIN32
  const std::string name = "kernel32.dll";
  const char* pid_function = "GetCurrentProcessId";
  using PidFunction = unsigned long(__stdcall*)();
#else
  const std::string name = "libc.so.6";
  const char* pid_function = "getpid";
  using PidFunction = int (*)();
#endif
  std::string error;
  void* library = open_library(name, error);
  ASSERT_NE(library, nullptr) << error;
  // The cast must match the function's real signature and calling convention, as the compiler
  // cannot check it. Comparing the result with current_process_id shows that the address is the
  // right function.
  auto pid = reinterpret_cast<PidFunction>(library_symbol(library, pid_function));
  ASSERT_NE(pid, nullptr);
  EXPECT_EQ(static_cast<std::int64_t>(pid()), current_process_id());
  EXPECT_EQ(library_symbol(library, "tavirel_no_such_symbol"), nullptr);
  EXPECT_EQ(library_symbol(nullptr, pid_function), nullptr);

  // Cleared so that text from the first call cannot pass for the message of this failure.
  error.clear();
  EXPECT_EQ(open_library("tavirel-no-such-library-9f2c", error), nullptr);
  EXPECT_FALSE(error.empty());
}

TEST(Sha256, KnownDigestsWholeAndInPieces) {
  struct Case {
    std::string text;
    std::size_t piece;  // fed in pieces of this size (0: whole)
    const char* digest;
  };
  // The 56-byte text goes in as 8 pieces of 7. With its end mark and 8-byte length it needs 65
  // bytes, so the padding spills into a second 64-byte block. The million bytes go in as 15 pieces
  // of 65536 and a last one of 16960.
  const Case cases[] = {
      {"", 0, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", 0, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 7,
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), 65536, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    Sha256 digest;
    const std::size_t piece = c.piece ? c.piece : std::max<std::size_t>(c.text.size(), 1);
    // For the empty text the loop does not run at all, so hex is also checked on a digest that was
    // never fed.
    for (std::size_t at = 0; at < c.text.size(); at += piece)
      digest.update(c.text.data() + at, std::min(piece, c.text.size() - at));
    EXPECT_EQ(digest.hex(), c.digest) << c.text.size() << " bytes";
  }
}

}  // namespace
}  // namespace tavirel::platform
