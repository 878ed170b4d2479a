// pack_zip ARCHIVE FOLDER: packs a folder's content into a zip archive the way
// the launcher's releases are made: UTF-8 names flagged as such, Unix modes (so
// programs stay programs), each file's own modification time, members in name
// order. The same folder packs to the same bytes, so a release rebuilt from
// unchanged files keeps its SHA-256. Written under a temporary name and renamed.
// Exit status 0, or 1 with a message on standard error.
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::time_t unix_time(fs::file_time_type stamp) {
  const auto system = std::chrono::file_clock::to_sys(stamp);
  return std::chrono::system_clock::to_time_t(system);
}

bool pack(const fs::path& archive, const fs::path& folder) {
  std::vector<fs::path> entries;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) entries.push_back(entry.path());
  std::sort(entries.begin(), entries.end());

  fs::path temporary = archive;
  temporary += ".tmp";
  int error = 0;
  zip_t* zip = zip_open(temporary.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!zip) {
    std::cerr << "pack_zip: cannot create " << temporary << "\n";
    return false;
  }
  for (const fs::path& path : entries) {
    const fs::file_status status = fs::symlink_status(path);
    std::string name = fs::relative(path, folder).generic_string();
    zip_int64_t index = -1;
    std::uint32_t type = 0100000;
    if (fs::is_directory(status)) {
      index = zip_dir_add(zip, name.c_str(), ZIP_FL_ENC_UTF_8);
      type = 0040000;
    } else if (fs::is_regular_file(status)) {
      zip_source_t* source = zip_source_file(zip, path.c_str(), 0, -1);
      if (source) index = zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8);
      if (index < 0 && source) zip_source_free(source);
    } else {
      std::cerr << "pack_zip: " << path << " is neither a file nor a folder\n";
    }
    if (index < 0) {
      std::cerr << "pack_zip: cannot add " << name << ": " << zip_strerror(zip) << "\n";
      zip_discard(zip);
      return false;
    }
    const auto permissions = static_cast<std::uint32_t>(status.permissions()) & 0777;
    zip_file_set_external_attributes(zip, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                     (type | permissions) << 16);
    zip_file_set_mtime(zip, static_cast<zip_uint64_t>(index), unix_time(fs::last_write_time(path)), 0);
  }
  if (zip_close(zip) != 0) {
    std::cerr << "pack_zip: cannot write " << temporary << ": " << zip_strerror(zip) << "\n";
    zip_discard(zip);
    return false;
  }
  std::error_code renamed;
  fs::rename(temporary, archive, renamed);
  if (renamed) std::cerr << "pack_zip: cannot rename to " << archive << ": " << renamed.message() << "\n";
  return !renamed;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: pack_zip ARCHIVE FOLDER\n";
    return 1;
  }
  try {
    return pack(argv[1], argv[2]) ? 0 : 1;
  } catch (const fs::filesystem_error& error) {
    std::cerr << "pack_zip: " << error.what() << "\n";
    return 1;
  }
}
