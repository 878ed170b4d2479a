// Colours of the widget layer: a value for the light and one for the dark
// appearance mode, a single value used in both, or "transparent" (the nearest
// filled ancestor's colour; there is no real transparency).
// Plain values; any thread. Parsing a malformed colour text throws
// std::invalid_argument (at compile time for constants); Color::parse returns
// nothing instead, for texts that come from outside the program.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tavirel::launcher::ui::tk {

enum class Mode : std::uint8_t { light, dark };

// "light" / "dark", the names the settings file stores.
constexpr std::string_view mode_name(Mode mode) { return mode == Mode::dark ? "dark" : "light"; }
constexpr std::optional<Mode> mode_from_name(std::string_view name) {
  if (name == "light") return Mode::light;
  if (name == "dark") return Mode::dark;
  return std::nullopt;
}

// 0xRRGGBB.
using Rgb = std::uint32_t;

namespace color_detail {

constexpr int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "#rrggbb", "#rgb", "white" or "black".
constexpr std::optional<Rgb> parse_rgb(std::string_view text) {
  if (text == "white") return 0xffffffU;
  if (text == "black") return 0x000000U;
  if (text.empty() || text[0] != '#') return std::nullopt;
  if (text.size() != 7 && text.size() != 4) return std::nullopt;
  Rgb value = 0;
  for (char c : text.substr(1)) {
    const int digit = hex_digit(c);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<Rgb>(digit);
    if (text.size() == 4) value = value * 16 + static_cast<Rgb>(digit);
  }
  return value;
}

constexpr Rgb parse_or_throw(std::string_view text) {
  const std::optional<Rgb> value = parse_rgb(text);
  if (!value) throw std::invalid_argument("not a colour: " + std::string(text));
  return *value;
}

}  // namespace color_detail

class Color {
 public:
  // Transparent.
  constexpr Color() noexcept = default;
  // One value for both modes; "transparent" gives the transparent colour.
  constexpr Color(const char* single) : Color(std::string_view(single)) {}
  constexpr explicit Color(std::string_view single) {
    if (single == "transparent") return;
    light_ = dark_ = color_detail::parse_or_throw(single);
    transparent_ = false;
  }
  // A (light, dark) pair.
  constexpr Color(std::string_view light, std::string_view dark)
      : light_(color_detail::parse_or_throw(light)), dark_(color_detail::parse_or_throw(dark)),
        transparent_(false) {}

  static constexpr Color rgb(Rgb both) { return rgb(both, both); }
  static constexpr Color rgb(Rgb light, Rgb dark) {
    Color color;
    color.light_ = light & 0xffffffU;
    color.dark_ = dark & 0xffffffU;
    color.transparent_ = false;
    return color;
  }
  // A colour text from outside the program ("#rrggbb", "#rgb", "white",
  // "black", "transparent"); nothing when it is none of these.
  static std::optional<Color> parse(std::string_view text) {
    if (text == "transparent") return Color();
    const std::optional<Rgb> value = color_detail::parse_rgb(text);
    if (!value) return std::nullopt;
    return rgb(*value);
  }

  constexpr bool is_transparent() const noexcept { return transparent_; }
  constexpr bool is_pair() const noexcept { return !transparent_ && light_ != dark_; }
  constexpr Rgb light() const noexcept { return light_; }
  constexpr Rgb dark() const noexcept { return dark_; }
  constexpr Rgb value(Mode mode) const noexcept { return mode == Mode::dark ? dark_ : light_; }

  constexpr bool operator==(const Color&) const noexcept = default;

 private:
  Rgb light_ = 0;
  Rgb dark_ = 0;
  bool transparent_ = true;
};

inline constexpr Color TRANSPARENT{};

// "#rrggbb" in lower case.
std::string to_hex(Rgb value);

// The relative luminance of a colour as the web's accessibility guidelines
// (WCAG 2) define it: 0 for black, 1 for white.
double relative_luminance(Rgb color);
// Their contrast ratio of two colours: 1 (the same) to 21 (black on white).
double contrast_ratio(Rgb a, Rgb b);
// `from` moved toward `to` by `amount` (0: from, 1: to), channel by channel.
Rgb mix(Rgb from, Rgb to, double amount);
// The colour closest to `preferred` that shows on `background` with at least
// `ratio` contrast: `preferred` itself when it does, else `preferred` moved just
// far enough toward black or white (whichever reaches the ratio sooner).
Rgb readable_on(Rgb preferred, Rgb background, double ratio);

}  // namespace tavirel::launcher::ui::tk
