// The installed copy's entry: on Windows a fake setup entry under the Uninstall key
// of the test's Wine prefix (or the current user), for a program folder of the
// test's own, removed afterwards. POSIX keeps no such entry.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "support/temp_dir.h"

namespace tavirel::platform {
namespace {

#ifdef _WIN32
using test::TempDir;

constexpr const wchar_t* ENTRY_KEY = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tavirel";

// SetUp probes for a real entry before anything is written, and created_ carries the outcome to
// TearDown, so an existing installation's key is neither changed nor deleted.
class InstalledCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    HKEY key = nullptr;
    // Opening, unlike creating, leaves no key behind when there is none. The skip returns before
    // created_ is set, and GoogleTest still calls TearDown after a skipped SetUp.
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, ENTRY_KEY, 0, KEY_READ, &key) == ERROR_SUCCESS) {
      ::RegCloseKey(key);
      GTEST_SKIP() << "this user has Tavirel installed; its entry is left alone";
    }
    created_ = true;
    fs::create_directories(folder_);
  }
  void TearDown() override {
    if (created_) ::RegDeleteKeyW(HKEY_CURRENT_USER, ENTRY_KEY);
  }

  // The setup's entry, with only the values that matter here (none when nullopt).
  static void write_entry(const std::optional<std::wstring>& location, const std::wstring& version) {
    HKEY key = nullptr;
    // This call opens the key if it exists and creates it otherwise, so a test can call
    // write_entry again to reset the values between rounds.
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, ENTRY_KEY, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    auto set = [&](const wchar_t* name, const std::wstring& text) {
      // The registry wants the size in bytes with the terminating NUL counted: "1.0.0" is 5
      // characters, so (5 + 1) * 2 = 12 bytes.
      EXPECT_EQ(::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                 static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
                ERROR_SUCCESS);
    };
    ::RegDeleteValueW(key, L"InstallLocation");
    // The old value is deleted first, so nullopt really leaves no InstallLocation, even after an
    // earlier call wrote one.
    if (location) set(L"InstallLocation", *location);
    set(L"DisplayVersion", version);
    set(L"Publisher", L"Tavirel");
    ::RegCloseKey(key);
  }
  static std::wstring value(const wchar_t* name) {
    wchar_t text[512] = {};
    DWORD bytes = sizeof(text);
    // A missing key, a missing value, another type or a text too long for the buffer all end as
    // "<missing>", which no expectation here matches. An empty value comes back as an empty text
    // instead.
    if (::RegGetValueW(HKEY_CURRENT_USER, ENTRY_KEY, name, RRF_RT_REG_SZ, nullptr, text, &bytes) != ERROR_SUCCESS) {
      return L"<missing>";
    }
    return text;
  }

  TempDir temp_;
  // Hangul and a blank, as under a real profile's name.
  fs::path folder_ = temp_ / "프로그램 폴더" / "Tavirel";
  bool created_ = false;
};

TEST_F(InstalledCopy, TheEntryOfThisFolderGetsThisVersion) {
  std::wstring upper = folder_.wstring();
  // Hangul has no case, so this changes just the Latin letters of the path.
  for (wchar_t& c : upper) c = static_cast<wchar_t>(::towupper(c));
  std::wstring slashes = folder_.wstring();
  for (wchar_t& c : slashes) c = c == L'\\' ? L'/' : c;
  // The spelling in the entry and the program's own may differ in everything but the folder.
  const std::vector<std::pair<std::wstring, fs::path>> spellings = {
      {folder_.wstring(), folder_},
      {folder_.wstring() + L"\\", folder_},
      {upper, folder_},
      {folder_.wstring(), fs::path(slashes)},
      {folder_.wstring(), folder_ / "docs" / ".."},
  };
  // Each round writes 1.0.0 again, so an update from the round before cannot make this one pass.
  // The folder "docs" in the last spelling is never created, so the match must not depend on its
  // existence.
  for (const auto& [recorded, running] : spellings) {
    write_entry(recorded, L"1.0.0");
    note_installed_version(running, "1.5.18");
    EXPECT_EQ(value(L"DisplayVersion"), L"1.5.18") << path_to_utf8(recorded) << " / " << path_to_utf8(running);
    EXPECT_EQ(value(L"InstallLocation"), recorded);
    EXPECT_EQ(value(L"Publisher"), L"Tavirel") << "other values stay";
  }
}

TEST_F(InstalledCopy, ACopyTheSetupDidNotInstallLeavesTheEntryAlone) {
  fs::create_directories(temp_ / "프로그램 폴더" / "Tavirel 2");
  // Near misses: a sibling whose name begins with the recorded one, the parent, a folder inside,
  // and the same last name elsewhere. Comparing by prefix or by last name alone would fail here.
  const std::vector<fs::path> others = {temp_ / "프로그램 폴더" / "Tavirel 2", temp_ / "프로그램 폴더",
                                        folder_ / "docs", temp_ / "elsewhere" / "Tavirel"};
  for (const fs::path& running : others) {
    write_entry(folder_.wstring(), L"1.0.0");
    note_installed_version(running, "1.5.18");
    EXPECT_EQ(value(L"DisplayVersion"), L"1.0.0") << path_to_utf8(running);
  }
  write_entry(std::nullopt, L"1.0.0");
  note_installed_version(folder_, "1.5.18");
  EXPECT_EQ(value(L"DisplayVersion"), L"1.0.0") << "an entry without a folder names no copy";
  write_entry(L"", L"1.0.0");
  // The current folder is what an empty path turns into when it is made absolute, so it is the one
  // folder that could match by mistake.
  note_installed_version(fs::current_path(), "1.5.18");
  EXPECT_EQ(value(L"DisplayVersion"), L"1.0.0") << "an empty folder is no folder";
}

TEST_F(InstalledCopy, NoEntryIsNoError) {
  note_installed_version(folder_, "1.5.18");
  HKEY key = nullptr;
  EXPECT_NE(::RegOpenKeyExW(HKEY_CURRENT_USER, ENTRY_KEY, 0, KEY_READ, &key), ERROR_SUCCESS) << "nothing was created";
}
#endif

}  // namespace
}  // namespace tavirel::platform
