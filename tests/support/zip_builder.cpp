#include "support/zip_builder.h"

#include <zip.h>

#include <fstream>
#include <memory>
#include <stdexcept>

#include "platform/platform.h"

namespace tavirel::test {

void write_zip(const std::filesystem::path& archive, const std::vector<ZipMember>& members) {
  int error = 0;
  zip_t* zip = zip_open(platform::path_to_utf8(archive).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!zip) throw std::runtime_error("cannot create zip");
  for (const ZipMember& member : members) {
    const zip_flags_t name_flags = member.utf8_flag ? ZIP_FL_ENC_UTF_8 : ZIP_FL_ENC_RAW;
    zip_int64_t index = -1;
    // zip_dir_add would append "/" to a Windows folder name such as "bin\\".
    if (member.folder && !member.windows_made) {
      index = zip_dir_add(zip, member.name.c_str(), name_flags);
    } else {
      zip_source_t* source = zip_source_buffer(zip, member.data.data(), member.data.size(), 0);
      index = zip_file_add(zip, member.name.c_str(), source, name_flags | ZIP_FL_OVERWRITE);
      if (index >= 0 && member.store) zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    if (index < 0) throw std::runtime_error(std::string("cannot add ") + member.name + ": " + zip_strerror(zip));
    if (member.windows_made) {
      constexpr std::uint32_t DOS_DIRECTORY = 0x10, DOS_ARCHIVE = 0x20;
      zip_file_set_external_attributes(zip, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_DOS,
                                       member.folder ? DOS_DIRECTORY : DOS_ARCHIVE);
      continue;
    }
    const std::uint32_t type = member.folder ? 0040000 : member.symlink ? 0120000 : 0100000;
    zip_file_set_external_attributes(zip, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                     (type | (member.folder ? 0755 : member.unix_mode)) << 16);
  }
  if (zip_close(zip) != 0) throw std::runtime_error(std::string("cannot write zip: ") + zip_strerror(zip));
}

std::string sha256_of_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  tavirel::platform::Sha256 digest;
  char buffer[65536];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) digest.update(buffer, static_cast<std::size_t>(in.gcount()));
  return digest.hex();
}

}  // namespace tavirel::test
