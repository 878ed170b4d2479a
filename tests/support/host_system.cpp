#include "support/host_system.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace tavirel::test {

bool under_wine() {
#ifdef _WIN32
  // Wine's ntdll exports its version; Windows' never does.
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return false;
#endif
}

}  // namespace tavirel::test
