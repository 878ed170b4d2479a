#include "launcher/ui/tk/color.h"

#include <algorithm>
#include <cmath>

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

namespace {

double channel_luminance(Rgb color, int shift) {
  const double c = static_cast<double>((color >> shift) & 0xffU) / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

}  // namespace

double relative_luminance(Rgb color) {
  return 0.2126 * channel_luminance(color, 16) + 0.7152 * channel_luminance(color, 8) +
         0.0722 * channel_luminance(color, 0);
}

double contrast_ratio(Rgb a, Rgb b) {
  const double la = relative_luminance(a);
  const double lb = relative_luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Rgb mix(Rgb from, Rgb to, double amount) {
  amount = std::clamp(amount, 0.0, 1.0);
  Rgb result = 0;
  for (int shift = 16; shift >= 0; shift -= 8) {
    const double a = static_cast<double>((from >> shift) & 0xffU);
    const double b = static_cast<double>((to >> shift) & 0xffU);
    const auto value = static_cast<Rgb>(std::lround(a + (b - a) * amount));
    result |= std::min<Rgb>(value, 0xffU) << shift;
  }
  return result;
}

Rgb readable_on(Rgb preferred, Rgb background, double ratio) {
  if (contrast_ratio(preferred, background) >= ratio) return preferred;
  const Rgb target = contrast_ratio(0x000000U, background) >= contrast_ratio(0xffffffU, background) ? 0x000000U
                                                                                                    : 0xffffffU;
  // The least movement that reaches the ratio. Along the way the ratio may
  // first fall (while passing the background's luminance) but once reached it
  // only grows, so halving the interval finds the point. Black or white itself
  // gives at least 4.58:1 against any colour.
  double low = 0.0;
  double high = 1.0;
  for (int step = 0; step < 16; ++step) {
    const double middle = (low + high) / 2.0;
    if (contrast_ratio(mix(preferred, target, middle), background) >= ratio) {
      high = middle;
    } else {
      low = middle;
    }
  }
  return mix(preferred, target, high);
}

}  // namespace tavirel::launcher::ui::tk
