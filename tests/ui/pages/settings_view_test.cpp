// The settings page in the launcher's real window: the facts (the server is
// the one that answered after a fail-over), the theme switch at once, stored,
// redrawn 300 ms later and in force after a restart of the window, the title
// bar asked for in the theme's colours, and the documents: where they are
// looked for, a missing one, and one the system has no program for.
#include "launcher/ui/pages/settings_view.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "launcher/app.h"
#include "launcher/release_client/transport_internal.h"
#include "launcher/run_settings.h"
#include "launcher/ui/pages/documents.h"
#include "launcher/ui/shell/launcher_app.h"
#include "support/loopback_server.h"
#include "support/scoped_env.h"
#include "support/test_programs.h"
#include "ui/pages_fixture.h"

namespace tavirel::launcher::ui {
namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;
namespace probe = tk::probe;
namespace fs = std::filesystem;

// A file name given in UTF-8: Windows would read a narrow string in the ANSI
// code page.
fs::path named(std::string_view utf8) { return platform::path_from_utf8(utf8); }

class SettingsTest : public test::PagesTest {
 protected:
  SettingsView& settings() { return show<SettingsView>("settings"); }
  // The window closes and the toolkit starts again as run() starts it.
  void restart_the_toolkit() {
    probe::request_close();
    window.reset();
    UiTest::start(app_options({}));
    app().set_message_hook([this](const tk::MessageRequest& request) {
      shown.push_back(request);
      return true;
    });
  }
  // A theme chosen on the settings page with the keyboard ("Left" light,
  // "Right" dark), as a click would choose it.
  void choose_theme(std::string_view key) {
    SettingsView& page = settings();
    probe::focus(page.theme());
    settle();
    probe::key(page.theme(), key);
    settle();
  }
  tk::Button& document_button(std::string_view label) {
    for (const auto& button : settings().document_buttons())
      if (button->text() == label) return *button;
    throw std::runtime_error("no document button " + std::string(label));
  }
};

TEST(DocumentLookupTest, BesideTheProgramFirstAndDocsBeforeTheFolderItself) {
  test::TempDir temp;
  const fs::path program = temp.path() / "program";
  const fs::path resources = temp.path() / "resources";
  const std::vector<fs::path> bases = {program, resources};
  const fs::path terms = named("이용약관.md");
  const struct {
    std::vector<fs::path> present;
    std::optional<fs::path> found;
  } cases[] = {
      {{}, std::nullopt},
      {{resources / terms}, resources / terms},
      {{resources / terms, resources / "docs" / terms}, resources / "docs" / terms},
      {{program / terms, resources / "docs" / terms}, program / terms},
      {{program / terms, program / "docs" / terms}, program / "docs" / terms},
      {{program / "docs" / named("개인정보처리방침.md")}, std::nullopt},
  };
  for (const auto& c : cases) {
    fs::remove_all(program);
    fs::remove_all(resources);
    for (const fs::path& file : c.present) test::write_file(file, "# 문서\n");
    EXPECT_EQ(find_document("이용약관", bases), c.found) << c.present.size();
  }
  fs::create_directories(program / "docs" / terms);  // a folder of that name is no document
  EXPECT_EQ(find_document("이용약관", {program}), std::nullopt);
}

TEST_F(SettingsTest, FactsNameTheServerThatAnswered) {
  // The configured server refuses; the next address of the production server
  // answers and becomes the one in use.
  const std::string refused = "http://127.0.0.1:" + std::to_string(test::refused_port());
  const ScopedSettings<transport::Settings> deployment(transport::settings(), [&](transport::Settings& s) {
    s.default_server_url = refused;
    s.fallback_server_urls = {server.url()};
  });
  const std::string configured = transport::SERVER_URL;
  transport::SERVER_URL = refused;
  transport::_forget_active_server_url();
  start({{"releases", {release("quill", "1.0")}}});
  ASSERT_EQ(transport::active_server_url(), server.url());

  SettingsView& page = settings();
  EXPECT_EQ(page.facts(), (std::vector<std::string>{"v" + std::string(APP_VERSION), server.url(),
                                                    fs::absolute(paths::root()).string()}));
  transport::SERVER_URL = configured;
  transport::_forget_active_server_url();

  probe::click(page.open_folder_button());
  settle();
  ASSERT_FALSE(opened().empty());
  EXPECT_EQ(opened().back(), fs::absolute(paths::root()).string());
}

TEST_F(SettingsTest, TheThemeSwitchesAtOnceIsStoredAndOpensTheNextWindow) {
  MainFrame* main = &start({{"releases", {release("quill", "1.0")}}});
  SettingsView* page = &settings();
  EXPECT_EQ(page->theme().value(), "밝게");
  const int rebuilds = page->rebuilds();

  probe::focus(page->theme());
  settle();
  const auto chosen = std::chrono::steady_clock::now();
  probe::key(page->theme(), "Right");  // "어둡게", as a click would choose it
  settle();
  EXPECT_EQ(app().appearance_mode(), tk::Mode::dark);
  EXPECT_EQ(probe::fill(main->frame()), hex(BG, tk::Mode::dark)) << "every widget at once";
  EXPECT_EQ(probe::fill(main->sidebar().frame()), hex(PANEL, tk::Mode::dark));
  EXPECT_EQ(ui_settings::load()["appearance"], "dark");
  EXPECT_TRUE(probe::pump_until([&] { return page->rebuilds() != rebuilds; }, 10s));
  EXPECT_EQ(page->rebuilds(), rebuilds + 1);
  EXPECT_GE(std::chrono::steady_clock::now() - chosen, THEME_REDRAW_DELAY) << "the page is redrawn only later";
  EXPECT_EQ(page->theme().value(), "어둡게") << "the redrawn page shows the mode in force";
  EXPECT_EQ(main->selected(), "settings");

  // The window closes and the launcher starts again: dark from the start.
  restart_the_toolkit();
  main = &open();
  settle();
  EXPECT_EQ(probe::fill(main->frame()), hex(BG, tk::Mode::dark));
  page = &settings();
  EXPECT_EQ(page->theme().value(), "어둡게");

  probe::focus(page->theme());
  settle();
  probe::key(page->theme(), "Left");
  settle();
  EXPECT_EQ(app().appearance_mode(), tk::Mode::light);
  EXPECT_EQ(ui_settings::load()["appearance"], "light");
  EXPECT_EQ(stored_appearance(), tk::Mode::light);
}

// What the launcher asks of the system for its title bar, for the test's length.
struct RecordedTitleBars {
  std::vector<TitleBarRequest> requests;
  TitleBarRecorder previous =
      set_title_bar_recorder([this](const TitleBarRequest& request) { requests.push_back(request); });
  RecordedTitleBars() = default;
  RecordedTitleBars(const RecordedTitleBars&) = delete;
  RecordedTitleBars& operator=(const RecordedTitleBars&) = delete;
  ~RecordedTitleBars() { set_title_bar_recorder(std::move(previous)); }
};

// The system draws the title bar on Windows: the launcher asks for the theme's
// for the frame the toolkit names, before the window first shows and at each
// switch. Windows takes it (Wine takes any attribute); under X11 the window
// manager draws the title bar and nothing is taken.
TEST_F(SettingsTest, TheTitleBarFollowsTheThemeFromTheFirstShow) {
#ifdef _WIN32
  constexpr bool TAKEN = true;
#else
  constexpr bool TAKEN = false;
#endif
  RecordedTitleBars title_bars;
  const auto& requests = title_bars.requests;
  const auto expect_asked = [&](bool dark) {
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().native_window, std::stoull(probe::window_frame(), nullptr, 16));
    EXPECT_EQ(requests.back().dark, dark);
    EXPECT_EQ(requests.back().taken, TAKEN);
  };
  start({{"releases", {release("quill", "1.0")}}});
  choose_theme("Right");
  ASSERT_EQ(requests.size(), 1U);
  expect_asked(true);

