// window_shot --name TITLE --out FILE.png [--timeout SECONDS] [--settle MS]
//
// Waits until a window with the title TITLE is shown on the X display of
// $DISPLAY and its content has stopped changing, then saves exactly that
// window (its own size, not the screen's) as a PNG. "Stopped changing" means:
// grabs taken every 200 ms are the same for at least SETTLE milliseconds
// (default 1000), so a window still building its pages is not taken half drawn.
//
// Prints "WIDTHxHEIGHT" and ends with 0 when saved; 1 when no such window
// settles in time (default 60 s); 2 for a bad command line, no display or a
// file that cannot be written.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  std::string name;
  std::string out;
  std::chrono::seconds timeout{60};
  std::chrono::milliseconds settle{1000};
};

struct Frame {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;
  bool operator==(const Frame&) const = default;
};

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
struct ImageDestroyer {
  void operator()(XImage* image) const { XDestroyImage(image); }
};

std::optional<Options> parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    const std::string value = argv[i + 1];
    if (flag == "--name") {
      options.name = value;
    } else if (flag == "--out") {
      options.out = value;
    } else if (flag == "--timeout") {
      options.timeout = std::chrono::seconds(std::atoi(value.c_str()));
    } else if (flag == "--settle") {
      options.settle = std::chrono::milliseconds(std::atoi(value.c_str()));
    } else {
      return std::nullopt;
    }
  }
  if (argc % 2 == 0 || options.name.empty() || options.out.empty()) return std::nullopt;
  return options;
}

int ignore_errors(Display*, XErrorEvent*) { return 0; }

bool has_title(Display* display, Window window, const std::string& name) {
  char* title = nullptr;
  if (!XFetchName(display, window, &title) || !title) return false;
  const bool same = name == title;
  XFree(title);
  return same;
}

struct Found {
  Window window = 0;
  long area = 0;
};

// The largest viewable window titled `name` (a message box may carry the same
// title as the main window), searched from the root a few levels deep: a window
// manager puts a frame around it.
void find_window(Display* display, Window parent, const std::string& name, int depth, Found& best) {
  Window root_return = 0;
  Window parent_return = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, parent, &root_return, &parent_return, &children, &count)) return;
  std::unique_ptr<Window, int (*)(void*)> owned(children, XFree);
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable) continue;
    const long area = static_cast<long>(attributes.width) * attributes.height;
    if (area > best.area && has_title(display, children[i], name)) best = {children[i], area};
    if (depth > 1) find_window(display, children[i], name, depth - 1, best);
  }
}

std::optional<Frame> grab(Display* display, Window window) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) return std::nullopt;
  std::unique_ptr<XImage, ImageDestroyer> image(
      XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap));
  if (!image) return std::nullopt;
  Frame frame{attributes.width, attributes.height, {}};
  frame.rgb.reserve(static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height) * 3);
  const auto channel = [](unsigned long pixel, unsigned long mask) {
    if (mask == 0) return static_cast<unsigned char>(0);
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    const unsigned long bits = mask >> shift;
    return static_cast<unsigned char>(((pixel & mask) >> shift) * 255 / bits);
  };
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      const unsigned long pixel = XGetPixel(image.get(), x, y);
      frame.rgb.push_back(channel(pixel, image->red_mask));
      frame.rgb.push_back(channel(pixel, image->green_mask));
      frame.rgb.push_back(channel(pixel, image->blue_mask));
    }
  }
  return frame;
}

bool write_png(const Frame& frame, const std::string& out) {
  const std::string temporary = out + ".tmp";
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(temporary.c_str(), "wb"), std::fclose);
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, static_cast<png_uint_32>(frame.width), static_cast<png_uint_32>(frame.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < frame.height; ++y)
    png_write_row(png, frame.rgb.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.width) * 3);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  if (std::fclose(file.release()) != 0) return false;
  std::error_code error;
  std::filesystem::rename(temporary, out, error);
  return !error;
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = parse(argc, argv);
  if (!options) {
    std::cerr << "usage: window_shot --name TITLE --out FILE.png [--timeout SECONDS] [--settle MS]\n";
    return 2;
  }
  std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
  if (!display) {
    std::cerr << "window_shot: cannot open the X display \"" << (std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "")
              << "\"\n";
    return 2;
  }
  // A window may vanish between finding and grabbing it; that is a miss, not an end.
  XSetErrorHandler(ignore_errors);

  const auto deadline = Clock::now() + options->timeout;
  std::optional<Frame> last;
  Clock::time_point same_since;
  while (Clock::now() < deadline) {
    std::optional<Frame> frame;
    Found found;
    find_window(display.get(), DefaultRootWindow(display.get()), options->name, 3, found);
    if (found.window != 0) frame = grab(display.get(), found.window);
    const auto now = Clock::now();
    if (!frame || !last || !(*frame == *last)) {
      last = std::move(frame);
      same_since = now;
    } else if (now - same_since >= options->settle) {
      if (!write_png(*last, options->out)) {
        std::cerr << "window_shot: cannot write " << options->out << "\n";
        return 2;
      }
      std::cout << last->width << "x" << last->height << "\n";
      return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  std::cerr << "window_shot: no window \"" << options->name << "\" stayed unchanged for " << options->settle.count()
            << " ms within " << options->timeout.count() << " s\n";
  return 1;
}
