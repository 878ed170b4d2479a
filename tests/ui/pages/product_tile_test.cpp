// The product card in every state the home page shows it in: the state line,
// the buttons, what a click beside the buttons does, opening the product's
// page, hover, and the rows of a card without a description.
#include "launcher/ui/pages/product_tile.h"

#include <gtest/gtest.h>

#include <functional>

#include "launcher/store.h"
#include "ui/home_fixture.h"

namespace tavirel::launcher::ui {
namespace {

using controller::ProductStatus;
using test::hex;
using Json = nlohmann::ordered_json;
namespace probe = tk::probe;

class ProductTileTest : public test::HomeTest {};

// Gives nullptr both for an index past the last child and for a child that is not a button, so a
// state with a single button can be asked for its second one. Callers that dereference the result
// directly rely on the state having that button.
tk::Button* button_at(ProductTile& tile, std::size_t index) {
  const auto buttons = tile.action().children();
  return index < buttons.size() ? dynamic_cast<tk::Button*>(buttons[index].get()) : nullptr;
}

// Accepts the nullptr of button_at and turns it into "(none)", which the table below uses for a
// missing second button. An icon is joined with one space: "■" and "중지" read as "■ 중지".
std::string label_of(const tk::Button* button) {
  if (button == nullptr) return "(none)";
  return button->icon().empty() ? button->text() : button->icon() + " " + button->text();
}

// Each product is brought into its state first, then one refresh makes the tiles follow, the table
// checks how they look, and the clicks come last because they change the states the table expects.
TEST_F(ProductTileTest, EveryStateHasItsLineButtonsAndGapClick) {
  // One product per state; a size of 0 and a missing size are not known and
  // left out, a known one is shown.
  Json fresh = release("fresh", "1.2");
  // 819200 bytes, which the state line shows as 800KB.
  fresh["size"] = 800 * 1024;
  Json ext = release("ext", "1.0", {{"kind", "extension"}});
  ext["size"] = 0;
  // "gone" is left out of the releases but installed below, which is what makes it unlisted.
  const Json manifest = {
      {"releases",
       {fresh, ext, release("old", "2.0"),
        release("oldext", "2.0", {{"kind", "extension"}}), release("multi", "1.0", {{"multi", true}}),
        release("web", "1.0", {{"local_ui_ports", {7860, 7869}}}), release("plain", "1.0"),
        release("busy", "1.0"), release("starting", "1.0"), release("readyext", "1.0", {{"kind", "extension"}}),
        release("ready", "1.0")}}};
  // Version 1.0 installed against a released 2.0 makes these two outdated.
  for (const std::string product : {"old", "oldext"}) store::set_installed(product, {.version = "1.0", .entry = "x"});
  // Installed at the released version, these would all be current; the runs, the job and the
  // launching entry below move some of them on to other states.
  for (const std::string product : {"multi", "web", "plain", "busy", "starting", "readyext", "ready", "gone"})
    store::set_installed(product, {.version = "1.0", .entry = "x"});
  MainFrame& main = start(manifest);
  for (const std::string product : {"multi", "web", "plain"}) run(product);
  // With the run in the loop above this makes three, the count in "실행 중 3개".
  run("multi");
  run("multi");
  // The job and the launching entry are set directly in the state. The job has no progress yet, so
  // its line reads "대기 중...".
  main.state().jobs().start("busy");
  main.state().launching.insert("starting");
  // The refresh has to report a change; if it did not, the tiles would still show the states from
  // before the runs and the job, and the table would mean nothing.
  ASSERT_TRUE(home().refresh_states());
  settle();
  HomeView& page = home();

  // What a click beside the buttons does. The loop only tells none from the rest, by the cursor;
  // the clicks after it try none, launch, install and guide on real tiles.
  enum class Gap { none, install, launch, guide, open_ui };
  const struct Case {
    const char* product;
    ProductStatus status;
    const char* line;
    Color color;
    const char* main;
    const char* second;
    Gap gap;
  } cases[] = {
      {"busy", ProductStatus::busy, "대기 중...", ACCENT_TEXT, "진행 중", "(none)", Gap::none},
      {"starting", ProductStatus::launching, "● 실행 준비 중...", ACCENT_TEXT, "진행 중", "(none)", Gap::none},
      {"fresh", ProductStatus::not_installed, "○ 미설치 · 800KB", MUTED, "설치", "설정", Gap::install},
      {"ext", ProductStatus::not_installed, "○ 미설치", MUTED, "다운로드", "설정", Gap::install},
      {"old", ProductStatus::outdated, "● 새 버전 v2.0 준비됨", ORANGE, "업데이트", "설정", Gap::install},
      {"oldext", ProductStatus::outdated, "● 새 버전 v2.0 준비됨", ORANGE, "업데이트", "설정", Gap::install},
      {"multi", ProductStatus::running, "● 실행 중 3개 · 방금 시작", GREEN, "하나 더 실행", "■ 중지", Gap::launch},
      {"web", ProductStatus::running, "● 실행 중 · 방금 시작", GREEN, "화면 열기", "■ 중지", Gap::open_ui},
      {"plain", ProductStatus::running, "● 실행 중 · 방금 시작", GREEN, "■ 중지", "설정", Gap::none},
      {"readyext", ProductStatus::current, "● 준비됨 · v1.0", MUTED, "크롬에 등록", "설정", Gap::guide},
      {"ready", ProductStatus::current, "● 준비됨 · v1.0", MUTED, "실행하기", "설정", Gap::launch},
      {"gone", ProductStatus::unlisted, "● 준비됨 · v1.0", MUTED, "실행하기", "설정", Gap::launch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.product);
    ProductTile* tile = page.tile(c.product);
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->status(), c.status);
    // The line is asked for with the table's status, not the tile's own, so a wrong status and a
    // wrong text fail separately. The label's colour is then read from the drawn widget, which
    // also shows that the refresh reached it.
    const StateLine line = tile->state_line(c.status);
    EXPECT_EQ(line.text, c.line);
    EXPECT_EQ(line.color, c.color);
    EXPECT_EQ(probe::text_color(tile->state_label()), hex(c.color));
    tk::Button* first = button_at(*tile, 0);
    EXPECT_EQ(label_of(first), c.main);
    EXPECT_EQ(label_of(button_at(*tile, 1)), c.second);
    // label_of copes with a missing button, but the height and enabled checks below dereference
    // it.
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->height(), 36);
    EXPECT_EQ(first->enabled(), c.status != ProductStatus::busy && c.status != ProductStatus::launching);
    EXPECT_EQ(probe::cursor(tile->action()), c.gap == Gap::none ? "arrow" : "hand2");
  }
  // The disabled "진행 중" keeps its soft fill and muted text.
  EXPECT_EQ(probe::fill(*button_at(*page.tile("busy"), 0)), hex(CARD_HI));
  EXPECT_EQ(probe::text_color(*button_at(*page.tile("busy"), 0)), hex(MUTED));
  // The plain stop is a red outline across the row; the stop beside "하나 더 실행" is 64 px.
  EXPECT_EQ(probe::border(*button_at(*page.tile("plain"), 0)), hex(RED));
  EXPECT_EQ(button_at(*page.tile("multi"), 1)->width(), 64);
  EXPECT_EQ(button_at(*page.tile("ready"), 1)->width(), 64);

