// The layer's own message boxes, shown for real (no message hook): what each
// kind shows, the answers by keyboard, the grab over the main window and the
// window's own keys, opening while idle work never runs out, and both themes.
#include "launcher/ui/tk/message_box.h"

#include <chrono>
#include <functional>

#include "ui/ui_fixture.h"

namespace tavirel::test {
namespace {

using namespace std::chrono_literals;
namespace probe = tk::probe;

class MessageBoxTest : public UiTest {
 protected:
  // Once a dialog is on the screen with the focus, `act` runs in the event loop the box
  // itself runs; a box that never shows is closed after ten seconds, and the
  // test fails.
  void when_shown(std::function<void(const std::string&)> act) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    poll_ = [this, act = std::move(act), deadline] {
      const std::vector<std::string> shown = probe::shown_dialogs();
      // Shown, and holding the keyboard focus: under Wine a box is on the
      // screen a moment before the focus moves into it from the window.
      const std::string focus = probe::focus_path();
      if (!shown.empty() && focus.rfind(shown.back() + ".", 0) == 0 && !probe::focus_text().empty()) {
        dialog_ = shown.back();
        act(dialog_);
        // An answer that did not close the box fails the test, not the run.
        app().after(10000, [dialog = dialog_] {
          for (const std::string& path : probe::shown_dialogs()) {
            if (path != dialog) continue;
            ADD_FAILURE() << "the box stayed up after its answer";
            probe::destroy(path);
          }
        });
        return;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "no message box within 10 s";
        for (const std::string& path : shown) probe::destroy(path);
        return;
      }
      app().after(5, poll_);
    };
    app().after(0, poll_);
  }
  bool ask(std::function<void(const std::string&)> act) {
    when_shown(std::move(act));
    return app().ask_yes_no("Tavirel", "모두 중지할까요?");
  }

  std::function<void()> poll_;
  std::string dialog_;
};

TEST_F(MessageBoxTest, EachKindShowsItsBadgeTheMessageAndKoreanButtons) {
  settle();
  const struct {
    tk::MessageKind kind;
    std::vector<std::string> texts;
  } cases[] = {
      {tk::MessageKind::error, {"Tavirel", "!", "설치에 실패했습니다.", "확인"}},
      {tk::MessageKind::warning, {"Tavirel", "!", "설치에 실패했습니다.", "확인"}},
      {tk::MessageKind::info, {"Tavirel", "i", "설치에 실패했습니다.", "확인"}},
      {tk::MessageKind::yes_no, {"Tavirel", "?", "설치에 실패했습니다.", "아니오", "예"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> texts;
    std::string focused;
    when_shown([&](const std::string& dialog) {
      texts = probe::texts_in(dialog);
      focused = probe::focus_text();
      probe::key_to_focus("Return");
    });
    const bool yes = tk::show_message_box(app(), {c.kind, "Tavirel", "설치에 실패했습니다."}, {});
    EXPECT_EQ(texts, c.texts) << "the title, the badge, the message, the buttons";
    EXPECT_EQ(focused, c.kind == tk::MessageKind::yes_no ? "예" : "확인") << "the first answer has the keyboard";
    EXPECT_EQ(yes, c.kind == tk::MessageKind::yes_no) << "Return answers with the focused button";
    EXPECT_TRUE(probe::shown_dialogs().empty()) << "the box is gone once answered";
  }
}

TEST_F(MessageBoxTest, EscapeAndTheOtherButtonAnswerNo) {
  settle();
  EXPECT_FALSE(ask([](const std::string&) { probe::key_to_focus("Escape"); }));
  // Keys as a person types them: each after the focus change the one before made.
  auto type = [](std::initializer_list<std::string_view> keys) {
    for (std::string_view key : keys) {
      probe::key_to_focus(key);
      probe::settle();
    }
  };
  std::string after_tab;
  EXPECT_FALSE(ask([&](const std::string&) {
    type({"Tab"});
    after_tab = probe::focus_text();
    type({"space"});
  }));
  EXPECT_EQ(after_tab, "아니오");
  EXPECT_TRUE(ask([&](const std::string&) { type({"Tab", "Tab", "Return"}); })) << "Tab goes round to \"예\"";
}

// Return answers with the default button even while the focus lies on the
// box itself rather than on one of its buttons.
TEST_F(MessageBoxTest, ReturnAnswersWithTheDefaultWhereverTheFocusIsInTheBox) {
  settle();
  EXPECT_TRUE(ask([](const std::string& dialog) {
    tk::probe::focus_window(dialog);
    probe::settle();
    probe::key_to_focus("Return");
  }));
}

// The main window keeps drawing while a box is up, but the box holds the
// pointer: a click on the window does nothing, and the keyboard focus goes
// back where it was once the box closes.
TEST_F(MessageBoxTest, TheBoxHoldsThePointerAndGivesTheFocusBack) {
  int clicks = 0;
  auto button = tk::Button::create(root(), {.text = "뒤", .command = [&] { ++clicks; }});
  button->pack();
  settle();
  probe::focus(*button);
  settle();
  const std::string before = probe::focus_path();
  int ticks = 0;
  bool ticking = true;
  std::function<void()> tick = [&] {
    ++ticks;
    if (ticking) app().after(10, tick);
  };
  app().after(10, tick);
  std::string grab;
  ask([&](const std::string&) {
    const int seen = ticks;
    probe::pump_until([&] { return ticks > seen + 2; }, 5s);
    probe::click(*button);
    grab = probe::focus_text();
    probe::key_to_focus("Escape");
  });
  ticking = false;
  EXPECT_EQ(clicks, 0) << "the click went to the box's grab";
  EXPECT_EQ(grab, "예");
  EXPECT_EQ(probe::focus_path(), before);
  probe::click(*button);
  EXPECT_EQ(clicks, 1) << "the window answers again";
}

// A window whose idle work keeps coming back (a layout that never settles)
// must not keep a box from showing: the toolkit's own box waited for the idle
// work to run out, for ever.
TEST_F(MessageBoxTest, ABoxOpensWhileIdleWorkNeverRunsOut) {
  settle();
  int idle_runs = 0;
  bool stop = false;
  std::function<void()> again = [&] {
    ++idle_runs;
    if (!stop) app().after_idle(again);
  };
  app().after_idle(again);
  const auto asked = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration open_after{};
  EXPECT_TRUE(ask([&](const std::string&) {
    open_after = std::chrono::steady_clock::now() - asked;
    probe::key_to_focus("Return");
  }));
  stop = true;
  settle();
  EXPECT_GT(idle_runs, 0);
  EXPECT_LT(open_after, 10s);
}

TEST_F(MessageBoxTest, TheBoxTakesTheLookItIsGivenInEitherTheme) {
  tk::MessageBoxLook look;
  look.fill = tk::Color{"#fafafa", "#13223d"};
  for (const tk::Mode mode : {tk::Mode::light, tk::Mode::dark}) {
    app().set_appearance_mode(mode);
    settle();
    std::string fill;
    when_shown([&](const std::string& dialog) {
      fill = probe::dialog_fill(dialog);
      probe::key_to_focus("Return");
    });
    tk::show_message_box(app(), {tk::MessageKind::info, "Tavirel", "완료"}, look);
    EXPECT_EQ(fill, tk::to_hex(look.fill.value(mode)));
  }
}

}  // namespace
}  // namespace tavirel::test
