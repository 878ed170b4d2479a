#include "launcher/installer/extract.h"

#include <zip.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "launcher/installer/halt_points.h"
#include "launcher/installer/internal.h"

namespace tavirel::launcher::installer {

namespace {

constexpr const char* DAMAGED = "압축 파일이 손상되었습니다.";

struct ZipCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ZipCloser>;

struct ZipFileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// The archive could not be read as a zip archive (or a member failed its check).
struct Damaged {};

// Members that cannot all be written, found before anything is written.
struct Refused {
  std::string message;
};

// Writing a member to disk failed: which member, and the system's reason.
struct WriteFailure {
  std::string member;
  std::error_code error;
};

// The Korean sentence for a failed write: which member, and why in words the
// user can act on. Only a full disk is called one.
std::string write_failure_message(const WriteFailure& failure) {
  const std::error_code& error = failure.error;
  std::string text = "압축을 푸는 중 파일을 쓰지 못했습니다. '" + failure.member + "' 항목: ";
  if (auto reason = write_failure_reason(error)) return text + *reason;
  // A clash the check before writing cannot see, such as "A" beside "a/b" on a
  // system that does not tell capitals from small letters.
  if (error == std::errc::not_a_directory || error == std::errc::file_exists || error == std::errc::is_a_directory)
    return text + "같은 이름의 파일이나 폴더가 이미 있습니다.";
  return text + "쓰기 오류 (" + describe(error) + ")";
}

// The error a failed stream operation left in errno, or a generic I/O error when
// it left none.
std::error_code stream_error(int saved_errno) {
  return {saved_errno != 0 ? saved_errno : EIO, std::generic_category()};
}

Archive open_archive(const fs::path& path) {
  int error = 0;
  Archive archive(zip_open(platform::path_to_utf8(path).c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error));
  if (!archive) throw Damaged{};
  return archive;
}

struct Member {
  zip_uint64_t index = 0;
  std::string name;    // as stored (UTF-8, or CP437 decoded)
  fs::path relative;   // lexically normal, inside the staging folder; empty for the root
  bool folder = false;
  bool link = false;  // stored as a symbolic link (written as a file of its text)
  bool executable = false;
  zip_uint64_t size = 0;
};

constexpr zip_uint8_t OPSYS_DOS = 0;
constexpr zip_uint8_t OPSYS_UNIX = 3;
constexpr zip_uint32_t DOS_DIRECTORY = 0x10;
constexpr zip_uint32_t UNIX_FILE_TYPE = 0170000;
constexpr zip_uint32_t UNIX_DIRECTORY = 0040000;
constexpr zip_uint32_t UNIX_LINK = 0120000;
// The longest name of one folder or file the file systems we write to take (in
// the path's own units: bytes on POSIX, UTF-16 units on Windows).
constexpr std::size_t MAX_NAME_UNITS = 255;

// A member name with every backslash read as a folder separator: Compress-Archive
// of Windows PowerShell 5.1 and older zip tools store "bin\tool.exe" for
// bin/tool.exe. No Windows file name holds a backslash, so nothing is lost; the
// checks that follow see "..\x", "\x" and "C:\x" as the "/" forms they are.
std::string with_forward_slashes(std::string name) {
  std::replace(name.begin(), name.end(), '\\', '/');
  return name;
}

// The member's path inside the staging folder, or nothing when it would leave it.
// Takes the name with forward slashes; a name that is absolute or carries a drive
// prefix is refused, whatever system we run on.
std::optional<fs::path> contained_path(const std::string& name) {
  if (name.starts_with('/')) return std::nullopt;
  if (name.size() >= 2 && name[1] == ':') return std::nullopt;
  fs::path normal = fs::path(platform::path_from_utf8(name)).lexically_normal();
  if (normal.is_absolute() || normal.has_root_name() || normal.has_root_directory()) return std::nullopt;
  if (!normal.empty() && *normal.begin() == "..") return std::nullopt;
  if (normal == ".") return fs::path();
  // "a/" normalises to "a/" with an empty last element; drop it.
  fs::path cleaned;
  for (const fs::path& part : normal)
    if (!part.empty() && part != ".") cleaned /= part;
  return cleaned;
}

std::string quoted_pair(const Member& first, const Member& second) {
  return "('" + first.name + "', '" + second.name + "')";
}

// Refuses, before anything is written, members that cannot all be written side by
// side: two on one path, a file (or a link, written as a file) that another member
// needs as a folder, and a name longer than file systems take. Two members of one
// stored name never get here: the zip library's consistency check refuses the
// archive as damaged. So no member ever replaces another; the archive is refused.
void check_layout(const std::vector<Member>& members) {
  const auto refuse = [](const std::string& why) { throw Refused{"압축 파일을 풀 수 없습니다: " + why}; };
  std::map<fs::path, const Member*> files;
  std::map<fs::path, const Member*> folders;  // every folder a member needs, and the first that needs it
  for (const Member& member : members) {
    for (const fs::path& part : member.relative)
      if (part.native().size() > MAX_NAME_UNITS) refuse("항목 이름이 너무 깁니다 ('" + member.name + "').");
    if (member.folder) {
      if (!member.relative.empty()) folders.try_emplace(member.relative, &member);
    } else if (auto [it, added] = files.try_emplace(member.relative, &member); !added) {
      refuse("같은 경로에 풀리는 항목이 둘 들어 있습니다 " + quoted_pair(*it->second, member) + ".");
    }
    for (fs::path folder = member.relative.parent_path(); !folder.empty(); folder = folder.parent_path())
      folders.try_emplace(folder, &member);
  }
  for (const auto& [path, file] : files) {
    const auto folder = folders.find(path);
    if (folder == folders.end()) continue;
    if (file->link)
      refuse("링크 항목 '" + file->name + "' 아래에 다른 항목이 들어 있습니다 ('" + folder->second->name + "').");
    refuse("같은 이름의 파일과 폴더가 함께 들어 있습니다 " + quoted_pair(*file, *folder->second) + ".");
  }
}

// Reads and checks every member before anything is written.
std::vector<Member> list_members(zip_t* archive) {
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  if (count < 0) throw Damaged{};
  std::vector<Member> members;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    const auto index = static_cast<zip_uint64_t>(i);
    if (zip_stat_index(archive, index, ZIP_FL_ENC_STRICT, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME)) throw Damaged{};
    Member member;
    member.index = index;
    member.name = stat.name;
    const std::string name = with_forward_slashes(member.name);
    const auto path = contained_path(name);
    if (!path) throw InstallerError("압축 파일에 잘못된 경로가 있습니다: " + member.name);
    member.relative = *path;
    member.size = (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0;
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes) == 0) {
      if (opsys == OPSYS_UNIX) {
        const zip_uint32_t mode = attributes >> 16;
        member.folder = (mode & UNIX_FILE_TYPE) == UNIX_DIRECTORY;
        member.link = (mode & UNIX_FILE_TYPE) == UNIX_LINK;
        member.executable = (mode & 0111) != 0;
      } else if (opsys == OPSYS_DOS) {
        member.folder = (attributes & DOS_DIRECTORY) != 0;
      }
    }
    member.folder = member.folder || name.ends_with('/') || member.relative.empty();
    members.push_back(std::move(member));
  }
  check_layout(members);
  return members;
}

