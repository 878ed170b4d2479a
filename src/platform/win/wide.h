// UTF-8 <-> UTF-16 conversion for the Windows side of the seam: the one place
// where text crosses between the program's UTF-8 and the system's wide strings,
// and where a path takes the form the file API is handed.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tavirel::platform::win {

// Invalid sequences become U+FFFD; neither function fails.
std::wstring to_wide(std::string_view utf8);
std::string to_utf8(std::wstring_view wide);

// The absolute, extended-length ("\\?\") form of a path, so that file calls work
// on trees deeper than MAX_PATH whatever the system's long-path setting. Device
// paths and paths already in that form are returned unchanged; so is a path the
// system cannot make absolute.
std::wstring extended_path(const std::filesystem::path& path);

}  // namespace tavirel::platform::win
