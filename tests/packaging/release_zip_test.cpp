// The Windows release zip as scripts/package-windows.sh packs it. Windows' own
// "압축 풀기" reads a member name as UTF-8 only when the name's general purpose
// bit 11 says so, otherwise in the system's OEM code page; without the flag the
// Hangul document names come out garbled and the settings page finds none of them.
#include <gtest/gtest.h>
#include <zip.h>

#include <cstdint>
#include <map>
#include <string>

#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/test_programs.h"

namespace tavirel {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

constexpr std::uint16_t UTF8_NAME = 1u << 11;

std::uint32_t little_endian(const std::string& bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes.at(at + i));
  return value;
}

struct RawNames {
  std::map<std::string, std::uint16_t> central;  // name as stored -> its flags
  std::map<std::string, std::uint16_t> local;
};

// The names and general purpose flags as the bytes hold them, in the central
// directory and in each member's local header (readers differ in which they use).
RawNames raw_names(const std::string& zip) {
  RawNames names;
  for (std::size_t at = 0; at + 46 <= zip.size(); ++at) {
    const std::uint32_t signature = little_endian(zip, at, 4);
    if (signature == 0x02014b50) {
      const auto length = little_endian(zip, at + 28, 2);
      names.central[zip.substr(at + 46, length)] = static_cast<std::uint16_t>(little_endian(zip, at + 8, 2));
    } else if (signature == 0x04034b50) {
      const auto length = little_endian(zip, at + 26, 2);
      names.local[zip.substr(at + 30, length)] = static_cast<std::uint16_t>(little_endian(zip, at + 6, 2));
    }
  }
  return names;
}

bool is_ascii(const std::string& text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

TEST(WindowsReleaseZip, HangulNamesAreFlaggedAsUtf8) {
  test::TempDir temp;
  const fs::path folder = temp / "stage" / "tavirel";
  const std::string documents[] = {"이용약관.md", "개인정보처리방침.md", "환불정책.md"};
  for (const std::string& name : documents) write_file(folder / "docs" / fs::u8path(name), "# " + name);
  write_file(folder / "tavirel.exe", "MZ");
  write_file(folder / "_tcl_data" / "init.tcl", "# tcl");
  const fs::path archive = temp / "out" / "tavirel-windows-x64.zip";

  ASSERT_EQ(test::run_child({.argv = {"bash", TAVIREL_PACKAGE_WINDOWS, "--zip", folder.parent_path().string(), archive.string()},
                             .env = {{"TAVIREL_PACK_ZIP", PACK_ZIP}},
                             .output_file = temp / "package.log"}),
            0)
      << read_file(temp / "package.log");

  const RawNames names = raw_names(read_file(archive));
  ASSERT_EQ(names.central.size(), names.local.size());
  int hangul = 0;
  for (const auto& [name, flags] : names.central) {
    if (is_ascii(name)) continue;
    ++hangul;
    EXPECT_TRUE(flags & UTF8_NAME) << name << " in the central directory";
    ASSERT_TRUE(names.local.count(name)) << name;
    EXPECT_TRUE(names.local.at(name) & UTF8_NAME) << name << " in its local header";
  }
  EXPECT_EQ(hangul, 3);

  // Read back strictly, as the launcher reads zips: the flagged names are the documents' own.
  int error = 0;
  zip_t* zip = zip_open(archive.c_str(), ZIP_RDONLY, &error);
  ASSERT_NE(zip, nullptr);
  for (const std::string& name : documents)
    EXPECT_GE(zip_name_locate(zip, ("tavirel/docs/" + name).c_str(), ZIP_FL_ENC_STRICT), 0) << name;
  EXPECT_GE(zip_name_locate(zip, "tavirel/tavirel.exe", ZIP_FL_ENC_STRICT), 0);
  zip_discard(zip);
}

}  // namespace
}  // namespace tavirel