void create_folders(const fs::path& folder, const Member& member) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) throw WriteFailure{member.name, ec};
}

// Writes one member as a regular file. A member stored as a symbolic link is
// written as a file holding the link's text, never as a link; of the stored mode
// only the execute bits are kept.
void write_member(zip_t* archive, const Member& member, const fs::path& staging, std::vector<char>& buffer) {
  const fs::path destination = staging / member.relative;
  create_folders(destination.parent_path(), member);
  std::unique_ptr<zip_file_t, ZipFileCloser> in(zip_fopen_index(archive, member.index, 0));
  if (!in) throw Damaged{};
  // The streams keep no error of their own; the system's is in errno right after
  // the call that failed (errno is per thread, so the second writer cannot spoil it).
  errno = 0;
  std::ofstream out(destination, std::ios::binary | std::ios::trunc);
  if (!out) throw WriteFailure{member.name, stream_error(errno)};
  for (;;) {
    const zip_int64_t got = zip_fread(in.get(), buffer.data(), buffer.size());
    if (got < 0) throw Damaged{};  // a failed CRC or a truncated member
    if (got == 0) break;
    errno = 0;
    out.write(buffer.data(), static_cast<std::streamsize>(got));
    if (!out) throw WriteFailure{member.name, stream_error(errno)};
  }
  errno = 0;
  out.close();
  if (!out) throw WriteFailure{member.name, stream_error(errno)};
  if (member.executable) {
    std::error_code ec;
    fs::permissions(destination, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add, ec);
  }
  halt_point("member_extracted");
}

