// The title bar's colour on Windows: the desktop window manager draws a
// window's title bar and frame itself, light unless the window asks for the
// dark ones through its immersive dark-mode attribute.
#include <windows.h>

#include "platform/platform.h"

namespace tavirel::platform {

namespace {

// DWMWA_USE_IMMERSIVE_DARK_MODE from Windows 10 20H1 on, and the number the
// same attribute had from 1809 to 1909; older headers name neither.
constexpr DWORD DARK_MODE_ATTRIBUTE = 20;
constexpr DWORD DARK_MODE_ATTRIBUTE_BEFORE_20H1 = 19;

using SetWindowAttribute = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);

// Opened at run time, not linked: a system without the library (a stripped
// Windows, an unusual Wine prefix) must still start the program.
SetWindowAttribute set_window_attribute() {
  static const SetWindowAttribute function = [] {
    std::string error;
    void* library = open_library("dwmapi.dll", error);
    return reinterpret_cast<SetWindowAttribute>(library_symbol(library, "DwmSetWindowAttribute"));
  }();
  return function;
}

}  // namespace

bool set_title_bar_dark(std::uintptr_t native_window, bool dark) {
  const HWND window = reinterpret_cast<HWND>(native_window);
  // Not every desktop window manager checks the handle itself (Wine's answers
  // S_OK to any), and a request that changed nothing must not count as taken.
  // A child window (the toolkit's own window inside its wrapper) has no title bar.
  if (!window || !::IsWindow(window) || (::GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD) != 0) return false;
  const SetWindowAttribute set = set_window_attribute();
  if (!set) return false;
  const BOOL value = dark ? TRUE : FALSE;
  for (const DWORD attribute : {DARK_MODE_ATTRIBUTE, DARK_MODE_ATTRIBUTE_BEFORE_20H1}) {
    if (!SUCCEEDED(set(window, attribute, &value, sizeof value))) continue;
    // A window on the screen keeps the title bar it was drawn with until its
    // frame is drawn again (a theme switch from the settings page).
    if (::IsWindowVisible(window)) {
      ::SetWindowPos(window, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }
    return true;
  }
  return false;
}

}  // namespace tavirel::platform
