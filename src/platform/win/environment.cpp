// Environment, known folders and folder trust on Windows (wide-character API).
#include <windows.h>
#include <aclapi.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <cstdlib>
#include <iterator>
#include <memory>
#include <utility>

#include "platform/platform.h"
#include "platform/win/wide.h"

namespace tavirel::platform {

namespace {

std::error_code error_of(DWORD code) { return {static_cast<int>(code), std::system_category()}; }

struct LocalFreeDeleter {
  void operator()(void* memory) const { ::LocalFree(memory); }
};

struct HandleCloser {
  void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

// The SID of the account this process runs as; empty on failure.
std::unique_ptr<BYTE[]> current_user_sid() {
  HANDLE raw = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw)) return nullptr;
  UniqueHandle token(raw);
  DWORD size = 0;
  ::GetTokenInformation(raw, TokenUser, nullptr, 0, &size);
  if (size == 0) return nullptr;
  auto buffer = std::make_unique<BYTE[]>(size);
  if (!::GetTokenInformation(raw, TokenUser, buffer.get(), size, &size)) return nullptr;
  auto* user = reinterpret_cast<TOKEN_USER*>(buffer.get());
  const DWORD sid_size = ::GetLengthSid(user->User.Sid);
  auto sid = std::make_unique<BYTE[]>(sid_size);
  if (!::CopySid(sid_size, sid.get(), user->User.Sid)) return nullptr;
  return sid;
}

bool is_well_known(PSID sid, WELL_KNOWN_SID_TYPE type) { return ::IsWellKnownSid(sid, type) != FALSE; }

// The system's own accounts, which may own and write a trusted folder besides the user.
bool is_system_account(PSID sid) {
  return is_well_known(sid, WinBuiltinAdministratorsSid) || is_well_known(sid, WinLocalSystemSid);
}

// Rights that change a folder or what is (or will be) in it, in specific and generic form.
constexpr DWORD WRITE_RIGHTS = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES |
                               FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

bool is_deny(BYTE ace_type) {
  return ace_type == ACCESS_DENIED_ACE_TYPE || ace_type == ACCESS_DENIED_OBJECT_ACE_TYPE ||
         ace_type == ACCESS_DENIED_CALLBACK_ACE_TYPE || ace_type == ACCESS_DENIED_CALLBACK_OBJECT_ACE_TYPE;
}

// Whether an access-control list lets nobody but `user`, `owner` and the system's
// accounts write. Inheritable entries count too: they would open up what is
// created inside. Deny entries are ignored, which can only make the answer stricter.
bool only_trusted_writers(const ACL& dacl, PSID user, PSID owner) {
  for (DWORD i = 0; i < dacl.AceCount; ++i) {
    void* raw_ace = nullptr;
    if (!::GetAce(const_cast<ACL*>(&dacl), i, &raw_ace)) return false;
    const auto* header = static_cast<const ACE_HEADER*>(raw_ace);
    if (is_deny(header->AceType)) continue;
    // Every kind of entry keeps its access mask right after the header.
    const auto* ace = static_cast<const ACCESS_ALLOWED_ACE*>(raw_ace);
    if (!(ace->Mask & WRITE_RIGHTS)) continue;
    // Object and compound entries name their grantee elsewhere; they have no
    // business on a folder, so a write grant in one is not trusted.
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE && header->AceType != ACCESS_ALLOWED_CALLBACK_ACE_TYPE)
      return false;
    auto grantee = const_cast<PSID>(static_cast<const void*>(&ace->SidStart));
    if (::EqualSid(grantee, user) || ::EqualSid(grantee, owner) || is_system_account(grantee)) continue;
    // CREATOR OWNER and OWNER RIGHTS grant to whoever owns an entry, and only a
    // trusted writer can create one here.
    if (is_well_known(grantee, WinCreatorOwnerSid) || is_well_known(grantee, WinCreatorOwnerRightsSid)) continue;
    return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> get_env(std::string_view name) {
  const std::wstring wide_name = win::to_wide(name);
  std::wstring value;
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD needed = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (needed == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();  // set and empty
    }
    if (needed < value.size()) {
      value.resize(needed);
      return win::to_utf8(value);
    }
    value.resize(needed);  // the size with its terminator; grows if another thread set a longer value
  }
}

// The C runtime keeps its own copy of the environment, which getenv (and so the
// toolkit, reading its library folders) sees; Win32 keeps the block children
// inherit. Both are written. The runtime first: it cannot hold an empty value and
// deletes the Win32 variable when given one, so Win32 has the last word.
std::error_code set_env(std::string_view name, std::string_view value) {
  const std::wstring wide_name = win::to_wide(name);
  const std::wstring wide_value = win::to_wide(value);
  if (wide_name.empty() || wide_name.find(L'=') != std::wstring::npos)
    return std::make_error_code(std::errc::invalid_argument);
  if (const errno_t error = ::_wputenv_s(wide_name.c_str(), wide_value.c_str()); error != 0)
    return {error, std::generic_category()};
  if (!::SetEnvironmentVariableW(wide_name.c_str(), wide_value.c_str())) return error_of(::GetLastError());
  return {};
}

std::error_code unset_env(std::string_view name) {
  const std::wstring wide_name = win::to_wide(name);
  if (wide_name.empty() || wide_name.find(L'=') != std::wstring::npos)
    return std::make_error_code(std::errc::invalid_argument);
  if (const errno_t error = ::_wputenv_s(wide_name.c_str(), L""); error != 0) return {error, std::generic_category()};
  if (!::SetEnvironmentVariableW(wide_name.c_str(), nullptr) && ::GetLastError() != ERROR_ENVVAR_NOT_FOUND)
    return error_of(::GetLastError());
  return {};
}

std::optional<fs::path> home_dir() {
  if (auto profile = get_env_nonempty("USERPROFILE")) return path_from_utf8(*profile);
  auto drive = get_env_nonempty("HOMEDRIVE");
  auto path = get_env_nonempty("HOMEPATH");
  if (drive && path) return path_from_utf8(*drive + *path);
  return std::nullopt;
}

std::optional<fs::path> local_app_data() {
  if (auto value = get_env_nonempty("LOCALAPPDATA")) return path_from_utf8(*value);
  // A process started with a stripped environment still has a profile: the
  // shell knows its folder.
  PWSTR folder = nullptr;
  const HRESULT result = ::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DONT_VERIFY, nullptr, &folder);
  std::optional<fs::path> found;
  if (SUCCEEDED(result) && folder && *folder) found = fs::path(folder);
  ::CoTaskMemFree(folder);
  return found;
}

