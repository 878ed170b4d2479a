// icon_maker PICTURE ICO SOURCE [WIZARD]: makes the program's icons from one
// square RGBA picture (resources/icon/tavirel.png), at build time.
//   ICO     the Windows icon file of the programs' resources: 16 to 48 pixels as
//           32-bit bitmaps with their mask (what every Windows version and the
//           shell's small views read), 64 and 256 as PNG (Vista and later).
//   SOURCE  a C++ file that defines launcher::ui::window_icon_pngs(): the window's
//           own icon at the sizes title bars, task bars and docks ask for, as PNG.
//   WIZARD  the setup's side picture (164 x 314, a 24-bit bitmap): the icon on
//           the dark blue of the launcher's sidebar head.
// Each size is the picture's area average in linear light with premultiplied
// alpha, so thin edges neither darken nor grow a fringe. The output depends on
// the picture alone (no time, no path), so a rebuild gives the same bytes.
// Exit status 0, or 1 with a message on standard error.
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

struct Picture {
  int size = 0;
  std::vector<std::array<float, 4>> pixels;  // linear, premultiplied RGBA, row by row
};

constexpr std::array ICO_BITMAP_SIZES{16, 20, 24, 32, 40, 48};
constexpr std::array ICO_PNG_SIZES{64, 256};
constexpr std::array WINDOW_SIZES{16, 24, 32, 48, 64, 128};

float to_linear(unsigned char value) {
  const float c = value / 255.0F;
  return c <= 0.04045F ? c / 12.92F : std::pow((c + 0.055F) / 1.055F, 2.4F);
}

unsigned char to_srgb(float linear) {
  const float c = linear <= 0.0031308F ? linear * 12.92F : 1.055F * std::pow(linear, 1.0F / 2.4F) - 0.055F;
  return static_cast<unsigned char>(std::lround(std::clamp(c, 0.0F, 1.0F) * 255.0F));
}

bool read_picture(const char* path, Picture& picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path)) {
    std::cerr << "icon_maker: cannot read " << path << ": " << image.message << "\n";
    return false;
  }
  image.format = PNG_FORMAT_RGBA;
  if (image.width != image.height || image.width < 256) {
    std::cerr << "icon_maker: " << path << " is not a square picture of 256 pixels or more\n";
    png_image_free(&image);
    return false;
  }
  Bytes rgba(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
    std::cerr << "icon_maker: cannot decode " << path << ": " << image.message << "\n";
    return false;
  }
  picture.size = static_cast<int>(image.width);
  picture.pixels.resize(rgba.size() / 4);
  for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
    const float alpha = rgba[i * 4 + 3] / 255.0F;
    for (int c = 0; c < 3; ++c) picture.pixels[i][c] = to_linear(rgba[i * 4 + c]) * alpha;
    picture.pixels[i][3] = alpha;
  }
  return true;
}

// The share of source pixel `s` that falls into destination pixel `d` when
// `from` pixels become `to`.
float coverage(int d, int s, int from, int to) {
  const double scale = static_cast<double>(from) / to;
  const double begin = std::max(d * scale, static_cast<double>(s));
  const double end = std::min((d + 1) * scale, static_cast<double>(s + 1));
  return end > begin ? static_cast<float>((end - begin) / scale) : 0.0F;
}

// The picture at `size` x `size` as straight-alpha sRGB bytes, RGBA, top row first.
Bytes scaled(const Picture& picture, int size) {
  const int from = picture.size;
  // Rows first, then columns: each destination pixel is the average of the
  // source area it covers.
  std::vector<std::array<float, 4>> rows(static_cast<std::size_t>(size) * from);
  for (int y = 0; y < size; ++y) {
    const int first = y * from / size;
    const int last = std::min(from - 1, ((y + 1) * from + size - 1) / size);
    for (int sy = first; sy <= last; ++sy) {
      const float weight = coverage(y, sy, from, size);
      if (weight == 0.0F) continue;
      for (int x = 0; x < from; ++x) {
        for (int c = 0; c < 4; ++c) rows[y * from + x][c] += picture.pixels[sy * from + x][c] * weight;
      }
    }
  }
  Bytes out(static_cast<std::size_t>(size) * size * 4);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      std::array<float, 4> sum{};
      const int first = x * from / size;
      const int last = std::min(from - 1, ((x + 1) * from + size - 1) / size);
      for (int sx = first; sx <= last; ++sx) {
        const float weight = coverage(x, sx, from, size);
        for (int c = 0; c < 4; ++c) sum[c] += rows[y * from + sx][c] * weight;
      }
      unsigned char* pixel = &out[(static_cast<std::size_t>(y) * size + x) * 4];
      const float alpha = std::clamp(sum[3], 0.0F, 1.0F);
      for (int c = 0; c < 3; ++c) pixel[c] = alpha > 0.0F ? to_srgb(sum[c] / alpha) : 0;
      pixel[3] = static_cast<unsigned char>(std::lround(alpha * 255.0F));
    }
  }
  return out;
}

