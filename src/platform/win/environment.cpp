// Environment, known folders and folder trust on Windows (wide-character API).
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <memory>

#include "platform/platform.h"
#include "platform/win/wide.h"

namespace tavirel::platform {

namespace {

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

// Accounts that may own or write a trusted cache folder besides the user.
bool is_system_account(PSID sid) {
  return is_well_known(sid, WinBuiltinAdministratorsSid) || is_well_known(sid, WinLocalSystemSid) ||
         is_well_known(sid, WinCreatorOwnerSid) || is_well_known(sid, WinBuiltinBackupOperatorsSid) ||
         is_well_known(sid, WinNtServiceSid) || is_well_known(sid, WinLocalServiceSid);
}

constexpr DWORD WRITE_RIGHTS = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES |
                               FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE |
                               GENERIC_ALL;

}  // namespace

std::optional<std::string> get_env(std::string_view name) {
  const std::wstring wide_name = win::to_wide(name);
  const DWORD size = ::GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (size == 0) {
    if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::wstring value(size, L'\0');
  const DWORD written = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(), size);
  value.resize(written);
  return win::to_utf8(value);
}

std::error_code set_env(std::string_view name, std::string_view value) {
  // Both the Win32 block (inherited by children) and the C runtime's copy are set,
  // because the toolkit reads its library folders through getenv.
  const std::wstring wide_name = win::to_wide(name);
  const std::wstring wide_value = win::to_wide(value);
  if (!::SetEnvironmentVariableW(wide_name.c_str(), wide_value.c_str()))
    return {static_cast<int>(::GetLastError()), std::system_category()};
  if (::_wputenv_s(wide_name.c_str(), wide_value.c_str()) != 0) return std::make_error_code(std::errc::invalid_argument);
  return {};
}

std::error_code unset_env(std::string_view name) {
  const std::wstring wide_name = win::to_wide(name);
  if (!::SetEnvironmentVariableW(wide_name.c_str(), nullptr) && ::GetLastError() != ERROR_ENVVAR_NOT_FOUND)
    return {static_cast<int>(::GetLastError()), std::system_category()};
  ::_wputenv_s(wide_name.c_str(), L"");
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
  return std::nullopt;
}

fs::path program_data() {
  if (auto value = get_env_nonempty("PROGRAMDATA")) return path_from_utf8(*value);
  return fs::path(L"C:\\ProgramData");
}

bool is_trusted_private_folder(const fs::path& folder) {
  const DWORD attributes = ::GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;

  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR raw_descriptor = nullptr;
  if (::GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT,
                              OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr, &dacl,
                              nullptr, &raw_descriptor) != ERROR_SUCCESS)
    return false;
  std::unique_ptr<void, LocalFreeDeleter> descriptor(raw_descriptor);
  const auto user = current_user_sid();
  if (!user || !owner) return false;
  if (!::EqualSid(owner, user.get()) && !is_system_account(owner)) return false;
  if (!dacl) return false;  // a missing DACL grants everyone everything

  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* raw_ace = nullptr;
    if (!::GetAce(dacl, i, &raw_ace)) return false;
    auto* header = static_cast<ACE_HEADER*>(raw_ace);
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    if (header->AceFlags & INHERIT_ONLY_ACE) continue;
    auto* ace = static_cast<ACCESS_ALLOWED_ACE*>(raw_ace);
    if (!(ace->Mask & WRITE_RIGHTS)) continue;
    PSID grantee = &ace->SidStart;
    if (::EqualSid(grantee, user.get()) || ::EqualSid(grantee, owner) || is_system_account(grantee)) continue;
    return false;
  }
  return true;
}

std::int64_t current_process_id() { return static_cast<std::int64_t>(::GetCurrentProcessId()); }

}  // namespace tavirel::platform

namespace tavirel::platform {

std::error_code restrict_writes_to_owner(const fs::path& folder) {
  // The machine-wide data folder lets every user add files to what lies below it;
  // a protected DACL stops that inheritance for our cache.
  const auto user = current_user_sid();
  if (!user) return {static_cast<int>(::GetLastError()), std::system_category()};
  BYTE system_sid[SECURITY_MAX_SID_SIZE];
  BYTE admins_sid[SECURITY_MAX_SID_SIZE];
  BYTE users_sid[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof system_sid;
  ::CreateWellKnownSid(WinLocalSystemSid, nullptr, system_sid, &size);
  size = sizeof admins_sid;
  ::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, admins_sid, &size);
  size = sizeof users_sid;
  ::CreateWellKnownSid(WinBuiltinUsersSid, nullptr, users_sid, &size);

  EXPLICIT_ACCESS_W grants[4] = {};
  PSID grantees[4] = {user.get(), system_sid, admins_sid, users_sid};
  for (int i = 0; i < 4; ++i) {
    grants[i].grfAccessPermissions = i < 3 ? GENERIC_ALL : (GENERIC_READ | GENERIC_EXECUTE);
    grants[i].grfAccessMode = SET_ACCESS;
    grants[i].grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
    grants[i].Trustee.TrusteeForm = TRUSTEE_IS_SID;
    grants[i].Trustee.ptstrName = static_cast<LPWSTR>(grantees[i]);
  }
  PACL raw_acl = nullptr;
  if (DWORD error = ::SetEntriesInAclW(4, grants, nullptr, &raw_acl); error != ERROR_SUCCESS)
    return {static_cast<int>(error), std::system_category()};
  std::unique_ptr<void, LocalFreeDeleter> acl(raw_acl);
  std::wstring name = folder.native();
  const DWORD error = ::SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                                              DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                              nullptr, nullptr, raw_acl, nullptr);
  if (error != ERROR_SUCCESS) return {static_cast<int>(error), std::system_category()};
  return {};
}

}  // namespace tavirel::platform
