/*
 * Names the programs that have a file open, or any of the files gathered below a folder, by asking
 * the Restart Manager. The path is first expanded into a list of files, which is registered with a
 * session; the session then reports the processes using them. A failed step gives an empty list,
 * so an empty answer does not prove that nobody holds the path.
 */
#include "platform/file_holders.h"

#include <windows.h>
#include <restartmanager.h>

#include <algorithm>
#include <system_error>

#include "platform/win/wide.h"

namespace tavirel::platform {

namespace fs = std::filesystem;

namespace {

// The Restart Manager is asked about files, not folders: a folder stands for the
// files below it, up to this many.
constexpr std::size_t MAX_FILES = 4096;

// A path that is not a folder, or cannot be examined, is passed on as it is. An error while
// advancing the walk ends it and keeps the files found so far.
std::vector<std::wstring> files_of(const fs::path& path) {
  std::vector<std::wstring> files;
  std::error_code ec;
  if (!fs::is_directory(path, ec)) {
    files.push_back(win::extended_path(path));
    return files;
  }
  for (fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end && files.size() < MAX_FILES; it.increment(ec))
    if (it->is_regular_file(ec)) files.push_back(win::extended_path(it->path()));
  return files;
}

// Ends the session however the query ends.
class Session {
 public:
  Session() {
    WCHAR key[CCH_RM_SESSION_KEY + 1] = {};
    started_ = RmStartSession(&handle_, 0, key) == ERROR_SUCCESS;
  }
  ~Session() {
    if (started_) RmEndSession(handle_);
  }
  // A copy would end the same session a second time.
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  bool started() const { return started_; }
  DWORD handle() const { return handle_; }

 private:
  DWORD handle_ = 0;
  bool started_ = false;
};

}  // namespace

std::vector<std::string> programs_holding(const fs::path& path) {
  std::vector<std::string> names;
  try {
    const std::vector<std::wstring> files = files_of(path);
    if (files.empty()) return names;
    Session session;
    if (!session.started()) return names;
    // These point into the strings of `files`, which must stay unchanged until they are
    // registered.
    std::vector<LPCWSTR> pointers;
    for (const std::wstring& file : files) pointers.push_back(file.c_str());
    if (RmRegisterResources(session.handle(), static_cast<UINT>(pointers.size()), pointers.data(), 0, nullptr, 0,
                            nullptr) != ERROR_SUCCESS)
      return names;
    std::vector<RM_PROCESS_INFO> found(8);
    UINT needed = 0;
    UINT count = 0;
    DWORD reasons = 0;
    DWORD result = ERROR_MORE_DATA;
    // The list may grow between the two calls; ask again until it fits.
    for (int attempt = 0; attempt < 4 && result == ERROR_MORE_DATA; ++attempt) {
      // Goes in as the room available and comes back as the entries filled, so it is set again
      // before each call.
      count = static_cast<UINT>(found.size());
      result = RmGetList(session.handle(), &needed, &count, found.data(), &reasons);
      // With 8 slots and 11 programs, `needed` is 11 and the next try has 15, leaving room for
      // late arrivals.
      if (result == ERROR_MORE_DATA) found.resize(needed + 4);
    }
    if (result != ERROR_SUCCESS) return names;
    const DWORD self = GetCurrentProcessId();
    for (UINT i = 0; i < count; ++i) {
      if (found[i].Process.dwProcessId == self) continue;
      const std::string name = win::to_utf8(found[i].strAppName);
      // Several processes of one program give its name once.
      if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
  } catch (...) {
    // A query that fails names nobody.
  }
  return names;
}

}  // namespace tavirel::platform