bool encode_png(const Bytes& rgba, int size, Bytes& png) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(size);
  image.height = static_cast<png_uint_32>(size);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t length = 0;
  if (!png_image_write_to_memory(&image, nullptr, &length, 0, rgba.data(), 0, nullptr)) return false;
  png.resize(length);
  return png_image_write_to_memory(&image, png.data(), &length, 0, rgba.data(), 0, nullptr) != 0;
}

void put16(Bytes& out, unsigned value) {
  out.push_back(static_cast<unsigned char>(value & 0xFF));
  out.push_back(static_cast<unsigned char>((value >> 8) & 0xFF));
}

void put32(Bytes& out, std::uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

// A 32-bit BGRA bitmap with its AND mask, rows bottom up, as an icon file holds it.
Bytes bitmap_entry(const Bytes& rgba, int size) {
  const std::uint32_t mask_row = static_cast<std::uint32_t>((size + 31) / 32 * 4);
  const std::uint32_t pixel_bytes = static_cast<std::uint32_t>(size) * size * 4;
  Bytes out;
  put32(out, 40);                                 // BITMAPINFOHEADER
  put32(out, static_cast<std::uint32_t>(size));   // width
  put32(out, static_cast<std::uint32_t>(size * 2));  // height of colour and mask together
  put16(out, 1);                                  // planes
  put16(out, 32);                                 // bits per pixel
  put32(out, 0);                                  // no compression
  put32(out, pixel_bytes + mask_row * size);
  for (int i = 0; i < 4; ++i) put32(out, 0);      // resolution, palette
  for (int y = size - 1; y >= 0; --y) {
    for (int x = 0; x < size; ++x) {
      const unsigned char* p = &rgba[(static_cast<std::size_t>(y) * size + x) * 4];
      out.insert(out.end(), {p[2], p[1], p[0], p[3]});
    }
  }
  for (int y = size - 1; y >= 0; --y) {
    Bytes row(mask_row, 0);
    for (int x = 0; x < size; ++x) {
      if (rgba[(static_cast<std::size_t>(y) * size + x) * 4 + 3] == 0) row[x / 8] |= 0x80 >> (x % 8);
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

bool write_file(const char* path, const std::string& bytes) {
  const std::string temporary = std::string(path) + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
      std::cerr << "icon_maker: cannot write " << temporary << "\n";
      return false;
    }
  }
  if (std::rename(temporary.c_str(), path) != 0) {
    std::cerr << "icon_maker: cannot replace " << path << "\n";
    return false;
  }
  return true;
}

bool write_ico(const Picture& picture, const char* path) {
  std::vector<std::pair<int, Bytes>> entries;
  for (int size : ICO_BITMAP_SIZES) entries.emplace_back(size, bitmap_entry(scaled(picture, size), size));
  for (int size : ICO_PNG_SIZES) {
    Bytes png;
    if (!encode_png(scaled(picture, size), size, png)) return false;
    entries.emplace_back(size, std::move(png));
  }
  Bytes out;
  put16(out, 0);  // reserved
  put16(out, 1);  // an icon, not a cursor
  put16(out, static_cast<unsigned>(entries.size()));
  std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * entries.size());
  for (const auto& [size, data] : entries) {
    out.push_back(static_cast<unsigned char>(size >= 256 ? 0 : size));  // 0 means 256
    out.push_back(static_cast<unsigned char>(size >= 256 ? 0 : size));
    out.push_back(0);  // no palette
    out.push_back(0);
    put16(out, 1);   // planes
    put16(out, 32);  // bits per pixel
    put32(out, static_cast<std::uint32_t>(data.size()));
    put32(out, offset);
    offset += static_cast<std::uint32_t>(data.size());
  }
  for (const auto& entry : entries) out.insert(out.end(), entry.second.begin(), entry.second.end());
  return write_file(path, std::string(out.begin(), out.end()));
}

bool write_source(const Picture& picture, const char* path) {
  std::string text =
      "// Made by tools/icon_maker from resources/icon/tavirel.png at build time.\n"
      "#include \"launcher/ui/shell/window_icon.h\"\n\n"
      "namespace tavirel::launcher::ui {\n\nnamespace {\n";
  std::string list;
  for (int size : WINDOW_SIZES) {
    Bytes png;
    if (!encode_png(scaled(picture, size), size, png)) return false;
    const std::string name = "ICON_" + std::to_string(size);
    text += "\nconst unsigned char " + name + "[] = {";
    for (std::size_t i = 0; i < png.size(); ++i) {
      text += (i % 20 == 0 ? "\n    " : " ") + std::to_string(png[i]) + ",";
    }
    text += "\n};\n";
    list += "      {" + name + ", sizeof " + name + "},\n";
  }
  text += "\n}  // namespace\n\nstd::vector<std::span<const unsigned char>> window_icon_pngs() {\n  return {\n" + list +
          "  };\n}\n\n}  // namespace tavirel::launcher::ui\n";
  return write_file(path, text);
}

bool write_wizard(const Picture& picture, const char* path) {
  constexpr int WIDTH = 164;
  constexpr int HEIGHT = 314;
  constexpr int ICON = 96;
  constexpr int ICON_X = (WIDTH - ICON) / 2;
  constexpr int ICON_Y = 56;
  constexpr std::array<unsigned char, 3> BACKGROUND{0x13, 0x22, 0x3d};
  const Bytes icon = scaled(picture, ICON);
  const std::uint32_t row = (WIDTH * 3 + 3) / 4 * 4;
  Bytes out{'B', 'M'};
  put32(out, 14 + 40 + row * HEIGHT);
  put32(out, 0);
  put32(out, 14 + 40);
  put32(out, 40);
  put32(out, WIDTH);
  put32(out, HEIGHT);
  put16(out, 1);
  put16(out, 24);
  put32(out, 0);
  put32(out, row * HEIGHT);
  for (int i = 0; i < 4; ++i) put32(out, 0);
  for (int y = HEIGHT - 1; y >= 0; --y) {
    Bytes line(row, 0);
    for (int x = 0; x < WIDTH; ++x) {
      std::array<unsigned char, 3> rgb = BACKGROUND;
      const int ix = x - ICON_X;
      const int iy = y - ICON_Y;
      if (ix >= 0 && ix < ICON && iy >= 0 && iy < ICON) {
        const unsigned char* p = &icon[(static_cast<std::size_t>(iy) * ICON + ix) * 4];
        const float alpha = p[3] / 255.0F;
        for (int c = 0; c < 3; ++c) rgb[c] = to_srgb(to_linear(p[c]) * alpha + to_linear(rgb[c]) * (1.0F - alpha));
      }
      line[x * 3] = rgb[2];
      line[x * 3 + 1] = rgb[1];
      line[x * 3 + 2] = rgb[0];
    }
    out.insert(out.end(), line.begin(), line.end());
  }
  return write_file(path, std::string(out.begin(), out.end()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::cerr << "usage: icon_maker PICTURE.png OUT.ico OUT.cpp [WIZARD.bmp]\n";
    return 1;
  }
  Picture picture;
  if (!read_picture(argv[1], picture)) return 1;
  if (!write_ico(picture, argv[2]) || !write_source(picture, argv[3]) ||
      (argc == 5 && !write_wizard(picture, argv[4]))) {
    std::cerr << "icon_maker: encoding failed\n";
    return 1;
  }
  return 0;
}
