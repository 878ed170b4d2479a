// The title bar's colour: refused for handles that name no window; on Windows
// taken for a real top-level window and, where the desktop window manager
// keeps the attribute, read back as set. (A toolkit window's frame is tried in
// the interface's tests: under Wine these tests run without a display, where
// only message-only windows can be made.)
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
// Only for what the tests must arrange themselves: windows to ask for, the
// system's version, the attribute read back.
#include <windows.h>
#include <dwmapi.h>
#endif

#include "support/host_system.h"

namespace tavirel::platform {
namespace {

#ifdef _WIN32
std::uintptr_t handle_of(HWND window) { return reinterpret_cast<std::uintptr_t>(window); }

struct OwnWindow {
  HWND handle = nullptr;
  explicit OwnWindow(HWND window) : handle(window) {}
  OwnWindow(const OwnWindow&) = delete;
  OwnWindow& operator=(const OwnWindow&) = delete;
  ~OwnWindow() {
    if (handle) ::DestroyWindow(handle);
  }
};

HWND make_window(DWORD style, HWND parent) {
  return ::CreateWindowExW(0, L"STATIC", L"Tavirel title bar", style, 0, 0, 320, 200, parent, nullptr, nullptr,
                           nullptr);
}

// Windows 10 1809 (build 17763) and later draw the dark title bar. Only
// RtlGetVersion tells the real version to a program whose manifest does not
// name Windows 10. Wine's desktop window manager answers S_OK to every
// attribute, whatever version the prefix claims.
bool system_draws_dark_title_bar() {
  if (test::under_wine()) return true;
  using GetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
  const auto get_version = reinterpret_cast<GetVersion>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  if (!get_version || get_version(&version) != 0) return false;
  return version.dwMajorVersion > 10 || (version.dwMajorVersion == 10 && version.dwBuildNumber >= 17763);
}
#endif

TEST(TitleBar, RefusedWhereNoWindowIsNamed) {
  std::vector<std::pair<std::string, std::uintptr_t>> handles = {{"no handle", 0}};
#ifdef _WIN32
  HWND gone = make_window(0, HWND_MESSAGE);
  ASSERT_NE(gone, nullptr);
  ASSERT_TRUE(::DestroyWindow(gone));
  handles.emplace_back("a destroyed window", handle_of(gone));
#endif
  for (const auto& [what, handle] : handles) {
    for (const bool dark : {true, false}) EXPECT_FALSE(set_title_bar_dark(handle, dark)) << what << ", dark " << dark;
  }
}

#ifdef _WIN32
TEST(TitleBar, ATopLevelWindowTakesDarkAndLight) {
  const OwnWindow window(make_window(WS_OVERLAPPEDWINDOW, nullptr));
  if (!window.handle) GTEST_SKIP() << "no top-level window can be made here (Wine without a display)";
  const OwnWindow child(make_window(WS_CHILD, window.handle));
  ASSERT_NE(child.handle, nullptr);
  EXPECT_FALSE(set_title_bar_dark(handle_of(child.handle), true)) << "a child window has no title bar";

  const bool expected = system_draws_dark_title_bar();
  for (const bool dark : {true, false, true}) {
    ASSERT_EQ(set_title_bar_dark(handle_of(window.handle), dark), expected) << "dark " << dark;
    if (!expected) continue;
    // Where the system keeps the attribute it reads back as set, under the
    // number it was taken by. Wine's answers E_NOTIMPL: it keeps nothing.
    for (const DWORD attribute : {20UL, 19UL}) {
      BOOL kept = 2;
      if (FAILED(::DwmGetWindowAttribute(window.handle, attribute, &kept, sizeof kept))) continue;
      EXPECT_EQ(kept != FALSE, dark) << "attribute " << attribute;
      break;
    }
  }
}
#endif

}  // namespace
}  // namespace tavirel::platform
