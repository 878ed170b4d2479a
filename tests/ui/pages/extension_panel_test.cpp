// The Chrome extension guide on the extension product's page, in the launcher's
// real window: the steps before the download, a real download from the
// development release server and the steps after it, the folder's path and
// its copy on the clipboard, a folder deleted since, and Chrome missing or
// present (found where the system looks: Windows its install folders, POSIX
// the PATH; its start is recorded, never made).
#include "launcher/ui/pages/extension_panel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "launcher/installer/chrome.h"
#include "support/scoped_env.h"
#include "ui/pages_fixture.h"

namespace tavirel::launcher::ui {
namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;
namespace probe = tk::probe;
namespace fs = std::filesystem;

// The tests compare the guide before and after a download and with or without Chrome. download()
// calls start() itself, so a test uses one or the other, and it leaves "sidekick" installed with
// real files. chrome_places_in_bin() and fake_chrome() share the `bin` folder: the first redirects
// the search there, the second puts a program where that search looks.
class ExtensionPanelTest : public test::PagesTest {
 protected:
  test::TempDir bin;
  const Json manifest = {{"releases", {release("sidekick", "1.4.0"), release("quill", "1.0")}}};

  // Each call opens the page again, so the panel reflects the store and the folder as they are at
  // that moment. EXPECT is used because ASSERT returns without a value, which does not compile in
  // a function returning a reference.
  ExtensionPanel& panel() {
    ExtensionPanel* found = detail("sidekick").extension_panel();
    EXPECT_NE(found, nullptr);
    return *found;
  }
  // Downloads the extension through its page's first step and waits until
  // the page has been rebuilt without the job.
  void download() {
    // The archive has to be on the server before the click, since the first step downloads it for
    // real.
    server.publish("sidekick", "1.4.0",
                   {{.name = "sidekick/manifest.json", .data = R"({"manifest_version": 3})"},
                    {.name = "sidekick/content.js", .data = "// helper"}});
    MainFrame& main = start(manifest);
    ExtensionPanel& before = panel();
    ASSERT_NE(before.steps()[0].button, nullptr);
    probe::click(*before.steps()[0].button);
    // An empty job list alone would not do, as it is also empty before the download begins; the
    // store entry shows that the install went through.
    ASSERT_TRUE(probe::pump_until([&] { return main.state().jobs().empty() && store::get("sidekick"); }, 20s));
    settle();
  }
  // Where this system looks for Chrome, pointed at `bin`: Windows Chrome's
  // install folders, POSIX the PATH.
  std::vector<std::unique_ptr<test::ScopedEnv>> chrome_places_in_bin() {
    // Callers keep the returned guards in a local for as long as they click, since the redirected
    // variables are meant to last only that long.
    std::vector<std::unique_ptr<test::ScopedEnv>> places;
#ifdef _WIN32
    const std::pair<const char*, const char*> folders[] = {
        {"PROGRAMFILES", "pf"}, {"PROGRAMFILES(X86)", "pf86"}, {"LOCALAPPDATA", "local"}};
    // Each variable gets its own subfolder of `bin`. None of them holds a program until
    // fake_chrome() writes one, so a Chrome installed on the test machine is not found there.
    for (const auto& [name, folder] : folders)
      places.push_back(std::make_unique<test::ScopedEnv>(name, platform::path_to_utf8(bin / folder)));
#else
    // PATH is replaced, not extended, so a browser elsewhere on the machine's own PATH cannot be
    // picked up.
    places.push_back(std::make_unique<test::ScopedEnv>("PATH", platform::path_to_utf8(bin.path())));
#endif
    return places;
  }
  // A Chrome there, installed for this user (its start is recorded, never made).
  std::string fake_chrome() {
#ifdef _WIN32
    // "local" has to match the folder that LOCALAPPDATA is pointed at above, or the search would
    // miss the program.
    const fs::path program = bin / "local" / "Google" / "Chrome" / "Application" / "chrome.exe";
#else
    const fs::path program = bin / "google-chrome";
#endif
    test::write_file(program, "#!/bin/sh\nexit 0\n");
    // owner_all includes the execute permission, which a lookup on the PATH normally requires.
    fs::permissions(program, fs::perms::owner_all);
    return platform::path_to_utf8(program);
  }
};

TEST_F(ExtensionPanelTest, BeforeTheDownloadOnlyTheFirstStepCanBeTaken) {
  start(manifest);
  ProductDetail& page = detail("sidekick");
  EXPECT_EQ(test::PagesTest::texts(page.actions()), (std::vector<std::string>{"1단계 · 확장 파일 다운로드"}));
  ExtensionPanel& guide = *page.extension_panel();
  ASSERT_EQ(guide.steps().size(), 3U);
  const std::vector<std::string> titles = {"확장 파일 다운로드", "크롬 확장 관리 열기", "압축해제된 확장 프로그램 등록"};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const ExtensionPanel::Step& step = guide.steps()[i];
    EXPECT_EQ(step.title->text(), titles[i]);
    EXPECT_EQ(step.mark->text(), std::to_string(i + 1));
    EXPECT_EQ(probe::screen_rect(*step.mark).width, 32);
    // Only step 0 is active: accent mark, normal title and a button. Steps 1 and 2 are muted and
    // have no button at all, rather than a disabled one.
    const bool first = i == 0;
    EXPECT_EQ(probe::fill(*step.mark), first ? hex(ACCENT) : hex(GRAY_SOFT));
    EXPECT_EQ(probe::text_color(*step.mark), first ? "#ffffff" : hex(LOCKED_MARK));
    EXPECT_EQ(probe::text_color(*step.title), first ? hex(TEXT) : hex(MUTED));
    EXPECT_EQ(step.button != nullptr, first);
  }
  EXPECT_EQ(guide.steps()[0].button->text(), "다운로드 시작");
  EXPECT_EQ(guide.steps()[0].description->text(), "Brisko Sidekick 확장 파일을 Tavirel에 안전하게 설치합니다.");
  ASSERT_NE(guide.hint(), nullptr);
  EXPECT_EQ(guide.hint()->text(), "먼저 1단계 다운로드를 완료하면 다음 버튼이 자동으로 열립니다.");
  EXPECT_EQ(guide.path_label(), nullptr);
}