  // The launcher starts again in the stored dark theme.
  restart_the_toolkit();
  ASSERT_EQ(requests.size(), 2U) << "asked while the toolkit made the window, before it showed";
  expect_asked(true);
  open();
  settle();
  choose_theme("Left");
  ASSERT_EQ(requests.size(), 3U);
  expect_asked(false);
}

TEST_F(SettingsTest, DocumentsAreOpenedOrReportedMissing) {
  start({{"releases", {release("quill", "1.0")}}});
  test::TempDir program;
  test::TempDir resources;
  settings().set_document_bases({program.path(), resources.path()});
  ASSERT_EQ(settings().document_buttons().size(), 3U);
  EXPECT_EQ(test::PagesTest::texts(settings().document_buttons()),
            (std::vector<std::string>{"이용약관", "개인정보처리방침", "환불 정책"}));

  probe::click(document_button("환불 정책"));
  settle();
  EXPECT_EQ(boxes().back(), "info: 환불 정책 문서를 찾지 못했습니다.\n고객센터로 문의하시면 안내해 드리겠습니다.");
  EXPECT_TRUE(opened().empty());

  const fs::path refund = program.path() / "docs" / named("환불정책.md");
  test::write_file(resources.path() / named("환불정책.md"), "# 환불 정책\n");
  test::write_file(refund, "# 환불 정책\n");
  const std::size_t boxes_before = shown.size();
  std::vector<platform::LaunchRequest> requests;
  const platform::LaunchRecorder fixture =
      platform::set_launch_recorder([&](const platform::LaunchRequest& request) { requests.push_back(request); });
  probe::click(document_button("환불 정책"));
  settle();
  platform::set_launch_recorder(fixture);
  EXPECT_EQ(shown.size(), boxes_before);
  ASSERT_EQ(requests.size(), 1U);
  const platform::LaunchRequest& request = requests.back();
#ifdef _WIN32
  // With the shell's program for ".md", or in Notepad where it has none (a new
  // Windows, Wine).
  if (request.kind == platform::LaunchRequest::Kind::start_detached) {
    EXPECT_EQ(platform::path_from_utf8(request.program).filename(), fs::path(L"notepad.exe")) << request.program;
    EXPECT_EQ(request.arguments, std::vector<std::string>{platform::path_to_utf8(refund)});
  } else {
    EXPECT_EQ(request.program, platform::path_to_utf8(refund));
  }
  GTEST_SKIP() << "Windows finds a document's program by its type, never on PATH, and opens a type it has none "
                  "for in Notepad: no opener can be taken away";
#else
  EXPECT_EQ(request.kind, platform::LaunchRequest::Kind::shell_open);
  EXPECT_EQ(request.program, platform::path_to_utf8(refund));
#endif

  // No program to open it with: the system's opener cannot be found.
  const platform::LaunchRecorder recorder = platform::set_launch_recorder({});
  {
    const test::ScopedEnv path("PATH", platform::path_to_utf8(program.path()));
    probe::click(document_button("환불 정책"));
    settle();
  }
  platform::set_launch_recorder(recorder);
  EXPECT_EQ(boxes().back(),
            "error: 환불 정책 문서를 열 프로그램을 찾지 못했습니다. 아래 파일을 메모장 같은 편집기로 열어 주세요.\n" +
                platform::path_to_utf8(refund));
}

