// The top-level window and the application: listeners of the window's size and
// place, one unit (design pixels) for geometry and screens under display
// scaling, a start-up that fails cleanly, the program icon, the frame the
// system decorates and what is told of a change of the appearance mode.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "launcher/ui/shell/window_icon.h"
#include "launcher/ui/tk/app_internal.h"
#include "launcher/ui/tk/widgets.h"
#include "platform/platform.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/ui_probe.h"
#include "ui/ui_fixture.h"

namespace tavirel::launcher::ui::tk {
namespace {

class WindowTest : public test::UiTest {};

TEST_F(WindowTest, ListenersHearMovesAndResizesOfTheWindowProperOnly) {
  root().set_geometry("400x300+10+20");
  settle();
  std::vector<EventInfo> first;
  std::vector<EventInfo> second;
  int bound = 0;
  const ListenerId first_id = root().add_listener(Event::configure, [&](const EventInfo& info) { first.push_back(info); });
  root().add_listener(Event::configure, [&](const EventInfo& info) { second.push_back(info); });
  root().bind(Event::configure, [&](const EventInfo&) { ++bound; });
  auto child = Frame::create(root(), {.width = 50, .height = 50, .fixed_size = true});
  child->pack();
  settle();
  first.clear();
  second.clear();
  bound = 0;

  // A move alone.
  root().set_geometry("+200+100");
  settle();
  ASSERT_EQ(first.size(), 1U);
  EXPECT_EQ(first[0].x, 200);
  EXPECT_EQ(first[0].y, 100);
  EXPECT_EQ(first[0].width, 400);
  EXPECT_EQ(first[0].height, 300);
  EXPECT_EQ(first[0].widget, &root());
  EXPECT_EQ(second.size(), 1U);
  EXPECT_EQ(bound, 1);

  // A widget inside changing its size is not the window's event.
  child->configure({.width = 80});
  settle();
  EXPECT_EQ(first.size(), 1U);

  root().remove_listener(first_id);
  root().set_geometry("500x350");
  settle();
  EXPECT_EQ(first.size(), 1U);
  ASSERT_EQ(second.size(), 2U);
  EXPECT_EQ(second[1].width, 500);
  EXPECT_EQ(second[1].x, 200);
  EXPECT_EQ(bound, 2);
}

TEST_F(WindowTest, GeometryAndScreensSpeakDesignPixelsUnderScaling) {
  start(AppOptions{.scaling = 1.5});
  settle();
  // The suite's X server is 1600 x 1000 screen pixels.
  const probe::ScreenRect screen = probe::screen_rect(root());
  ASSERT_GT(screen.width, 0);
  EXPECT_EQ(root().screen_width(), 1067);
  EXPECT_EQ(root().screen_height(), 667);
  EXPECT_EQ(root().virtual_screen(), (ScreenArea{0, 0, 1067, 667}));

  std::vector<EventInfo> seen;
  root().add_listener(Event::configure, [&](const EventInfo& info) { seen.push_back(info); });
  // Flush with the right edge of the screen, by the window's own numbers.
  const int x = root().screen_width() - 400;
  root().set_geometry("400x300+" + std::to_string(x) + "+30");
  settle();
  const probe::ScreenRect placed = probe::screen_rect(root());
  EXPECT_EQ(placed.width, 600);
#ifdef _WIN32
  // Windows places the window's frame there (1000, 45): the client area lies
  // inside the frame's border and below its title bar, and the frame's right
  // border reaches past the screen's edge.
  const int border = placed.x - 1000;
  EXPECT_GE(border, 1) << placed.x;
  EXPECT_LE(border, 16) << placed.x;
  EXPECT_GT(placed.y - 45, border) << "a title bar above the client area";
#else
  EXPECT_NEAR(placed.x + placed.width, 1600, 1);
  EXPECT_EQ(placed.y, 45);
#endif
  EXPECT_EQ(root().geometry(), "400x300+" + std::to_string(x) + "+30");
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().x, x);
  EXPECT_EQ(seen.back().y, 30);
  EXPECT_EQ(seen.back().width, 400);
}

// At a high scaling a design minimum can be larger than the screen (940x620 at
// 175 % on this 1600x1000 one); the window must still fit on it.
TEST_F(WindowTest, TheMinimumSizeNeverExceedsTheLargestWindow) {
  for (const double scaling : {1.0, 1.75, 2.5}) {
    start(AppOptions{.scaling = scaling});
    root().set_min_size(940, 620);
    settle();
    const auto [min_width, min_height] = probe::min_size();
    const auto [max_width, max_height] = probe::max_size();
    ASSERT_GT(max_height, 0);
    if (scaling > 1.5) {
      ASSERT_GT(app().px(620), max_height) << "the case needs a screen smaller than the minimum";
    }
    EXPECT_EQ(min_width, std::min(app().px(940), max_width)) << scaling;
    EXPECT_EQ(min_height, std::min(app().px(620), max_height)) << scaling;
  }
}

TEST_F(WindowTest, GeometryTextsAreCheckedAndKeepTheirEdges) {
  root().set_geometry("300x200+40+50");
  settle();
  EXPECT_EQ(root().geometry(), "300x200+40+50");
  root().set_geometry("+60+70");  // a place alone keeps the size
  settle();
  EXPECT_EQ(root().geometry(), "300x200+60+70");
  for (const char* bad : {"wide", "300x", "x200", "300x200+1", "300x200+a+1", "+1+2+3", "", "300 x 200"}) {
    EXPECT_THROW(root().set_geometry(bad), Error) << bad;
  }
}

TEST_F(WindowTest, AFailedStartLeavesNoApplicationBehind) {
  app_.reset();
  for (const char* step : {"toolkit", "settings", "handlers", "root", "idle", "shown"}) {
    detail::set_startup_check([step](std::string_view reached) {
      if (reached == step) throw Error(std::string("failed at ") + step);
    });
    EXPECT_THROW(App{}, Error) << step;
    EXPECT_FALSE(App::exists()) << step;
  }
  detail::set_startup_check(nullptr);
  start(AppOptions{});
  ASSERT_TRUE(App::exists());
  auto label = Label::create(root(), {.text = "다시 시작"});
  label->pack();
  settle();
  EXPECT_EQ(probe::text(*label), "다시 시작");
}

}  // namespace
}  // namespace tavirel::launcher::ui::tk

