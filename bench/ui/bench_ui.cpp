// Figures of the widget layer, measured side by side in one run:
//   page_build_9x15   building, laying out, drawing and destroying a page of 9
//                     cards of 15 rounded widgets each, against the same number
//                     of plain Tk labels in one frame (the floor);
//   mode_switch_500   switching the appearance mode with 500 live widgets;
//   refresh_500       reconfiguring 500 widgets with what they already show.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "launcher/catalog.h"
#include "launcher/ui/kit/kit.h"
#include "launcher/ui/tk/app_state.h"
#include "support/ui_probe.h"
#include "../window_timing.h"

namespace ui = tavirel::launcher::ui;
namespace tk = tavirel::launcher::ui::tk;

namespace {

constexpr int CARDS = 9;
constexpr int PER_CARD = 15;
constexpr int ROUNDS = 31;

using bench::Clock;
using bench::call;
using bench::finish;
using bench::median;
using bench::ms_since;

// One card as the home page holds them: an icon box, pills, rounded labels and
// buttons, all with corner radii.
void fill_card(tk::Frame& card, int index) {
  card.grid_columnconfigure(0, {.weight = 1});
  int row = 0;
  auto place = [&](tk::Widget& widget) {
    widget.grid({.row = row / 3, .column = row % 3, .sticky = "w", .padx = {10, 0}, .pady = {6, 0}});
    ++row;
  };
  place(*ui::icon_box(card, tavirel::launcher::catalog::describe_product("quill"), 44));
  for (int i = 0; i < 5; ++i) {
    place(*ui::pill(card, "배지 " + std::to_string(index * 10 + i), ui::ACCENT, ui::ACCENT_SOFT));
  }
  for (int i = 0; i < 3; ++i) {
    place(*tk::Label::create(card, {.text = "● 실행 중 · " + std::to_string(i) + "분", .text_color = ui::GREEN,
                                    .fill = ui::GREEN_SOFT, .corner_radius = 8, .padx = 8}));
  }
  for (int i = 0; i < 3; ++i) place(*ui::primary_btn(card, {.text = "실행하기", .width = 96, .height = 32}));
  for (int i = 0; i < 3; ++i) place(*ui::ghost_btn(card, {.text = "설정", .width = 64, .height = 32}));
}

double build_page(tk::Window& root) {
  const auto start = Clock::now();
  auto page = tk::Frame::create(root, {.fill = ui::BG});
  for (int c = 0; c < CARDS; ++c) {
    auto card = ui::card(*page, {.corner_radius = ui::RADIUS});
    card->grid({.row = c / 3, .column = c % 3, .sticky = "nsew", .padx = 5, .pady = 5});
    fill_card(*card, c);
  }
  page->pack({.fill = tk::Fill::both, .expand = true});
  finish();
  page->destroy();
  finish();
  return ms_since(start);
}

double build_floor() {
  const int count = CARDS * PER_CARD + CARDS;
  const auto start = Clock::now();
  call({"frame", ".floor", "-background", "#f2f5fa"});
  for (int i = 0; i < count; ++i) {
    const std::string path = ".floor.l" + std::to_string(i);
    call({"label", path, "-text", "배지 " + std::to_string(i), "-font", "tavirel11b", "-background", "#e8efff",
          "-foreground", "#2457f5"});
    call({"grid", path, "-row", std::to_string(i / 12), "-column", std::to_string(i % 12)});
  }
  call({"pack", ".floor", "-fill", "both", "-expand", "1"});
  finish();
  call({"destroy", ".floor"});
  finish();
  return ms_since(start);
}

// 500 live widgets of the kinds pages hold, inside cards.
std::vector<std::shared_ptr<tk::Label>> build_500(tk::Window& root, std::vector<std::shared_ptr<tk::Widget>>& all) {
  std::vector<std::shared_ptr<tk::Label>> labels;
  auto page = ui::RepaintSafeScrollableFrame::create(root, {.fill = ui::BG});
  page->pack({.fill = tk::Fill::both, .expand = true});
  all.push_back(page);
  int made = 1;
  for (int c = 0; made < 500; ++c) {
    auto card = ui::card(*page, {.corner_radius = ui::RADIUS});
    card->grid({.row = c / 4, .column = c % 4, .sticky = "nsew", .padx = 5, .pady = 5});
    all.push_back(card);
    ++made;
    for (int i = 0; i < 24 && made < 500; ++i, ++made) {
      std::shared_ptr<tk::Widget> widget;
      switch (i % 4) {
        case 0: {
          auto label = tk::Label::create(*card, {.text = "상태 " + std::to_string(made), .text_color = ui::MUTED});
          labels.push_back(label);
          widget = label;
          break;
        }
        case 1: widget = ui::pill(*card, "배지", ui::GREEN, ui::GREEN_SOFT); break;
        case 2: widget = ui::primary_btn(*card, {.text = "실행", .width = 64, .height = 28}); break;
        default: widget = ui::ghost_btn(*card, {.text = "설정", .width = 64, .height = 28}); break;
      }
      widget->grid({.row = i / 4, .column = i % 4, .padx = 3, .pady = 3});
      all.push_back(widget);
    }
  }
  return labels;
}

}  // namespace