TEST_F(SettingsTest, TheShippedDocumentsLieBesideTheProgram) {
  // The build puts them in "docs" beside the launcher; the test program sits
  // in another folder of the same build.
  const fs::path launcher_docs = fs::path(TAVIREL_EXE).parent_path() / "docs";
  for (const Document& document : DOCUMENTS) {
    const auto found = find_document(document.name, {fs::path(TAVIREL_EXE).parent_path()});
    ASSERT_TRUE(found) << document.name;
    EXPECT_EQ(*found, launcher_docs / named(std::string(document.name) + ".md"));
    std::ifstream in(*found);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("PC"), std::string::npos) << document.name << " says where the programs run";
  }
}

}  // namespace
}  // namespace tavirel::launcher::ui

namespace tavirel::launcher::ui {
namespace {

// The run settings: the start at sign-in writes the desktop's entry for this
// program (and removes it), the restore switch is stored.
TEST_F(SettingsTest, TheRunSwitchesChangeTheDesktopEntryAndTheStoredSetting) {
  MainFrame& main = start({{"releases", {release("quill", "1.0")}}});
  SettingsView* page = &settings();
  EXPECT_EQ(page->sign_in().value(), "끔");
  EXPECT_EQ(page->restore().value(), "끔");
  ASSERT_FALSE(platform::starts_at_sign_in(APP_NAME));

  probe::focus(page->sign_in());
  settle();
  probe::key(page->sign_in(), "Left");  // "켬"
  settle();
  EXPECT_TRUE(platform::starts_at_sign_in(APP_NAME));
  probe::focus(page->restore());
  settle();
  probe::key(page->restore(), "Left");
  settle();
  EXPECT_TRUE(run_settings::restores_previous());
  EXPECT_TRUE(run_settings::restore_asked()) << "a choice made here is never asked about";

  main.select("home");
  page = &settings();
  EXPECT_EQ(page->sign_in().value(), "켬");
  EXPECT_EQ(page->restore().value(), "켬");
  probe::focus(page->sign_in());
  settle();
  probe::key(page->sign_in(), "Right");
  settle();
  EXPECT_FALSE(platform::starts_at_sign_in(APP_NAME));
  EXPECT_TRUE(shown.empty());
}

}  // namespace
}  // namespace tavirel::launcher::ui