namespace tavirel::launcher::ui::tk {
namespace {

// A start at sign-in: the window is minimised before its first map, so it
// never shows (nor takes the focus) on the way. (Without a window manager, as
// under the suite's X server, nobody keeps it iconic once it is mapped.)
TEST_F(WindowTest, AWindowStartedMinimizedIsIconicFromItsFirstMap) {
  start(AppOptions{.start_minimized = true});
  EXPECT_EQ(root().state(), "iconic");
  start(AppOptions{});
  EXPECT_EQ(root().state(), "normal");
}

}  // namespace
}  // namespace tavirel::launcher::ui::tk

namespace tavirel::launcher::ui::tk {
namespace {

namespace fs = std::filesystem;

struct IconPicture {
  int size = 0;
  std::vector<std::uint32_t> argb;  // row by row
  std::uint32_t at(int x, int y) const { return argb[static_cast<std::size_t>(y) * size + x]; }
};

std::string output_of(const std::vector<std::string>& argv) {
  test::TempDir dir;
  const fs::path out = dir.path() / "output.txt";
  EXPECT_EQ(test::run_child({.argv = argv, .output_file = out}), 0) << argv[0];
  std::ifstream in(out);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The pictures the window manager is given for the window (X11's _NET_WM_ICON on
// the toolkit's wrapper, the parent of the content window, read back from the X
// server by xprop): width, height, then ARGB pixels, again for each size.
std::vector<IconPicture> icon_on_the_x_server() {
  const std::string tree = output_of({"xwininfo", "-children", "-id", probe::window_id()});
  const auto parent = tree.find("Parent window id: ");
  if (parent == std::string::npos) {
    ADD_FAILURE() << tree;
    return {};
  }
  const std::string wrapper = tree.substr(parent + 18, tree.find(' ', parent + 18) - parent - 18);
  const std::string text = output_of({"xprop", "-id", wrapper, "-notype", "-f", "_NET_WM_ICON", "32c", "=$0+\n",
                                      "_NET_WM_ICON"});
  std::vector<std::uint32_t> words;
  if (const auto equals = text.find('='); equals != std::string::npos) {
    std::istringstream numbers(text.substr(equals + 1));
    std::string number;
    while (std::getline(numbers, number, ',')) words.push_back(static_cast<std::uint32_t>(std::stoul(number)));
  }
  std::vector<IconPicture> pictures;
  for (std::size_t at = 0; at + 2 <= words.size();) {
    IconPicture picture{.size = static_cast<int>(words[at])};
    EXPECT_EQ(words[at + 1], words[at]) << "square pictures";
    const std::size_t count = static_cast<std::size_t>(picture.size) * picture.size;
    if (at + 2 + count > words.size()) break;
    picture.argb.assign(words.begin() + static_cast<std::ptrdiff_t>(at + 2),
                        words.begin() + static_cast<std::ptrdiff_t>(at + 2 + count));
    pictures.push_back(std::move(picture));
    at += 2 + count;
  }
  return pictures;
}

// The window, its task bar button and its dialogs show the program's own icon,
// at every size a desktop asks for, not the toolkit's.
TEST_F(WindowTest, TheWindowCarriesTheProgramIconAtEachSize) {
  if (app().windowing_system() != "x11") GTEST_SKIP() << "read back through the X server";
  // (The toolkit keeps a default icon for the rest of the process, so whether a
  // window started without one has none depends on the tests before it.)
  start(AppOptions{.icon = window_icon_pngs()});
  settle();
  const std::vector<IconPicture> pictures = icon_on_the_x_server();
  std::vector<int> sizes;
  for (const auto& picture : pictures) sizes.push_back(picture.size);
  EXPECT_EQ(sizes, (std::vector<int>{16, 24, 32, 48, 64, 128}));
  for (const auto& picture : pictures) {
    const int s = picture.size;
    // The white T on the blue square, and transparent corners outside it.
    EXPECT_EQ(picture.at(s / 2, s * 5 / 16), 0xFFFFFFFFU) << s;
    const std::uint32_t below_the_stem = picture.at(s / 2, s * 13 / 16);
    EXPECT_EQ(below_the_stem >> 24, 0xFFU) << s;
    EXPECT_GT(below_the_stem & 0xFF, 0xB0U) << "blue " << s;
    EXPECT_LT((below_the_stem >> 16) & 0xFF, 0x60U) << "little red " << s;
    EXPECT_EQ(picture.at(0, 0) >> 24, 0U) << s;
  }
}

std::uintptr_t handle_of(const std::string& hex) { return static_cast<std::uintptr_t>(std::stoull(hex, nullptr, 16)); }

// The frame is the window the system decorates, known before the window first
// shows: on Windows the wrapper, whose title bar takes the dark request, never
// the toolkit's own window inside it (a child window, without a title bar).
TEST_F(WindowTest, TheFrameCarriesTheTitleBarFromBeforeTheFirstShow) {
  std::optional<std::uintptr_t> before_show;
  std::string state_before_show;
  start(AppOptions{.before_show = [&](App& app) {
    before_show = app.root().native_frame();
    state_before_show = app.root().state();
  }});
  EXPECT_EQ(state_before_show, "withdrawn");
  settle();
  EXPECT_EQ(root().state(), "normal");
  const std::optional<std::uintptr_t> frame = root().native_frame();
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(before_show, frame) << "the frame seen before the show is the one the window shows in";
  EXPECT_EQ(*frame, handle_of(probe::window_frame()));
  const std::uintptr_t inner = handle_of(probe::window_id());
#ifdef _WIN32
  EXPECT_NE(*frame, inner);
  // Windows 10 from 1809 on; Wine's desktop window manager takes any attribute.
  EXPECT_TRUE(platform::set_title_bar_dark(*frame, true));
  EXPECT_TRUE(platform::set_title_bar_dark(*frame, false));
  EXPECT_FALSE(platform::set_title_bar_dark(inner, true)) << "the toolkit's own window has no title bar";
#else
  // No window manager has taken the window in on the suite's X server, which
  // leaves the window its own frame; one that has draws the title bar in its
  // own theme.
  EXPECT_EQ(*frame, inner);
  EXPECT_FALSE(platform::set_title_bar_dark(*frame, true));
#endif
  root().destroy();
  EXPECT_EQ(root().native_frame(), std::nullopt);
  EXPECT_FALSE(platform::set_title_bar_dark(*frame, true)) << "a destroyed window";
}

TEST_F(WindowTest, AChangeOfModeIsToldOnceEveryWidgetShowsIt) {
  auto panel = Frame::create(root(), {.fill = Color{"#ffffff", "#101010"}, .width = 40, .height = 40});
  panel->pack();
  settle();
  std::vector<std::string> seen;
  app().on_appearance_change([&] { seen.push_back(probe::fill(*panel)); });
  app().set_appearance_mode(Mode::dark);
  app().set_appearance_mode(Mode::dark);  // no change
  app().set_appearance_mode(Mode::light);
  EXPECT_EQ(seen, (std::vector<std::string>{"#101010", "#ffffff"}));
  app().on_appearance_change({});
  app().set_appearance_mode(Mode::dark);
  EXPECT_EQ(seen.size(), 2U);
}

}  // namespace
}  // namespace tavirel::launcher::ui::tk