  // A click beside the buttons: the main action, or nothing at all.
  const std::string selected = main.selected();
  // For these three the click must leave everything as it was: the one launching entry is
  // "starting" from the setup, "plain" still runs and the same page stays selected.
  for (const std::string product : {"busy", "starting", "plain"}) probe::click(page.tile(product)->action());
  EXPECT_EQ(main.state().launching.size(), 1U);
  EXPECT_TRUE(installer::is_running("plain"));
  EXPECT_EQ(main.selected(), selected);
  // This adds a second launching entry, so it has to come after the size check above.
  probe::click(page.tile("ready")->action());
  EXPECT_TRUE(main.state().launching.contains("ready"));
  probe::click(page.tile("fresh")->action());
  EXPECT_TRUE(main.state().jobs().has("fresh"));
  probe::click(page.tile("readyext")->action());
  EXPECT_EQ(main.selected(), "p:readyext") << "크롬에 등록 opens the product page";
}

TEST_F(ProductTileTest, ALongDescriptionEndsAboveTheButtonsInsideTheCard) {
  std::string description;
  for (int i = 0; i < 6; ++i) description += "게시글을 예약해 올리고 결과를 모아 보여 줍니다. ";
  // The same long text in a small and a large window, since the room for the description may
  // differ while the order of the rows must not.
  for (const char* geometry : {"940x620+0+0", "1920x1080+0+0"}) {
    SCOPED_TRACE(geometry);
    start({{"releases", {release("long", "1.0", {{"desc", description}})}}}, geometry);
    ProductTile* tile = home().tile("long");
    ASSERT_NE(tile, nullptr);
    // Screen coordinates let widgets with different parents be compared directly. The checks go
    // down the card: description above state line, buttons at least 36 high, their lower edge
    // inside the card.
    const probe::ScreenRect card = probe::screen_rect(tile->frame());
    const probe::ScreenRect about = probe::screen_rect(tile->description_label());
    const probe::ScreenRect state = probe::screen_rect(tile->state_label());
    const probe::ScreenRect action = probe::screen_rect(tile->action());
    EXPECT_LE(about.y + about.height, state.y);
    EXPECT_GE(action.height, 36) << "the buttons keep their height";
    EXPECT_LE(action.y + action.height, card.y + card.height);
    const std::string drawn = probe::text(tile->description_label());
    // The ellipsis takes three bytes in UTF-8, so its length is taken from the string and not
    // counted as one character.
    EXPECT_EQ(drawn.substr(drawn.size() - std::string("…").size()), "…");
    // Closes this window so the next geometry starts with a new one.
    window.reset();
  }
}