// The steps name the extension they guide through, not one of the catalog's.
TEST_F(ExtensionPanelTest, TheStepsNameTheExtensionTheyAreFor) {
  // "clipnote" is installed and "tabpal" is not, so one manifest yields both versions of the
  // texts.
  install("clipnote", "3.1", Json(), "extension");
  start({{"releases",
          {release("tabpal", "2.0", {{"kind", "extension"}, {"display_name", "탭 도우미"}}),
           release("clipnote", "3.1", {{"kind", "extension"}, {"display_name", "Clipnote"}})}}});
  ExtensionPanel* before = detail("tabpal").extension_panel();
  ASSERT_NE(before, nullptr);
  EXPECT_EQ(before->steps()[0].description->text(), "탭 도우미 확장 파일을 Tavirel에 안전하게 설치합니다.");
  EXPECT_EQ(before->steps()[2].description->text(), "설치 폴더를 선택하면 크롬 도구모음에 탭 도우미가 추가됩니다.");
  ExtensionPanel* after = detail("clipnote").extension_panel();
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after->steps()[0].description->text(), "Clipnote 3.1 버전이 준비됐습니다.");
  EXPECT_EQ(after->steps()[1].description->text(),
            "오른쪽 위의 '개발자 모드'를 켜고, 기존 Clipnote가 있으면 한 번 제거해 주세요.");
}

