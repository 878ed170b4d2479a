// The widget layer on real Tk widgets: pointer and keyboard behaviour, text
// passed through literally, toolkit calls only for real changes, corners,
// the widget tree, timers, dialogs and the clipboard.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/ui_probe.h"
#include "launcher/ui/tk/widgets.h"
#include "ui/ui_fixture.h"

namespace tavirel::launcher::ui::tk {
namespace {

using namespace std::chrono_literals;

// Builds real widgets under the fixture's root window, drives them with simulated pointer and
// keyboard input, and compares what the toolkit shows with what the widget objects report. A test
// typically creates and packs its widgets, calls settle() so that layout and drawing catch up,
// then acts through the probe and reads back colours, sizes, focus or text. Commands and bindings
// write to local counters and lists, which shows whether they ran and how often. Exceptions thrown
// inside callbacks are collected in the fixture's callback_failures_ instead of reaching the test.
constexpr Color FILL{"#ffffff", "#13223d"};
// The first value of a pair applies in light mode and the second in dark mode; hovering in light
// mode therefore shows #f5f8ff.
constexpr Color HOVER{"#f5f8ff", "#182b4d"};
constexpr Color LINE{"#e1e7f0", "#22406e"};

class WidgetsTest : public test::UiTest {};

TEST_F(WidgetsTest, HoverSwapsTheFillInAndOut) {
  auto button = Button::create(root(), {.text = "설정", .fill = TRANSPARENT, .hover_fill = HOVER,
                                        .border_color = LINE, .border_width = 1});
  auto plain = Button::create(root(), {.text = "실행"});
  button->pack();
  plain->pack();
  settle();
  // A transparent button takes on the fill of what lies behind it, so the window's colour is
  // expected both before the hover and after it.
  const std::string window = probe::fill(root());
  EXPECT_EQ(probe::fill(*button), window);
  probe::enter(*button);
  EXPECT_TRUE(button->hovered());
  EXPECT_EQ(probe::fill(*button), "#f5f8ff");
  EXPECT_EQ(probe::border(*button), "#e1e7f0");
  probe::leave(*button);
  EXPECT_EQ(probe::fill(*button), window);

  // A button created without a hover fill keeps its colour under the pointer.
  const std::string before = probe::fill(*plain);
  probe::enter(*plain);
  EXPECT_EQ(probe::fill(*plain), before);
}

TEST_F(WidgetsTest, ClickRunsTheCommandOnlyWhenReleasedInside) {
  int runs = 0;
  auto button = Button::create(root(), {.text = "설치", .width = 100, .height = 30, .command = [&] { ++runs; }});
  button->pack();
  settle();
  probe::click(*button);
  EXPECT_EQ(runs, 1);
  // The press lands inside and the release outside, so the count stays at 1.
  probe::click_and_slide_off(*button);
  EXPECT_EQ(runs, 1);
}

TEST_F(WidgetsTest, DisabledButtonIgnoresClicksAndKeysAndLeavesTheTabOrder) {
  int runs = 0;
  auto button = Button::create(root(), {.text = "진행 중", .command = [&] { ++runs; }, .enabled = false});
  button->pack();
  settle();
  // Every route to the command is tried: the pointer, both keys and a direct invoke(). Focus is
  // forced here, because Tab would not stop at a disabled button.
  probe::click(*button);
  probe::focus(*button);
  probe::key(*button, "space");
  probe::key(*button, "Return");
  button->invoke();
  EXPECT_EQ(runs, 0);
  EXPECT_FALSE(probe::takes_focus(*button));
  EXPECT_EQ(probe::cursor(*button), "");
  // The disabled text loses its white but must stay readable, with a contrast of at least 3 to 1
  // against the button's own fill.
  EXPECT_NE(probe::text_color(*button), "#ffffff");
  EXPECT_GE(test::wcag_contrast(probe::text_color(*button), probe::fill(*button)), 3.0);

  // Enabling the same widget has to restore the tab stop, the cursor, the text colour and the
  // command together.
  button->set_enabled(true);
  EXPECT_TRUE(probe::takes_focus(*button));
  EXPECT_EQ(probe::cursor(*button), "hand2");
  EXPECT_EQ(probe::text_color(*button), "#ffffff");
  probe::click(*button);
  EXPECT_EQ(runs, 1);
}

TEST_F(WidgetsTest, AButtonLooksPressedWhileHeldDownInside) {
  int runs = 0;
  auto filled = Button::create(root(), {.text = "실행", .fill = Color("#2457f5"), .hover_fill = Color("#1742c7"),
                                        .command = [&] { ++runs; }});
  auto ghost = Button::create(root(), {.text = "설정", .fill = TRANSPARENT, .border_color = LINE, .border_width = 1});
  auto custom = Button::create(root(), {.text = "중지", .fill = FILL, .pressed_fill = Color("#c0c0c0")});
  for (Widget* widget : std::initializer_list<Widget*>{filled.get(), ghost.get(), custom.get()}) widget->pack();
  settle();
  const std::string window = probe::fill(root());

  probe::enter(*filled);
  probe::press(*filled);
  EXPECT_TRUE(filled->pressed());
  const std::string pressed = probe::fill(*filled);
  // Darker than the hover fill it starts from.
  EXPECT_NE(pressed, "#1742c7");
  // Contrast against black grows with a colour's luminance, so a lower ratio means a darker
  // colour. This checks the direction of the change without fixing the exact shade.
  EXPECT_LT(test::wcag_contrast(pressed, "#000000"), test::wcag_contrast("#1742c7", "#000000"));
  probe::release(*filled);
  EXPECT_FALSE(filled->pressed());
  // The pointer is still over the button after the release, so the hover fill comes back rather
  // than the normal one.
  EXPECT_EQ(probe::fill(*filled), "#1742c7");
  EXPECT_EQ(runs, 1);
  // Sliding off while held lets go of the look, and of the click.
  probe::click_and_slide_off(*filled);
  EXPECT_FALSE(filled->pressed());
  EXPECT_EQ(runs, 1);

  // The ghost button has no fill of its own to darken, so its pressed look must be derived from
  // the window colour behind it.
  probe::press(*ghost);
  const std::string ghost_pressed = probe::fill(*ghost);
  EXPECT_NE(ghost_pressed, window);
  EXPECT_LT(test::wcag_contrast(ghost_pressed, "#000000"), test::wcag_contrast(window, "#000000"));
  probe::release(*ghost);
  EXPECT_EQ(probe::fill(*ghost), window);

  // An explicit pressed fill is used exactly as given, with no darkening applied.
  probe::press(*custom);
  EXPECT_EQ(probe::fill(*custom), "#c0c0c0");
  probe::release(*custom);

  filled->set_enabled(false);
  probe::press(*filled);
  EXPECT_FALSE(filled->pressed());
  probe::release(*filled);
}

TEST_F(WidgetsTest, TabReachesAButtonAndSpaceOrReturnRunIt) {
  int first_runs = 0;
  int second_runs = 0;
  auto first = Button::create(root(), {.text = "하나", .command = [&] { ++first_runs; }});
  auto label = Label::create(root(), {.text = "레이블은 건너뜀"});
  auto disabled = Button::create(root(), {.text = "비활성", .enabled = false});
  auto second = Button::create(root(), {.text = "둘", .command = [&] { ++second_runs; }});
  for (Widget* widget : std::initializer_list<Widget*>{first.get(), label.get(), disabled.get(), second.get()}) {
    widget->pack();
  }
  settle();
  probe::focus(*first);
  // The focus change has to pass through the event loop before the path and the ring can be read.
  settle();
  ASSERT_EQ(probe::focus_path(), first->path());
  EXPECT_TRUE(probe::shows(*first, "ring"));

  // One Tab must pass over both the label and the disabled button that stand between the two
  // enabled ones.
  probe::key(*first, "Tab");
  settle();
  ASSERT_EQ(probe::focus_path(), second->path());
  EXPECT_TRUE(second->has_focus());
  EXPECT_FALSE(probe::shows(*first, "ring"));
  EXPECT_TRUE(probe::shows(*second, "ring"));

  probe::key(*second, "space");
  EXPECT_EQ(second_runs, 1);
  probe::key(*second, "Return");
  EXPECT_EQ(second_runs, 2);
  EXPECT_EQ(first_runs, 0);
}

TEST_F(WidgetsTest, UserTextIsShownLiterallyEverywhere) {
  // The string is full of Tcl syntax: command substitution in brackets, a variable, braces,
  // quotes, a backslash and a semicolon. If a call pasted it into a script unquoted, the text
  // would be altered or [exit 3] would run.
  const std::string hostile = "[exit 3] $x {a b} \"q\" \\n ; [set y 1]";
  auto label = Label::create(root(), {.text = hostile});
  auto button = Button::create(root(), {.text = hostile});
  auto selector = SegmentedButton::create(root(), {.values = std::vector<std::string>{hostile, "둘"}, .value = hostile});
  label->pack();
  button->pack();
  selector->pack();
  root().set_title(hostile);
  settle();
  EXPECT_EQ(probe::text(*label), hostile);
  EXPECT_EQ(probe::text(*button), hostile);
  label->set_text(hostile + " 2");
  EXPECT_EQ(probe::text(*label), hostile + " 2");

  app().clipboard_set(hostile);
  EXPECT_EQ(app().clipboard_get(), hostile);

  std::vector<MessageRequest> shown;
  // The hook receives the request in place of a box on the screen, and the true it returns becomes
  // the answer of ask_yes_no() below.
  app().set_message_hook([&](const MessageRequest& request) {
    shown.push_back(request);
    return true;
  });
  app().show_error(hostile, hostile);
  EXPECT_TRUE(app().ask_yes_no("Tavirel", hostile));
  ASSERT_EQ(shown.size(), 2U);
  EXPECT_EQ(shown[0].kind, MessageKind::error);
  EXPECT_EQ(shown[0].title, hostile);
  EXPECT_EQ(shown[1].kind, MessageKind::yes_no);
  EXPECT_EQ(shown[1].message, hostile);
  EXPECT_TRUE(app().root_exists());  // nothing was evaluated: no [exit 3]
}

TEST_F(WidgetsTest, UnchangedConfigurationMakesNoToolkitCall) {
  auto frame = Frame::create(root(), {.fill = FILL, .border_color = LINE, .border_width = 1, .corner_radius = 14});
  frame->pack({.padx = 10, .pady = 10});
  auto label = Label::create(*frame, {.text = "● 실행 중 · 1시간 5분", .text_color = Color("#087a50", "#2ecc71")});
  label->pack({.padx = 16, .pady = 16});
  auto button = Button::create(*frame, {.text = "■ 중지", .hover_fill = HOVER});
  button->pack();
  auto bar = ProgressBar::create(*frame, {.value = 0.5});
  bar->pack();
  auto selector = SegmentedButton::create(*frame, {.values = std::vector<std::string>{"밝게", "어둡게"}, .value = "밝게"});
  selector->pack();
  settle();

  // The count is taken after settle(), so drawing left over from the setup is not charged to the
  // calls that follow.
  const auto before = app().toolkit_calls();
  label->configure({.text = "● 실행 중 · 1시간 5분", .text_color = Color("#087a50", "#2ecc71")});
  label->set_text("● 실행 중 · 1시간 5분");
  // Options may be named again with their current value, including enabled, which was never set
  // explicitly and is true by default.
  button->configure({.text = "■ 중지", .hover_fill = HOVER, .enabled = true});
  frame->configure({.fill = FILL, .border_color = LINE});
  bar->set(0.5);
  selector->set("밝게");
  // The window already has this fill and the application is already in light mode, so neither call
  // has anything to redraw.
  root().set_fill(Color("#f2f5fa", "#08111f"));
  app().set_appearance_mode(Mode::light);
  EXPECT_EQ(app().toolkit_calls(), before);

  // A real change costs a command, and only on the widget it concerns.
  label->set_text("● 실행 중 · 1시간 6분");
  EXPECT_EQ(app().toolkit_calls(), before + 1);
}

TEST_F(WidgetsTest, RoundedCornersAreAntiAliasedAndScaled) {
  auto card = Frame::create(root(), {.fill = Color("#ffffff"), .border_color = Color("#e1e7f0"), .border_width = 1,
                                     .corner_radius = 14, .width = 200, .height = 100});
  card->pack({.padx = 20, .pady = 20});
  settle();
  // The corner image is as large as the radius times the scaling: 14 pixels here, and 14 * 1.5 =
  // 21 in the scaled run below.
  ASSERT_EQ(probe::corner_size(*card), 14);
  EXPECT_EQ(probe::corner_pixel(*card, 0, 0, 0), "#f2f5fa");     // outside
  EXPECT_EQ(probe::corner_pixel(*card, 0, 13, 13), "#ffffff");   // inside
  // In corner 3 the same coordinates name the opposite end of the arc: pixel 0, 0 faces the middle
  // of the card and has its fill.
  EXPECT_EQ(probe::corner_pixel(*card, 3, 0, 0), "#ffffff");     // mirrored
  // Pixels the arc crosses blend the colours instead of taking one of them
  // (a stair-stepped arc would have none).
  int blended = 0;
  for (int y = 0; y < 14; ++y) {
    for (int x = 0; x < 14; ++x) {
      const std::string pixel = probe::corner_pixel(*card, 0, x, y);
      // A pixel that is exactly the window, fill or border colour is not counted; any other colour
      // can only come from blending.
      if (pixel != "#f2f5fa" && pixel != "#ffffff" && pixel != "#e1e7f0") ++blended;
    }
  }
  EXPECT_GE(blended, 14);

  // The corner images outlive the widgets that showed them, so the next page
  // finds them (and their colours) ready on the X server.
  const std::string image = probe::corner_image(*card);
  card->destroy();
  card.reset();
  settle();
  EXPECT_TRUE(probe::image_shown(image));
  start(AppOptions{.scaling = 1.5});
  auto scaled = Frame::create(root(), {.fill = Color("#ffffff"), .corner_radius = 14, .width = 200, .height = 100});
  scaled->pack();
  settle();
  EXPECT_EQ(probe::corner_size(*scaled), 21);
  // Widget sizes are reported in unscaled units, so the width remains 200 although more pixels are
  // drawn.
  EXPECT_EQ(scaled->width(), 200);
}

TEST_F(WidgetsTest, LabelsSizeToTheirTextWrapAndMinimum) {
  auto one_line = Label::create(root(), {.text = "워크스페이스", .padx = 9});
  auto wrapped = Label::create(root(), {.text = std::string(40, 'w') + " " + std::string(40, 'w'), .wraplength = 200});
  auto fixed = Label::create(root(), {.text = "이름", .width = 150, .height = 40});
  for (Widget* widget : std::initializer_list<Widget*>{one_line.get(), wrapped.get(), fixed.get()}) widget->pack();
  settle();
  // The padding counts on both sides: 2 * 9 = 18 on top of the measured text.
  EXPECT_EQ(one_line->width(), app().text_width(Font{}, "워크스페이스") + 18);
  EXPECT_LE(wrapped->width(), 200 + 1);
  // The wrapped text needs at least two lines; two pixels of slack keep the comparison from
  // depending on exact line spacing.
  EXPECT_GT(wrapped->height(), 2 * one_line->height() - 2);
  // The short text needs less than 150 by 40, so the requested size decides.
  EXPECT_EQ(fixed->width(), 150);
  EXPECT_EQ(fixed->height(), 40);
}

TEST_F(WidgetsTest, DestroyingASubtreeEndsEveryWidgetInItAndLaterCallsDoNothing) {
  auto outer = Frame::create(root(), {.fill = FILL, .corner_radius = 12});
  outer->pack();
  auto inner = Frame::create(*outer);
  inner->pack();
  auto label = Label::create(*inner, {.text = "a"});
  label->pack();
  auto keep = Label::create(*outer, {.text = "b"});
  keep->pack();
  settle();
  // Only direct children count: inner and keep, but not the label inside inner.
  ASSERT_EQ(outer->children().size(), 2U);

  // The test still holds pointers to inner and label, so the objects stay valid while their
  // widgets are gone; exists() tells the two apart.
  inner->destroy();
  EXPECT_FALSE(inner->exists());
  EXPECT_FALSE(label->exists());
  EXPECT_TRUE(keep->exists());
  ASSERT_EQ(outer->children().size(), 1U);
  // Calls on an ended widget must return before they reach the toolkit, where its path no longer
  // names anything.
  const auto calls = app().toolkit_calls();
  label->set_text("changed");
  label->grid();
  inner->bind(Event::click, [](const EventInfo&) {});
  EXPECT_EQ(app().toolkit_calls(), calls);

  outer->destroy_children();
  EXPECT_TRUE(outer->children().empty());
  EXPECT_FALSE(keep->exists());
}

TEST_F(WidgetsTest, BindingsSeeClicksEnterLeaveAndSizeChanges) {
  auto frame = Frame::create(root(), {.fill = FILL, .corner_radius = 10, .width = 100, .height = 50, .fixed_size = true});
  frame->pack();
  std::vector<std::string> seen;
  EventInfo size;
  frame->bind(Event::click, [&](const EventInfo&) { seen.push_back("click"); });
  frame->bind(Event::enter, [&](const EventInfo&) { seen.push_back("enter"); });
  frame->bind(Event::leave, [&](const EventInfo&) { seen.push_back("leave"); });
  frame->bind(Event::configure, [&](const EventInfo& info) { size = info; });
  settle();
  // The bindings were made before the first settle(), so the initial layout already delivers a
  // size event.
  EXPECT_EQ(size.width, 100);
  probe::enter(*frame);
  probe::click(*frame);
  probe::leave(*frame);
  EXPECT_EQ(seen, (std::vector<std::string>{"enter", "click", "leave"}));
  frame->configure({.width = 160});
  settle();
  EXPECT_EQ(size.width, 160);
  frame->unbind(Event::click);
  probe::click(*frame);
  // The list still holds the three earlier entries, so the click after unbind() added nothing.
  EXPECT_EQ(seen.size(), 3U);
}

TEST_F(WidgetsTest, AFailureInAnyCallbackIsReportedAndTheLoopGoesOn) {
  int later = 0;
  // The returned lambda accepts any arguments, so one helper fits commands and timers without
  // parameters as well as bindings that receive an EventInfo.
  auto fail = [](const char* what) { return [what](auto&&...) { throw std::runtime_error(what); }; };
  auto button = Button::create(root(), {.text = "x", .command = fail("command")});
  auto frame = Frame::create(root(), {.width = 60, .height = 30, .fixed_size = true});
  button->pack();
  frame->pack();
  frame->bind(Event::click, fail("binding"));
  // The binding and the listener sit on the same click; both names must appear below, so a throw
  // in one may not keep the other from running.
  frame->add_listener(Event::click, fail("listener"));
  settle();
  probe::click(*button);
  probe::click(*frame);
  app().after(0, fail("timer"));
  app().after_idle(fail("idle"));
  app().handover().post(fail("handover"));
  // This timer is due after the failing ones, so its run shows that the loop survived them.
  app().after(20, [&] { ++later; });
  EXPECT_TRUE(probe::pump_until([&] { return later == 1; }, 10s));
  // The order in which idle work, timers and posted actions run is not fixed, so the names are
  // sorted before the comparison.
  std::sort(callback_failures_.begin(), callback_failures_.end());
  EXPECT_EQ(callback_failures_,
            (std::vector<std::string>{"binding", "command", "handover", "idle", "listener", "timer"}));
  callback_failures_.clear();
}

TEST_F(WidgetsTest, AScrollingViewLetsShortContentFillItAndScrollsOnlyTallContent) {
  auto view = ScrollableFrame::create(root(), {.width = 400, .height = 300});
  view->pack();
  auto heading = Label::create(*view, {.text = "위", .height = 50});
  heading->pack({.fill = Fill::x});
  auto card = Frame::create(*view, {.fill = FILL, .corner_radius = 14});
  card->pack({.fill = Fill::both, .expand = true});
  settle();
  // The expanding card gets what the heading leaves free: 300 - 50 = 250.
  EXPECT_EQ(card->height(), 250);
  EXPECT_FALSE(view->content_taller());
  // Content that fits must not move, so the wheel leaves the top at 0.
  probe::wheel(*card, -120);
  EXPECT_EQ(view->view_top(), 0);

  // With 900 more units beside the heading's 50, the content exceeds the view's 300 and becomes
  // scrollable.
  auto tall = Frame::create(*view, {.height = 900, .fixed_size = true});
  tall->pack({.fill = Fill::x});
  settle();
  EXPECT_TRUE(view->content_taller());
  EXPECT_EQ(card->height(), 1);  // no room left to share out: the card keeps what it asks for
  probe::wheel(*heading, -120);
  // One wheel step of -120 moves the view down by 40.
  EXPECT_EQ(view->view_top(), 40);

  // Removing the tall frame must also undo the scroll offset of 40, or the short content would
  // stay shifted.
  tall->destroy();
  settle();
  EXPECT_FALSE(view->content_taller());
  EXPECT_EQ(card->height(), 250);
  EXPECT_EQ(view->view_top(), 0);
}

TEST_F(WidgetsTest, TheScrollbarThumbOfAHugeContentCanBeDraggedEndToEnd) {
  // The view shows 1 % of the content: its thumb is drawn longer than that
  // share, and the whole drawn thumb takes hold of the view.
  auto view = ScrollableFrame::create(root(), {.width = 400, .height = 300});
  view->pack();
  // The returned pointer is not kept, yet the frame has to stay in the view, as the check for
  // taller content confirms.
  Frame::create(*view, {.height = 30000, .fixed_size = true})->pack({.fill = Fill::x});
  settle();
  ASSERT_TRUE(view->content_taller());
  const double share = 300.0 / 30000.0;
  const int bar = root().app().px(300);
  // At a scale of 1 a proportional thumb would be 300 * 0.01 = 3 pixels long, while the drawn one
  // is 28.
  const int thumb = root().app().px(28);
  // The press at 26 lies near the lower end of the drawn thumb, far outside its proportional 3
  // pixels. Moving by half the free travel, (300 - 28) / 2 = 136, must bring the top to half its
  // range, 0.99 / 2 = 0.495.
  probe::drag_scrollbar(*view, thumb - 2, thumb - 2 + (bar - thumb) / 2);
  settle();
  EXPECT_NEAR(view->top_fraction(), (1.0 - share) / 2, 0.01) << "the press missed the drawn thumb";
  // The thumb now starts near 136, so pressing at 138 takes hold of it just inside its upper end.
  const int middle = (bar - thumb) / 2 + 2;
  probe::drag_scrollbar(*view, middle, middle + bar);  // past the end of the bar
  settle();
  // The top stops at 0.99 rather than 1, because the last 1 % of the content fills the view.
  EXPECT_NEAR(view->top_fraction(), 1.0 - share, 0.001);
}

// Which of an idle callback and a due timer runs first depends on how busy the
// machine is, so only counts and the timer's earliest time are checked.
TEST_F(WidgetsTest, TimersRunOnceAndCancelledOnesNever) {
  std::vector<int> ran;
  const auto scheduled = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration timer_after{};
  app().after(30, [&] {
    ran.push_back(2);
    timer_after = std::chrono::steady_clock::now() - scheduled;
  });
  const TimerId cancelled = app().after(10, [&] { ran.push_back(99); });
  app().after_idle([&] { ran.push_back(1); });
  app().cancel(cancelled);
  // Cancelling an id that was not obtained from after() here must leave the pending timers alone.
  app().cancel(12345);
  EXPECT_TRUE(probe::pump_until([&] { return ran.size() >= 2; }, 5s));
  // The extra time lets a second run, or the cancelled timer's 99, show up in the list.
  probe::pump_until([] { return false; }, 50ms);
  std::sort(ran.begin(), ran.end());
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  EXPECT_GE(timer_after, 30ms);
}

TEST_F(WidgetsTest, SegmentedSelectorRunsItsCommandOnClickButNotOnSet) {
  std::vector<std::string> chosen;
  auto selector = SegmentedButton::create(root(), {.values = std::vector<std::string>{"밝게", "어둡게"}, .value = "밝게",
                                                   .width = 200,
                                                   .command = [&](const std::string& value) { chosen.push_back(value); }});
  selector->pack();
  settle();
  selector->set("어둡게");
  // A value that is not among the choices is ignored, and the earlier selection stays.
  selector->set("없는 값");
  EXPECT_EQ(selector->value(), "어둡게");
  EXPECT_TRUE(chosen.empty());
  // The right half is already selected by set(), so this also shows that a click runs the command
  // when the value does not change.
  probe::click(*selector);  // the centre lies on the border of the two halves: the right one
  ASSERT_EQ(chosen.size(), 1U);
  EXPECT_EQ(chosen.front(), "어둡게");
  probe::focus(*selector);
  settle();
  // Unlike set(), choosing with an arrow key counts as a user's choice and runs the command.
  probe::key(*selector, "Left");
  EXPECT_EQ(selector->value(), "밝게");
  EXPECT_EQ(chosen.back(), "밝게");
}

TEST_F(WidgetsTest, ProgressBarShowsItsBarOnlyAboveZero) {
  auto bar = ProgressBar::create(root(), {.width = 280});
  bar->pack();
  settle();
  EXPECT_FALSE(probe::shows(*bar, "bar"));
  bar->set(0.4);
  EXPECT_TRUE(probe::shows(*bar, "bar"));
  // Values above the range are clamped, so 7.0 is stored as 1.0.
  bar->set(7.0);
  EXPECT_DOUBLE_EQ(bar->value(), 1.0);
  bar->set(0.0);
  EXPECT_FALSE(probe::shows(*bar, "bar"));
}

TEST_F(WidgetsTest, WindowGeometryTitleAndClose) {
  // Texts and icons make fonts, which the toolkit frees itself with the window.
  Label::create(root(), {.text = "닫기 전", .icon = "✓"})->pack();
  root().set_geometry("640x480+10+20");
  root().set_min_size(300, 200);
  settle();
  // Only the size, the first seven characters, is compared; a window manager may place the window
  // somewhere other than 10, 20.
  EXPECT_EQ(root().geometry().substr(0, 7), "640x480");
  EXPECT_THROW(root().set_geometry("wide"), Error);
  EXPECT_GT(root().screen_width(), 0);
  EXPECT_EQ(root().state(), "normal");

  int closes = 0;
  // A close handler replaces the default closing, so the request is counted and the window stays
  // open.
  root().on_close([&] { ++closes; });
  probe::request_close();
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(app().root_exists());
  // Passing null removes the handler and brings the default back: the next request destroys the
  // window.
  root().on_close(nullptr);
  probe::request_close();
  EXPECT_FALSE(app().root_exists());
}

}  // namespace
}  // namespace tavirel::launcher::ui::tk