int main() {
  try {
    tk::App app;
    tk::Window& root = app.root();
    root.set_fill(ui::BG);
    root.set_geometry("1500x1100+0+0");
    finish();
    (void)app.impl().font(tk::Font{11, true});  // the floor's labels use the pills' font

    // Warm-up: fonts, corner images and colours are made once per program.
    build_page(root);
    // As in any Tk program with a widget in the default font: one that holds it.
    // With none, each label made with another font opens the default font and
    // closes it again (about 0.4 ms), and the floor would be no floor.
    call({"label", ".floor_default_font"});
    build_floor();
    std::vector<double> ours;
    std::vector<double> floor;
    for (int round = 0; round < ROUNDS; ++round) {
      if (round % 2 == 0) {
        ours.push_back(build_page(root));
        floor.push_back(build_floor());
      } else {
        floor.push_back(build_floor());
        ours.push_back(build_page(root));
      }
    }
    const double ours_ms = median(ours);
    const double floor_ms = median(floor);
    std::printf("page_build_9x15: ours %.1f ms | peer %.1f ms | ratio %.2f (target <= 3)\n", ours_ms, floor_ms,
                ours_ms / floor_ms);
    std::printf("page_build_9x15_absolute: ours %.1f ms (target <= 40 ms)\n", ours_ms);

    std::vector<std::shared_ptr<tk::Widget>> all;
    const auto labels = build_500(root, all);
    finish();
    // One round trip through both modes first: time the steady state.
    app.set_appearance_mode(tk::Mode::dark);
    finish();
    app.set_appearance_mode(tk::Mode::light);
    finish();
    std::vector<double> switches;
    for (int round = 0; round < ROUNDS; ++round) {
      const auto start = Clock::now();
      app.set_appearance_mode(round % 2 == 0 ? tk::Mode::dark : tk::Mode::light);
      finish();
      switches.push_back(ms_since(start));
    }
    std::printf("mode_switch_%zu: ours %.1f ms (target <= 50 ms)\n", all.size(), median(switches));

    const auto before = app.toolkit_calls();
    for (const auto& widget : all) {
      if (auto* label = dynamic_cast<tk::Label*>(widget.get())) {
        label->configure({.text = label->text(), .text_color = label->text_color(), .font = label->font()});
      } else if (auto* button = dynamic_cast<tk::Button*>(widget.get())) {
        button->configure({.text = button->text(), .enabled = button->enabled()});
      } else if (auto* frame = dynamic_cast<tk::Frame*>(widget.get())) {
        frame->configure({.fill = ui::CARD, .border_color = ui::BORDER});
      }
    }
    app.set_appearance_mode(app.appearance_mode());
    std::printf("unchanged_refresh_%zu: ours %llu calls (target <= 0 calls)\n", all.size(),
                static_cast<unsigned long long>(app.toolkit_calls() - before));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_ui: %s\n", e.what());
    return 1;
  }
  return 0;
}
