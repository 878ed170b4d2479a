/*
 * Covers finding Chrome, opening a page in it, locating the folder of an installed extension, and
 * picking the installer program out of a folder tree. The fixture redirects the data root and the
 * places searched for Chrome into a temporary folder, so a browser on the test machine does not
 * interfere. Starts are captured by a recorder, which lets the tests inspect the request without
 * running anything. The extension tests combine a record in the store with files on disk, since
 * the lookup depends on both.
 */
#include "launcher/installer/chrome.h"
#include "launcher/installer/internal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "launcher/paths.h"
#include "launcher/store.h"
#include "platform/platform.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tavirel::launcher::installer {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::TempDir;
using test::write_file;

// A program file as this system knows one.
void make_program(const fs::path& file) {
  // The permissions can only be set once the file exists. On POSIX the execute bit is what makes
  // it count as a program.
  write_file(file, "#!/bin/sh\nexit 0\n");
  fs::permissions(file, fs::perms::owner_all);
}

// A data root of its own, Chrome's usual places pointed at empty folders, and
// every detached start recorded instead of made.
class ChromeTest : public ::testing::Test {
 protected:
  ChromeTest()
      : home_("TAVIREL_HOME", platform::path_to_utf8(temp_ / "home")),
#ifdef _WIN32
        files_("PROGRAMFILES", platform::path_to_utf8(temp_ / "pf")),
        files_x86_("PROGRAMFILES(X86)", platform::path_to_utf8(temp_ / "pf86")),
        local_("LOCALAPPDATA", platform::path_to_utf8(temp_ / "local"))
#else
        path_("PATH", platform::path_to_utf8(temp_ / "bin"))
#endif
  {
    fs::create_directories(temp_ / "bin");
    // The recorder captures this fixture, so the one before it is kept and put back on
    // destruction.
    previous_ = platform::set_launch_recorder([this](const platform::LaunchRequest& r) { requests_.push_back(r); });
  }
  // The body runs before the members are destroyed, so no start can reach requests_ after it is
  // gone.
  ~ChromeTest() override { platform::set_launch_recorder(previous_); }

  // Chrome installed for this user only: Windows under LOCALAPPDATA, POSIX as
  // "chromium" on PATH.
  fs::path install_chrome_per_user() {
#ifdef _WIN32
    const fs::path chrome = temp_ / "local" / "Google" / "Chrome" / "Application" / "chrome.exe";
#else
    // PATH consists of this one folder, so the name is found here or nowhere.
    const fs::path chrome = temp_ / "bin" / "chromium";
#endif
    make_program(chrome);
    return chrome;
  }

  // Declared first because the variables below take their values from it in the constructor;
  // members are initialised in the order of declaration.
  TempDir temp_;
  ScopedEnv home_;
#ifdef _WIN32
  ScopedEnv files_, files_x86_, local_;
#else
  ScopedEnv path_;
#endif
  platform::LaunchRecorder previous_;
  std::vector<platform::LaunchRequest> requests_;
};

TEST_F(ChromeTest, PerUserChromeIsFoundAndOpenedOnAPage) {
  const fs::path chrome = install_chrome_per_user();
  EXPECT_EQ(chrome_path(), chrome);
  EXPECT_TRUE(chrome_installed());

  EXPECT_TRUE(open_chrome_page());
  EXPECT_TRUE(open_chrome_page("https://example.invalid/guide"));
  // Each call hands over exactly one start, and the recorder keeps them in order.
  ASSERT_EQ(requests_.size(), 2u);
  for (const auto& request : requests_) {
    EXPECT_EQ(request.kind, platform::LaunchRequest::Kind::start_detached);
    EXPECT_EQ(platform::path_from_utf8(request.program), chrome);
  }
  // Without an argument the page opened is Chrome's own list of extensions.
  EXPECT_EQ(requests_[0].arguments, std::vector<std::string>{"chrome://extensions/"});
  EXPECT_EQ(requests_[1].arguments, std::vector<std::string>{"https://example.invalid/guide"});
}

TEST_F(ChromeTest, NoChromeMeansFalseAndNothingStarted) {
#ifndef _WIN32
  // A name that is not a program, and a folder, do not count.
  write_file(temp_ / "bin" / "google-chrome", "not executable");
  // A folder has its execute bit set as well, so checking permissions alone would take it for a
  // program.
  fs::create_directories(temp_ / "bin" / "chromium");
#endif
  EXPECT_EQ(chrome_path(), std::nullopt);
  EXPECT_FALSE(chrome_installed());
  EXPECT_FALSE(open_chrome_page());
  EXPECT_TRUE(requests_.empty());
}

// ---- The extension folder ------------------------------------------------------------

std::string refusal_of(const std::function<void()>& call) {
  // Turns the refusal into its message, so that a test can compare the exact text. Only
  // InstallerError is caught; any other exception goes on and fails the test.
  try {
    call();
  } catch (const InstallerError& error) {
    return error.what();
  }
  // Differs from every expected message, so a call that refuses nothing shows up in the
  // comparison.
  return "(nothing refused)";
}

// An extension has no program to start, so the record carries no entry.
void record_extension(std::string_view product, std::string_view version) {
  store::set_installed(product, {.version = std::string(version), .kind = "extension"});
}

