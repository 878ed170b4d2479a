#include "launcher/ui/tk/color.h"

namespace tavirel::launcher::ui::tk {

std::string to_hex(Rgb value) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string text(7, '#');
  for (int i = 6; i >= 1; --i) {
    text[static_cast<std::size_t>(i)] = DIGITS[value & 0xfU];
    value >>= 4;
  }
  return text;
}

}  // namespace tavirel::launcher::ui::tk
