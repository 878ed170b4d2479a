// Child processes on Windows: CreateProcessW with a UTF-16 command line and
// environment block, the null device as the only inherited handle, and for whole
// process trees taskkill and a job object per child. Also processes we did not
// start: found in the system's process list by their program file, and held by a
// process handle once attached to.
#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cwchar>
#include <limits>
#include <map>
#include <memory>
#include <mutex>

#include "platform/internal.h"
#include "platform/platform.h"
#include "platform/win/wide.h"

namespace tavirel::platform {

namespace {

std::error_code error_of(DWORD code) { return {static_cast<int>(code), std::system_category()}; }
std::error_code last_error() { return error_of(::GetLastError()); }

struct HandleCloser {
  void operator()(HANDLE handle) const {
    if (handle && handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

struct AttributeListDeleter {
  void operator()(LPPROC_THREAD_ATTRIBUTE_LIST list) const {
    ::DeleteProcThreadAttributeList(list);
    ::operator delete(list);
  }
};
using UniqueAttributeList = std::unique_ptr<std::remove_pointer_t<LPPROC_THREAD_ATTRIBUTE_LIST>, AttributeListDeleter>;

std::wstring lower_ascii(std::wstring text) {
  for (auto& c : text)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return text;
}

// A UTF-16 environment block: entries sorted by name without regard to case, as
// the system keeps its own, each ending in NUL, and one NUL more at the end.
std::wstring environment_block(const std::vector<std::string>& entries) {
  std::vector<std::wstring> wide;
  for (const auto& entry : entries)
    if (!entry.empty()) wide.push_back(win::to_wide(entry));
  std::stable_sort(wide.begin(), wide.end(), [](const std::wstring& a, const std::wstring& b) {
    const auto name = [](const std::wstring& e) { return lower_ascii(e.substr(0, e.find(L'=', 1))); };
    return name(a) < name(b);
  });
  std::wstring block;
  for (const auto& entry : wide) {
    block += entry;
    block += L'\0';
  }
  if (block.empty()) block += L'\0';
  block += L'\0';
  return block;
}

// When a process was created, the moment that tells a parent link from an id
// reused since: a child never starts before its parent.
std::optional<std::uint64_t> creation_time(HANDLE process) {
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!::GetProcessTimes(process, &created, &exited, &kernel, &user)) return std::nullopt;
  return (static_cast<std::uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

// Ends every descendant of `root` found through the system's process list: each
// one whose parent id is the root's or a found one's and that started after that
// parent. Each is ended as it is found and its handle kept, so that its id stays
// taken and its own children are still found under it; the list is read again
// until it shows no one new (a bound keeps a pathological tree from holding us).
void terminate_descendants(HANDLE root, DWORD root_id) {
  const auto root_created = creation_time(root);
  if (!root_created) return;
  std::map<DWORD, std::uint64_t> members{{root_id, *root_created}};
  std::vector<UniqueHandle> held;
  constexpr int MAX_WALKS = 50;
  for (int walk = 0; walk < MAX_WALKS; ++walk) {
    const UniqueHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (snapshot.get() == INVALID_HANDLE_VALUE) return;
    bool found_new = false;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more; more = ::Process32NextW(snapshot.get(), &entry)) {
      const auto parent = members.find(entry.th32ParentProcessID);
      if (parent == members.end() || members.contains(entry.th32ProcessID)) continue;
      UniqueHandle process(
          ::OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
      if (!process) continue;
      const auto created = creation_time(process.get());
      if (!created || *created < parent->second) continue;  // the id went to a later process
      ::TerminateProcess(process.get(), 1);
      members.emplace(entry.th32ProcessID, *created);
      held.push_back(std::move(process));
      found_new = true;
    }
    if (!found_new) return;
  }
}

std::wstring system_folder() {
  wchar_t buffer[MAX_PATH];
  const UINT length = ::GetSystemDirectoryW(buffer, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return L"C:\\Windows\\System32";
  return std::wstring(buffer, length);
}

}  // namespace

struct Process::State {
  UniqueHandle handle;
  UniqueHandle job;  // holds the child and all it starts; null when it could not be made
  DWORD pid = 0;
  std::mutex guard;
  std::optional<ExitStatus> status;

  // Keeps the exit status once the child has ended. Call with `guard` held.
  void note_if_ended() {
    if (status || ::WaitForSingleObject(handle.get(), 0) != WAIT_OBJECT_0) return;
    DWORD code = 0;
    if (::GetExitCodeProcess(handle.get(), &code)) status = static_cast<ExitStatus>(code);
  }

  std::optional<ExitStatus> poll() {
    std::lock_guard lock(guard);
    note_if_ended();
    return status;
  }

  std::error_code end_by_force() {
    if (poll()) return {};
    if (::TerminateProcess(handle.get(), 1)) return {};
    const auto error = last_error();
    // It ended on its own meanwhile: the system refuses to terminate it again.
    if (poll()) return {};
    return error;
  }
};

Process::Process() = default;
Process::Process(Process&& other) noexcept = default;
Process& Process::operator=(Process&& other) noexcept = default;
// Closing our handle neither ends the child nor leaves anything behind.
Process::~Process() = default;

std::int64_t Process::pid() const {
  assert(state_ && "pid of an empty process handle");
  return state_->pid;
}

std::optional<ExitStatus> Process::poll() {
  assert(state_ && "poll of an empty process handle");
  return state_->poll();
}

std::optional<ExitStatus> Process::wait(std::chrono::milliseconds timeout) {
  assert(state_ && "wait on an empty process handle");
  // The handle is only read while waiting, so no lock is held.
  const auto milliseconds = std::clamp<std::int64_t>(timeout.count(), 0, INFINITE - 1);
  ::WaitForSingleObject(state_->handle.get(), static_cast<DWORD>(milliseconds));
  return state_->poll();
}

ExitStatus Process::wait() {
  assert(state_ && "wait on an empty process handle");
  ::WaitForSingleObject(state_->handle.get(), INFINITE);
  return state_->poll().value_or(0);
}

std::error_code Process::terminate() {
  assert(state_ && "terminate of an empty process handle");
  return state_->end_by_force();
}

std::error_code Process::kill() {
  assert(state_ && "kill of an empty process handle");
  return state_->end_by_force();
}

std::error_code Process::kill_tree() {
  assert(state_ && "kill_tree of an empty process handle");
  // Our open handle keeps the pid from being given to another process meanwhile.
  std::error_code error;
  Process taskkill = spawn_process(
      {.argv = {win::to_utf8(system_folder() + L"\\taskkill.exe"), "/PID", std::to_string(state_->pid), "/T", "/F"},
       .hidden = true},
      error);
  if (!error) taskkill.wait(std::chrono::seconds(30));
  // What taskkill cannot reach, because its parent has ended or it was started
  // in a way that hides the parent link, is still in the child's job.
  if (state_->job) ::TerminateJobObject(state_->job.get(), 1);
  // taskkill may be missing or refused; the child itself ends in any case.
  const auto forced = state_->end_by_force();
  // Without a job (a process we attached to, or a system that cannot nest jobs)
  // the descendants taskkill left, or that a taskkill without /T (Wine's) never
  // reached, are found by their parent links.
  if (!state_->job) terminate_descendants(state_->handle.get(), state_->pid);
  return error ? error : forced;
}

bool is_batch_file(const fs::path& path) {
  const std::wstring extension = lower_ascii(path.extension().native());
  return extension == L".bat" || extension == L".cmd";
}

ScriptKind script_kind() { return ScriptKind::batch; }

SpawnOptions script_spawn_options(const fs::path& script, const fs::path& working_dir) {
  return SpawnOptions{.argv = {path_to_utf8(script)},
                      .working_dir = working_dir,
                      .hidden = true,
                      .detached = false,
                      .null_std_handles = false};
}

std::vector<std::string> effective_command(const std::vector<std::string>& argv) {
  if (argv.empty() || !is_batch_file(path_from_utf8(argv.front()))) return argv;
  // cmd has no escape for a quote inside quotes, and a line break ends its command.
  for (const auto& argument : argv)
    if (argument.find_first_of("\"\r\n") != std::string::npos) return {};
  std::vector<std::string> command{get_env_nonempty("COMSPEC").value_or("cmd.exe"), "/d", "/s", "/c", "call"};
  command.insert(command.end(), argv.begin(), argv.end());
  return command;
}

std::vector<std::string> environment_entries() {
  std::vector<std::string> entries;
  wchar_t* block = ::GetEnvironmentStringsW();
  if (!block) return entries;
  for (const wchar_t* entry = block; *entry; entry += std::wcslen(entry) + 1) entries.push_back(win::to_utf8(entry));
  ::FreeEnvironmentStringsW(block);
  return entries;
}

bool detail::same_environment_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

Process spawn_process(const SpawnOptions& options, std::error_code& error) {
  error.clear();
  if (options.argv.empty() || options.argv.front().empty()) {
    error = std::make_error_code(std::errc::invalid_argument);
    return {};
  }
  const std::vector<std::string> argv = effective_command(options.argv);
  if (argv.empty()) {
    error = std::make_error_code(std::errc::invalid_argument);
    return {};
  }
  const bool hidden = options.hidden || is_batch_file(path_from_utf8(options.argv.front()));
  std::wstring command_line = win::to_wide(join_command_line(argv));
  const std::optional<std::wstring> environment =
      options.environment ? std::optional(environment_block(*options.environment)) : std::nullopt;
  const std::wstring working_dir = options.working_dir.empty() ? std::wstring() : options.working_dir.native();

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup.StartupInfo;
  DWORD flags = CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT;
  // A console is never made for a detached child, hidden or not.
  if (options.detached) flags |= DETACHED_PROCESS;
  else if (hidden) flags |= CREATE_NO_WINDOW;
  if (hidden) {
    startup.StartupInfo.dwFlags |= STARTF_USESHOWWINDOW;
    startup.StartupInfo.wShowWindow = SW_HIDE;
  }

  // The null device and the output files are the only handles the child
  // inherits: inheritance is allowed, and limited to them by the handle list.
  UniqueHandle null_device, output_handle, error_handle;
  UniqueAttributeList attributes;
  std::vector<HANDLE> inherited;
  if (options.null_std_handles) {
    SECURITY_ATTRIBUTES security{sizeof security, nullptr, TRUE};
    auto open_file = [&](const wchar_t* name, DWORD disposition) {
      return ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           &security, disposition, 0, nullptr);
    };
    null_device.reset(open_file(L"NUL", OPEN_EXISTING));
    if (!options.output_file.empty())
      output_handle.reset(open_file(win::extended_path(options.output_file).c_str(), CREATE_ALWAYS));
    if (!options.error_file.empty() && options.error_file != options.output_file)
      error_handle.reset(open_file(win::extended_path(options.error_file).c_str(), CREATE_ALWAYS));
    for (const UniqueHandle* handle : {&null_device, &output_handle, &error_handle}) {
      if (handle->get() == INVALID_HANDLE_VALUE) {
        error = last_error();
        return {};
      }
      if (handle->get()) inherited.push_back(handle->get());
    }
    const HANDLE output = output_handle ? output_handle.get() : null_device.get();
    const HANDLE errors = error_handle                          ? error_handle.get()
                          : options.error_file.empty()          ? null_device.get()
                                                                : output;
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    attributes.reset(static_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(::operator new(size)));
    if (!::InitializeProcThreadAttributeList(attributes.get(), 1, 0, &size)) {
      error = last_error();
      ::operator delete(attributes.release());
      return {};
    }
    if (!::UpdateProcThreadAttribute(attributes.get(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                                     inherited.size() * sizeof(HANDLE), nullptr, nullptr)) {
      error = last_error();
      return {};
    }
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags |= STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = null_device.get();
    startup.StartupInfo.hStdOutput = output;
    startup.StartupInfo.hStdError = errors;
    startup.lpAttributeList = attributes.get();
    flags |= EXTENDED_STARTUPINFO_PRESENT;
  }

  // A child of ours gets a job of its own, and everything it starts is born into
  // that job, so kill_tree reaches descendants whose parents have ended. Without
  // "kill on close": closing the job's last handle (our exit) ends nothing. The
  // child starts suspended and runs only once it is in the job, so nothing it
  // starts can be quicker. A detached child is not ours to end and gets none.
  UniqueHandle job;
  if (!options.detached) {
    job.reset(::CreateJobObjectW(nullptr, nullptr));
    if (job) flags |= CREATE_SUSPENDED;
  }

  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, inherited.empty() ? FALSE : TRUE, flags,
                        environment ? const_cast<wchar_t*>(environment->c_str()) : nullptr,
                        working_dir.empty() ? nullptr : working_dir.c_str(), &startup.StartupInfo, &info)) {
    error = last_error();
    return {};
  }
  UniqueHandle thread(info.hThread);
  // A system without nested jobs refuses a child of a process that is in a job
  // already; it then runs without one of its own (taskkill still ends its tree).
  if (job && !::AssignProcessToJobObject(job.get(), info.hProcess)) job.reset();
  if (flags & CREATE_SUSPENDED) ::ResumeThread(thread.get());
  Process process;
  process.state_ = std::make_unique<Process::State>();
  process.state_->handle.reset(info.hProcess);
  process.state_->job = std::move(job);
  process.state_->pid = info.dwProcessId;
  return process;
}

}  // namespace tavirel::platform

namespace tavirel::platform {

namespace {

// A path in the form two paths are compared in: without the "\\?\" prefix,
// backslashes only, no trailing separator, lower case (the system's own
// case mapping, as the file system ignores case).
std::wstring comparable_path(std::wstring path) {
  if (path.starts_with(L"\\\\?\\UNC\\")) path = L"\\\\" + path.substr(8);
  else if (path.starts_with(L"\\\\?\\")) path = path.substr(4);
  std::replace(path.begin(), path.end(), L'/', L'\\');
  while (path.size() > 1 && path.back() == L'\\') path.pop_back();
  if (!path.empty()) ::CharLowerBuffW(path.data(), static_cast<DWORD>(path.size()));
  return path;
}

// The folder's path with junctions and links resolved, as the system names the
// folder it opens; empty when it cannot be opened.
std::wstring final_path(const fs::path& folder) {
  const UniqueHandle handle(::CreateFileW(win::extended_path(folder).c_str(), 0,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (handle.get() == INVALID_HANDLE_VALUE) return {};
  std::wstring path(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    const DWORD length = ::GetFinalPathNameByHandleW(handle.get(), path.data(), static_cast<DWORD>(path.size()),
                                                     FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return {};
    if (length < path.size()) return path.substr(0, length);
    path.assign(length + 1, L'\0');
  }
  return {};
}

std::optional<std::wstring> image_path(HANDLE process) {
  std::wstring path(32768, L'\0');
  DWORD length = static_cast<DWORD>(path.size());
  if (!::QueryFullProcessImageNameW(process, 0, path.data(), &length)) return std::nullopt;
  path.resize(length);
  return path;
}

}  // namespace

std::vector<RunningProgram> programs_running_from(const fs::path& folder) {
  std::vector<RunningProgram> found;
  try {
    // The folder as given (made absolute) and as the system resolves it: a
    // program started through a junction may be named either way.
    std::vector<std::wstring> folders;
    std::error_code error;
    const fs::path absolute = fs::absolute(folder, error);
    if (error || absolute.empty()) return found;
    folders.push_back(comparable_path(absolute.lexically_normal().native()));
    if (std::wstring resolved = final_path(absolute); !resolved.empty()) {
      resolved = comparable_path(resolved);
      if (resolved != folders.front()) folders.push_back(resolved);
    }
    const UniqueHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (snapshot.get() == INVALID_HANDLE_VALUE) return found;
    const DWORD self = ::GetCurrentProcessId();
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more; more = ::Process32NextW(snapshot.get(), &entry)) {
      if (entry.th32ProcessID == self || entry.th32ProcessID == 0) continue;
      // Another user's processes and protected ones refuse this; they are not ours.
      const UniqueHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
      if (!process) continue;
      const std::optional<std::wstring> program = image_path(process.get());
      if (!program) continue;
      const std::wstring compared = comparable_path(*program);
      const bool inside = std::any_of(folders.begin(), folders.end(), [&](const std::wstring& base) {
        return compared.size() > base.size() + 1 && compared.starts_with(base) && compared[base.size()] == L'\\';
      });
      if (!inside) continue;
      // FILETIME counts 100 ns from 1601; the Unix epoch is 11644473600 s later.
      FILETIME created{}, exited{}, kernel{}, user{};
      double started = 0;
      if (::GetProcessTimes(process.get(), &created, &exited, &kernel, &user)) {
        const ULONGLONG ticks = (static_cast<ULONGLONG>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
        started = static_cast<double>(ticks) / 1e7 - 11644473600.0;
      }
      found.push_back({static_cast<std::int64_t>(entry.th32ProcessID), fs::path(*program), started});
    }
  } catch (const std::exception&) {
    // Out of memory while listing: what was found so far is all there is.
  }
  return found;
}

Process attach_process(std::int64_t pid, std::error_code& error) {
  error.clear();
  if (pid <= 0 || pid > static_cast<std::int64_t>(std::numeric_limits<DWORD>::max())) {
    error = std::make_error_code(std::errc::invalid_argument);
    return {};
  }
  const auto id = static_cast<DWORD>(pid);
  UniqueHandle handle(::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE, id));
  if (!handle) {
    const DWORD code = ::GetLastError();
    // The system's word for an id no process has.
    error = code == ERROR_INVALID_PARAMETER ? std::make_error_code(std::errc::no_such_process) : error_of(code);
    return {};
  }
  // A process that has ended stays openable while anyone holds a handle on it.
  if (::WaitForSingleObject(handle.get(), 0) == WAIT_OBJECT_0) {
    error = std::make_error_code(std::errc::no_such_process);
    return {};
  }
  Process process;
  process.state_ = std::make_unique<Process::State>();
  process.state_->handle = std::move(handle);
  process.state_->pid = id;
  return process;
}

}  // namespace tavirel::platform