TEST_F(ChromeTest, ExtensionFolderByLayout) {
  // The paths use "/" on every system and are converted when the files are made.
  struct Case {
    const char* what;
    std::vector<std::string> manifests;  // relative to the product's folder
    std::vector<std::string> folders;    // further empty folders
    std::optional<std::string> expected;
  };
  // The stable "extension" folder wins if it holds a manifest, directly or further down. In the
  // second case a-docs has none, and b-ext comes before c-other by name. Otherwise the folder of
  // the recorded version is searched in the same way, two levels deep in the fourth case. If that
  // has no manifest either, the version folder itself is the answer, provided it exists.
  const Case cases[] = {
      {"stable folder", {"extension/manifest.json", "1.0.0/manifest.json"}, {}, "extension"},
      {"archive unpacked to a subfolder",
       {"extension/b-ext/manifest.json", "extension/c-other/manifest.json"},
       {"extension/a-docs"},
       "extension/b-ext"},
      {"older install in the version folder", {"1.0.0/manifest.json"}, {}, "1.0.0"},
      {"older install, subfolder", {"1.0.0/unpacked/inner/manifest.json"}, {}, "1.0.0/unpacked/inner"},
      {"stable folder without a manifest", {"1.0.0/manifest.json"}, {"extension/empty"}, "1.0.0"},
      {"version folder without a manifest", {}, {"1.0.0/files"}, "1.0.0"},
      {"nothing on disk", {}, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path app = paths::app_dir("inkpass");
    // All cases use the same product folder, and files left by one would decide the next.
    platform::remove_tree(app);
    for (const auto& manifest : c.manifests) write_file(app / platform::path_from_utf8(manifest), "{}");
    for (const auto& folder : c.folders) fs::create_directories(app / platform::path_from_utf8(folder));
    // The version recorded here names the version folder used in the layouts.
    record_extension("inkpass", "1.0.0");

    const auto found = extension_dir("inkpass");
    // Only the case without any files expects no folder at all, although the product is recorded
    // as installed.
    if (!c.expected) {
      EXPECT_EQ(found, std::nullopt);
      continue;
    }
    ASSERT_TRUE(found.has_value());
    // Both sides are normalised, so a difference in separators or redundant parts does not matter.
    EXPECT_EQ(found->lexically_normal(), (app / platform::path_from_utf8(*c.expected)).lexically_normal());
  }
}

TEST_F(ChromeTest, ExtensionFolderOfAProductNotInstalledIsAbsent) {
  // A complete stable folder, but nothing in the store: the record is asked first.
  write_file(paths::app_dir("inkpass") / "extension" / "manifest.json", "{}");
  EXPECT_EQ(extension_dir("inkpass"), std::nullopt) << "files without an entry do not count";
}

TEST_F(ChromeTest, ExtensionFolderRefusesBadNames) {
  // The version becomes part of a path, and this one would lead out of the product's folder.
  record_extension("inkpass", "../1.0.0");
  fs::create_directories(paths::app_dir("inkpass"));
  EXPECT_EQ(refusal_of([] { extension_dir("inkpass"); }), "서버가 잘못된 설치 버전 값을 보냈습니다.");

  // The stable folder needs no version.
  write_file(paths::app_dir("inkpass") / "extension" / "manifest.json", "{}");
  // The bad version is still recorded, but the stable folder settles the matter before it is used.
  EXPECT_EQ(extension_dir("inkpass"), paths::app_dir("inkpass") / "extension");

  // The product name becomes part of the path in either layout, so it is checked too.
  EXPECT_EQ(refusal_of([] { extension_dir("../inkpass"); }), "서버가 잘못된 제품 값을 보냈습니다.");
}

// ---- The installer in the shared copy ------------------------------------------------------

TEST(ChromeInstallerSearch, FirstProgramTopDown) {
  TempDir temp;
  write_file(temp / "readme.txt", "text");
  write_file(temp / "a-sub" / "notes.txt", "text");
  EXPECT_EQ(_first_program_file(temp.path()), std::nullopt) << "no program at all";

  // Two levels down, to show that the search does not stop at the direct subfolders.
  make_program(temp / "z-sub" / "deeper" / "ChromeSetup.exe");
  EXPECT_EQ(_first_program_file(temp.path()), temp / "z-sub" / "deeper" / "ChromeSetup.exe")
      << "a program in a subfolder is found";

  // Added later but sorted earlier: a-sub now comes before z-sub, whatever order the file system
  // lists them in.
  make_program(temp / "a-sub" / "Setup.exe");
  EXPECT_EQ(_first_program_file(temp.path()), temp / "a-sub" / "Setup.exe") << "folders in name order";

  // Its name sorts behind both subfolders, so it can win only because the files of a folder are
  // looked at before its subfolders.
  make_program(temp / "zz_installer.exe");
  EXPECT_EQ(_first_program_file(temp.path()), temp / "zz_installer.exe") << "the top level comes first";
#ifndef _WIN32
  // It has the execute bit and sorts before zz_installer.exe, so it would be picked if its name
  // did not rule it out.
  make_program(temp / "libhelper.so");
  EXPECT_EQ(_first_program_file(temp.path()), temp / "zz_installer.exe") << "a library is not a program";
#endif
  // A folder that does not exist yields no program and no exception.
  EXPECT_EQ(_first_program_file(temp / "missing"), std::nullopt);
}

}  // namespace
}  // namespace tavirel::launcher::installer