// Large archives are written by two readers at once: zlib and the page cache keep
// one core busy, and members are independent. Each reader has its own handle.
void write_members(const fs::path& archive_path, zip_t* archive, const std::vector<Member>& members,
                   const fs::path& staging) {
  std::vector<const Member*> files;
  zip_uint64_t total = 0;
  for (const Member& member : members) {
    if (member.folder) {
      if (!member.relative.empty()) create_folders(staging / member.relative, member);
      continue;
    }
    files.push_back(&member);
    total += member.size;
  }
  constexpr zip_uint64_t PARALLEL_FROM = 8u << 20;
  const unsigned workers = total >= PARALLEL_FROM && files.size() > 1
                               ? std::clamp(std::thread::hardware_concurrency(), 1u, 2u)
                               : 1u;
  std::atomic<std::size_t> next{0};
  std::mutex failure_guard;
  std::exception_ptr failure;
  auto work = [&](zip_t* handle) {
    std::vector<char> buffer(1 << 18);
    try {
      for (std::size_t i = next++; i < files.size(); i = next++) {
        {
          std::lock_guard lock(failure_guard);
          if (failure) return;
        }
        write_member(handle, *files[i], staging, buffer);
      }
    } catch (...) {
      std::lock_guard lock(failure_guard);
      if (!failure) failure = std::current_exception();
    }
  };
  std::vector<std::thread> helpers;
  std::vector<Archive> handles;
  for (unsigned w = 1; w < workers; ++w) {
    try {
      handles.push_back(open_archive(archive_path));
    } catch (const Damaged&) {
      break;
    }
    helpers.emplace_back(work, handles.back().get());
  }
  work(archive);
  for (std::thread& helper : helpers) helper.join();
  if (failure) std::rethrow_exception(failure);
}

void remove_or_fail(const fs::path& path, const char* what) {
  if (auto ec = platform::remove_tree(path))
    throw InstallerError(in_use_message({path}).value_or(std::string(what) +
                                                         " 다른 프로그램이 파일을 사용 중인지 확인해 주세요. (" +
                                                         describe(ec) + ")"));
}

}  // namespace

void _extract(const fs::path& archive_path, const fs::path& target, const std::function<void()>& before_replacing) {
  fs::path staging = target;
  staging += ".unzip";
  remove_or_fail(staging, "이전에 풀다 만 폴더를 지우지 못했습니다.");
  {
    std::error_code ec;
    fs::create_directories(staging, ec);
    if (ec) throw InstallerError("압축을 풀 폴더를 만들지 못했습니다: " + describe(ec));
  }

  try {
    Archive archive = open_archive(archive_path);
    const std::vector<Member> members = list_members(archive.get());
    write_members(archive_path, archive.get(), members, staging);
  } catch (const Damaged&) {
    remove_quietly(staging);
    throw InstallerError(DAMAGED);
  } catch (const Refused& refused) {
    remove_quietly(staging);
    throw InstallerError(refused.message);
  } catch (const WriteFailure& failure) {
    remove_quietly(staging);
    throw InstallerError(write_failure_message(failure));
  }

  std::vector<fs::path> top;
  std::error_code ec;
  for (auto it = fs::directory_iterator(staging, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    top.push_back(it->path());
  const bool wrapped = top.size() == 1 && !platform::is_reparse_point(top[0]) && fs::is_directory(top[0]);
  const fs::path content = wrapped ? top[0] : staging;
  if (before_replacing) {
    try {
      before_replacing();
    } catch (...) {
      remove_quietly(staging);
      throw;
    }
  }

  // The folder being replaced (the recorded version's, on a reinstall) is moved
  // aside rather than deleted until the new one is in place: a rename that fails
  // puts it back, and a crash between the two renames leaves it whole for the
  // next install's sweep to put back (sweep_leftovers).
  fs::path aside = target;
  aside += REPLACED_SUFFIX;
  remove_or_fail(aside, "이전 설치 폴더를 지우지 못했습니다.");
  const bool replacing = fs::exists(fs::symlink_status(target, ec));
  if (replacing) {
    fs::rename(target, aside, ec);
    if (ec)
      throw InstallerError(in_use_message({target}).value_or(
          "이전 설치 폴더를 옮기지 못했습니다. 다른 프로그램이 파일을 사용 중인지 확인해 주세요. (" + describe(ec) + ")"));
  }
  halt_point("target_vacated");
  const auto put_back = [&] {
    std::error_code ignored;
    if (replacing) fs::rename(aside, target, ignored);
  };
  fs::create_directories(target.parent_path(), ec);
  if (ec) {
    put_back();
    throw InstallerError("설치 폴더를 만들지 못했습니다: " + describe(ec));
  }
  fs::rename(content, target, ec);
  if (ec) {
    put_back();
    throw InstallerError(in_use_message({content, target})
                             .value_or("설치 폴더로 옮기지 못했습니다. 다른 프로그램이 파일을 사용 중인지 확인해 주세요. (" +
                                       describe(ec) + ")"));
  }
  halt_point("staging_renamed");
  if (replacing) remove_quietly(aside);
  if (wrapped) remove_quietly(staging);
}

void extract_and_remove(const fs::path& archive, const fs::path& target, const std::function<void()>& before_replacing) {
  try {
    _extract(archive, target, before_replacing);
  } catch (...) {
    remove_quietly(archive);
    throw;
  }
  remove_quietly(archive);
}

}  // namespace tavirel::launcher::installer
