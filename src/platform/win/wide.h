// UTF-8 <-> UTF-16 conversion for the Windows side of the seam: the one place
// where text crosses between the program's UTF-8 and the system's wide strings.
#pragma once

#include <string>
#include <string_view>

namespace tavirel::platform::win {

std::wstring to_wide(std::string_view utf8);
std::string to_utf8(std::wstring_view wide);

}  // namespace tavirel::platform::win
