// The running program on Windows: its executable, local time and call traces.
#include <windows.h>
#include <dbghelp.h>

#include <cstdio>
#include <mutex>

#include "platform/platform.h"
#include "platform/win/wide.h"

namespace tavirel::platform {

fs::path self_executable() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) {
      buffer.resize(length);
      return fs::path(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::tm local_time(std::time_t when) {
  std::tm result{};
  ::localtime_s(&result, &when);
  return result;
}

std::vector<std::string> call_trace(int skip_frames) {
  void* frames[62];
  const USHORT count = ::CaptureStackBackTrace(static_cast<DWORD>(1 + skip_frames), 62, frames, nullptr);
  // DbgHelp is single-threaded; symbol names are looked up under one lock.
  static std::mutex dbghelp_guard;
  std::lock_guard lock(dbghelp_guard);
  const HANDLE process = ::GetCurrentProcess();
  // Symbols of a module are read the first time an address in it is looked up.
  static const bool symbols_ready = [process] {
    ::SymSetOptions(::SymGetOptions() | SYMOPT_UNDNAME | SYMOPT_DEFERRED_LOADS);
    return ::SymInitialize(process, nullptr, TRUE) != FALSE;
  }();
  std::vector<std::string> lines;
  for (USHORT i = 0; i < count; ++i) {
    const auto address = reinterpret_cast<DWORD64>(frames[i]);
    char line[512];
    alignas(SYMBOL_INFO) char storage[sizeof(SYMBOL_INFO) + 256] = {};
    auto* symbol = reinterpret_cast<SYMBOL_INFO*>(storage);
    symbol->SizeOfStruct = sizeof(SYMBOL_INFO);
    symbol->MaxNameLen = 255;
    DWORD64 offset = 0;
    if (symbols_ready && ::SymFromAddr(process, address, &offset, symbol))
      std::snprintf(line, sizeof line, "%s+0x%llx [0x%llx]", symbol->Name, static_cast<unsigned long long>(offset),
                    static_cast<unsigned long long>(address));
    else
      std::snprintf(line, sizeof line, "0x%llx", static_cast<unsigned long long>(address));
    lines.emplace_back(line);
  }
  return lines;
}

}  // namespace tavirel::platform
