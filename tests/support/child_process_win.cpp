// Processes of the running test program as Windows shows them: a snapshot of the
// process list, and a process handle's exit code.
#include <windows.h>
// tlhelp32.h needs the types of windows.h first.
#include <tlhelp32.h>

#include <memory>

#include "platform/platform.h"
#include "support/child_process.h"

namespace tavirel::test {

namespace {

struct HandleCloser {
  void operator()(HANDLE handle) const {
    if (handle && handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

}  // namespace

std::vector<std::string> children_of_this_process() {
  std::vector<std::string> children;
  const UniqueHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (snapshot.get() == INVALID_HANDLE_VALUE) return children;
  const DWORD self = ::GetCurrentProcessId();
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more; more = ::Process32NextW(snapshot.get(), &entry)) {
    if (entry.th32ParentProcessID != self || !process_alive(static_cast<int>(entry.th32ProcessID))) continue;
    // The name without ".exe", as POSIX shows it.
    std::string name = platform::path_to_utf8(platform::fs::path(entry.szExeFile).stem());
    children.push_back(std::to_string(entry.th32ProcessID) + " R " + name);
  }
  return children;
}

bool process_alive(int pid) {
  // Waiting on a process, even for no time, needs the right to synchronise.
  const UniqueHandle process(
      ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, static_cast<DWORD>(pid)));
  if (!process) return false;
  return ::WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
}

void kill_process(int pid) {
  const UniqueHandle process(::OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid)));
  if (process) ::TerminateProcess(process.get(), 1);
}

}  // namespace tavirel::test