TEST_F(ExtensionPanelTest, AfterTheDownloadTheFolderIsShownOpenedAndCopied) {
  download();
  ProductDetail& page = detail("sidekick");
  EXPECT_EQ(test::PagesTest::texts(page.actions()), (std::vector<std::string>{"2단계 · 크롬 등록 시작", "제거"}));
  ExtensionPanel& guide = *page.extension_panel();
  ASSERT_EQ(guide.steps().size(), 3U);
  const ExtensionPanel::Step& done = guide.steps()[0];
  EXPECT_EQ(done.mark->icon(), "✓");
  EXPECT_EQ(probe::text_color(*done.mark), hex(GREEN));
  EXPECT_EQ(probe::fill(*done.mark), hex(GREEN_SOFT));
  EXPECT_EQ(done.title->text(), "확장 파일 다운로드 완료");
  EXPECT_EQ(done.description->text(), "Brisko Sidekick 1.4.0 버전이 준비됐습니다.");
  EXPECT_EQ(done.button, nullptr);
  // Steps 2 and 3 open together once the files are there; neither waits for the other.
  for (std::size_t i : {1U, 2U}) {
    EXPECT_EQ(probe::fill(*guide.steps()[i].mark), hex(ACCENT)) << i;
    ASSERT_NE(guide.steps()[i].button, nullptr) << i;
  }
  EXPECT_EQ(guide.steps()[1].button->text(), "확장 관리 열기");
  EXPECT_EQ(guide.steps()[2].button->text(), "설치 폴더 열기");
  EXPECT_EQ(guide.hint(), nullptr);

  ASSERT_NE(guide.path_label(), nullptr);
  const std::string path = guide.path_label()->text();
  // The path has to name the folder that directly holds manifest.json, since that is the folder
  // Chrome must be given when an unpacked extension is loaded.
  EXPECT_TRUE(fs::is_regular_file(platform::path_from_utf8(path) / "manifest.json")) << path;
  EXPECT_EQ(path, platform::path_to_utf8(*installer::extension_dir("sidekick")));

  probe::click(*guide.steps()[2].button);
  settle();
  ASSERT_FALSE(opened().empty());
  // The opened folder is compared with the text on the label, so what the user reads and what the
  // button opens cannot drift apart.
  EXPECT_EQ(opened().back(), path);

  const std::size_t boxes_before = shown.size();
  probe::click(*guide.copy_button());
  settle();
  EXPECT_EQ(app().clipboard_get(), path);
  ASSERT_EQ(shown.size(), boxes_before + 1);
  EXPECT_EQ(boxes().back(),
            "info: 폴더 경로를 복사했습니다.\n크롬의 폴더 선택 창에서 붙여넣기(Ctrl+V) 하면 됩니다.");
}

TEST_F(ExtensionPanelTest, AFolderDeletedSinceIsShownAsADashAndReported) {
  download();
  const fs::path folder = *installer::extension_dir("sidekick");
  // This panel is built while the folder exists and clicked after it is gone, so it still has its
  // buttons and has to notice the loss at the click.
  ExtensionPanel& built_before = panel();
  fs::remove_all(folder);
  // Buttons of a page built while the folder was there look it up again.
  app().clipboard_set("before");
  probe::click(*built_before.copy_button());
  settle();
  // The marker text placed on the clipboard is still there: a failed copy leaves the user's
  // clipboard alone.
  EXPECT_EQ(app().clipboard_get(), "before");
  EXPECT_EQ(boxes().back(), "error: 확장 폴더를 찾지 못했습니다. 다시 다운로드해 주세요.");

  // The store still lists the product although its files are gone, so the new page keeps the guide
  // for an installed extension and shows "-" in place of the path.
  ExtensionPanel& guide = panel();
  ASSERT_NE(guide.path_label(), nullptr);
  EXPECT_EQ(guide.path_label()->text(), "-");
  const std::size_t opens = opened().size();
  const std::size_t boxes_before = shown.size();
  probe::click(*guide.steps()[2].button);
  settle();
  // Nothing new was opened and exactly one box was added, so the click ended in the message alone.
  EXPECT_EQ(opened().size(), opens);
  ASSERT_EQ(shown.size(), boxes_before + 1);
  EXPECT_EQ(boxes().back(), "error: 확장 폴더를 찾지 못했습니다. 다시 다운로드해 주세요.");
}

TEST_F(ExtensionPanelTest, ChromeIsOpenedOnItsExtensionsPageOrTheUserIsToldHow) {
  install("sidekick", "1.4.0", Json(), "extension");
  start(manifest);
  const std::string told =
      "info: 크롬을 찾지 못했습니다. 크롬을 설치한 뒤 다시 시도해 주세요.\n(크롬 주소창에 chrome://extensions 를 "
      "직접 입력해도 됩니다)";
  {
    // The search places are redirected for this block only; they are set again below, once the
    // program has been written.
    const auto places = chrome_places_in_bin();  // no Chrome anywhere
    probe::click(*panel().steps()[1].button);
    settle();
    EXPECT_EQ(boxes().back(), told);
    // The page's main button and the guide's second step lead to the same action, so both have to
    // give the same message.
    probe::click(*detail("sidekick").actions()[0]);  // "2단계 · 크롬 등록 시작"
    settle();
    EXPECT_EQ(boxes().back(), told);
  }
  const std::string chrome = fake_chrome();
  const auto places = chrome_places_in_bin();
  const std::size_t boxes_before = shown.size();
  probe::click(*panel().steps()[1].button);
  settle();
  // With Chrome found there is no message box, and the last recorded start is the program written
  // into `bin`.
  EXPECT_EQ(shown.size(), boxes_before);
  ASSERT_FALSE(opened().empty());
  EXPECT_EQ(opened().back(), chrome);
}

}  // namespace
}  // namespace tavirel::launcher::ui