TEST_F(ProductTileTest, TheCardOpensItsPageAndLightsUpUnderThePointer) {
  store::set_installed("quill", {.version = "1.0", .entry = "x"});
  MainFrame& main = start({{"releases",
                            {release("quill", "1.0"), release("short", "1.0", {{"desc", "한 줄 설명"}}),
                             release("nodesc", "1.0")}}});
  ProductTile& tile = *home().tile("quill");
  EXPECT_EQ(probe::cursor(tile.frame()), "hand2");
  EXPECT_EQ(probe::cursor(tile.state_label()), "hand2");
  // Hover is tried twice: first by calling the tile's methods, then through the pointer's enter
  // and leave events, which proves that the events are connected to them.
  tile.hover_on();
  EXPECT_EQ(probe::fill(tile.frame()), hex(CARD_HI));
  EXPECT_EQ(probe::border(tile.frame()), hex(BORDER_HI));
  EXPECT_EQ(probe::fill(tile.state_label()), hex(CARD_HI)) << "the lines follow the card";
  tile.hover_off();
  EXPECT_EQ(probe::fill(tile.frame()), hex(CARD));
  probe::enter(tile.frame());
  EXPECT_EQ(probe::border(tile.frame()), hex(BORDER_HI));
  probe::leave(tile.frame());
  EXPECT_EQ(probe::border(tile.frame()), hex(BORDER));

  // A click on a line of text has to open the page just as the settings button does further down.
  probe::click(tile.last_label());
  EXPECT_EQ(main.selected(), "p:quill");
  main.select("home");
  settle();
  probe::click(*button_at(*home().tile("quill"), 1));  // 설정
  EXPECT_EQ(main.selected(), "p:quill");
  main.select("home");

  // Without a description the rows keep their places: the empty line holds
  // the height of one line of description.
  settle();
  // Measured from the card's own top, so the result does not depend on where in the grid the card
  // stands; it also checks that every card compared has the same height.
  auto state_offset = [&](const char* product) {
    ProductTile& card = *home().tile(product);
    EXPECT_EQ(card.frame().height(), TILE_HEIGHT);
    return probe::screen_rect(card.state_label()).y - probe::screen_rect(card.frame()).y;
  };
  EXPECT_EQ(state_offset("nodesc"), state_offset("short"));
  EXPECT_GT(state_offset("quill"), state_offset("short")) << "two lines of description";
}

TEST_F(ProductTileTest, ProgressLeavesTheStateLineOnceTheJobIsGone) {
  store::set_installed("quill", {.version = "1.0", .entry = "x"});
  MainFrame& main = start({{"releases", {release("quill", "1.0")}}});
  ProductTile& tile = *home().tile("quill");
  // The label's text has no leading "●", unlike the text of state_line in the first test.
  ASSERT_EQ(tile.state_label().text(), "준비됨 · v1.0");
  // A job reports progress before any refresh sees it, then ends the same way.
  main.state().jobs().start("quill");
  // 30 of 100 gives 30%; both amounts are far below 1024 and each is shown as 1KB.
  main.state().jobs().progress("quill", "다운로드 중", 30, 100);
  home().update_job("quill");
  EXPECT_EQ(tile.state_label().text(), "다운로드 중 30% (1KB/1KB)");
  EXPECT_EQ(tile.state_label().text_color(), ACCENT_TEXT);
  // With the job removed, update_job alone has to put back the normal line and its colour, without
  // a refresh of the states.
  main.state().jobs().remove("quill");
  home().update_job("quill");
  EXPECT_EQ(tile.state_label().text(), "준비됨 · v1.0");
  EXPECT_EQ(tile.state_label().text_color(), MUTED);
}

}  // namespace
}  // namespace tavirel::launcher::ui
