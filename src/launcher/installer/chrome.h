// Chrome: finding an installed Chrome, opening it on a page (only Chrome itself can
// open its extensions page), finding the folder of an installed extension
// product, and fetching the Chrome installer published as the shared runtime
// "chrome".
//
// Threads: chrome_path, chrome_installed, open_chrome_page and extension_dir only
// read (the file system, the registry, the installed-products record) and may run
// on any thread. download_chrome_installer runs on a worker thread and takes the
// runtime lock through ensure_runtime.
// Failures: chrome_path, chrome_installed and open_chrome_page never fail (absent,
// false). extension_dir throws InstallerError for a bad product code or recorded
// version; download_chrome_installer throws InstallerError or api::ApiError.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "launcher/installer/download.h"
#include "launcher/installer/errors.h"

namespace tavirel::launcher::installer {

inline constexpr std::string_view CHROME_EXTENSIONS_PAGE = "chrome://extensions/";

// The first of Chrome's usual locations that is an existing file (on Windows the
// Program Files folders, then the per-user LOCALAPPDATA one; on POSIX the browser's
// command names on PATH), else the program the App Paths registry key names when
// that file exists; absent otherwise.
std::optional<std::filesystem::path> chrome_path();
bool chrome_installed();

// Starts Chrome detached with `url` as its only argument. False when there is no
// Chrome or it cannot be started; the caller says so to the user.
bool open_chrome_page(std::string_view url = CHROME_EXTENSIONS_PAGE);

// The folder holding the extension product's manifest.json: the stable folder
// "<app_dir>/extension" (or the first folder below it holding the manifest), else
// the version folder an older launcher installed it into (or the first folder below
// that holding the manifest, or that folder itself). Absent when the product is
// not installed or nothing of it is on disk.
std::optional<std::filesystem::path> extension_dir(std::string_view product);

// Fetches (or refreshes) the shared runtime "chrome" and returns the installer
// program in it. InstallerError "크롬 설치기를 찾지 못했습니다." when it holds none.
std::filesystem::path download_chrome_installer(const ProgressCb& progress = {});

}  // namespace tavirel::launcher::installer