fs::path program_data() {
  if (auto value = get_env_nonempty("PROGRAMDATA")) return path_from_utf8(*value);
  return fs::path(L"C:\\ProgramData");
}

bool is_trusted_private_folder(const fs::path& folder) {
  const std::wstring path = win::extended_path(folder);
  // GetFileAttributesW never follows a link, where a system may open what one
  // points at although asked not to (Wine does, for Unix symbolic links).
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
  // One handle, opened without following a link, answers both questions, so the
  // folder that is judged is the folder that was looked at.
  HANDLE raw = ::CreateFileW(path.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (raw == INVALID_HANDLE_VALUE) return false;
  const UniqueHandle handle(raw);
  FILE_ATTRIBUTE_TAG_INFO info{};
  if (!::GetFileInformationByHandleEx(raw, FileAttributeTagInfo, &info, sizeof info)) return false;
  if (!(info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) || (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return false;

  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR raw_descriptor = nullptr;
  if (::GetSecurityInfo(raw, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                        &dacl, nullptr, &raw_descriptor) != ERROR_SUCCESS)
    return false;
  const std::unique_ptr<void, LocalFreeDeleter> descriptor(raw_descriptor);
  const auto user = current_user_sid();
  if (!user || !owner || !dacl) return false;  // a missing DACL grants everyone everything
  if (!::EqualSid(owner, user.get()) && !is_system_account(owner)) return false;
  return only_trusted_writers(*dacl, user.get(), owner);
}

std::int64_t current_process_id() { return static_cast<std::int64_t>(::GetCurrentProcessId()); }

void kill_current_process() {
  ::TerminateProcess(::GetCurrentProcess(), 137);
  std::abort();
}

std::error_code restrict_writes_to_owner(const fs::path& folder) {
  // The machine-wide data folder lets every user add to what lies below it; a
  // protected DACL stops that inheritance for our folder and everything in it.
  const auto user = current_user_sid();
  if (!user) return error_of(::GetLastError());
  BYTE system_sid[SECURITY_MAX_SID_SIZE];
  BYTE admins_sid[SECURITY_MAX_SID_SIZE];
  BYTE users_sid[SECURITY_MAX_SID_SIZE];
  for (auto [type, sid] : {std::pair{WinLocalSystemSid, system_sid}, std::pair{WinBuiltinAdministratorsSid, admins_sid},
                           std::pair{WinBuiltinUsersSid, users_sid}}) {
    DWORD size = SECURITY_MAX_SID_SIZE;
    if (!::CreateWellKnownSid(type, nullptr, sid, &size)) return error_of(::GetLastError());
  }

  // Specific rights rather than generic ones, so the entries say exactly what
  // they grant wherever they are read.
  constexpr DWORD FULL = FILE_ALL_ACCESS;
  constexpr DWORD READ_AND_RUN = FILE_GENERIC_READ | FILE_GENERIC_EXECUTE;
  const std::pair<PSID, DWORD> entries[] = {
      {user.get(), FULL}, {system_sid, FULL}, {admins_sid, FULL}, {users_sid, READ_AND_RUN}};
  EXPLICIT_ACCESS_W grants[std::size(entries)] = {};
  for (std::size_t i = 0; i < std::size(entries); ++i) {
    grants[i].grfAccessPermissions = entries[i].second;
    grants[i].grfAccessMode = SET_ACCESS;
    grants[i].grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
    grants[i].Trustee.TrusteeForm = TRUSTEE_IS_SID;
    grants[i].Trustee.TrusteeType = TRUSTEE_IS_UNKNOWN;
    grants[i].Trustee.ptstrName = static_cast<LPWSTR>(entries[i].first);
  }
  PACL raw_acl = nullptr;
  if (const DWORD error = ::SetEntriesInAclW(std::size(grants), grants, nullptr, &raw_acl); error != ERROR_SUCCESS)
    return error_of(error);
  const std::unique_ptr<void, LocalFreeDeleter> acl(raw_acl);
  std::wstring name = win::extended_path(folder);
  const DWORD error = ::SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                                              DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                              nullptr, nullptr, raw_acl, nullptr);
  if (error != ERROR_SUCCESS) return error_of(error);
  return {};
}

}  // namespace tavirel::platform
