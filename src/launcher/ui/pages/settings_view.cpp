/*
 * Builds the settings page anew on every reload: a card of facts with the theme switch, two
 * buttons, the run switches and the document buttons. Nothing is updated in place, so the widget
 * pointers the class keeps belong to the latest build. Handlers capture the main frame, and those
 * that need the page look it up by its key when clicked. Run switches go straight to the
 * controller, while a theme choice passes through change_theme, which stores it and redraws a
 * little later.
 */
#include "launcher/ui/pages/settings_view.h"

#include "launcher/app.h"
#include "launcher/paths.h"
#include "launcher/release_client/transport.h"
#include "launcher/ui/pages/detail_view.h"
#include "launcher/ui/pages/documents.h"
#include "launcher/ui/pages/page_parts.h"
#include "launcher/ui/shell/main_frame.h"
#include "launcher/ui_settings.h"
#include "platform/platform.h"

namespace tavirel::launcher::ui {

namespace {

constexpr int SIDE = 28;
constexpr int LABEL_WIDTH = 110;
// The run settings' names are long; their switches line up in a column of their own.
constexpr int RUN_LABEL_WIDTH = 300;

// Serves both the fact line and the open button. With the error_code overload a path that cannot
// be made absolute does not throw; the root is then used just as paths::root() gave it.
std::string data_folder() {
  std::error_code error;
  const std::filesystem::path root = paths::root();
  const std::filesystem::path full = std::filesystem::absolute(root, error);
  return platform::path_to_utf8(error ? root : full);
}

}  // namespace

SettingsView::SettingsView(tk::Widget& content, MainFrame& main)
    : main_(main), page_(RepaintSafeScrollableFrame::create(content, {.fill = BG})), bases_(document_bases()) {
  smooth_wheel(*page_);
}

void SettingsView::reload() {
  ++rebuilds_;
  begin_redraw(*page_, navigated_to(main_, *this));
  page_->destroy_children();
  facts_.clear();
  // Must be empty before the buttons are built again: the loop below recognises its first button
  // by documents_.empty().
  documents_.clear();
  MainFrame* window = &main_;

  tk::Label::create(*page_, {.text = "설정", .text_color = TEXT, .font = font(22, true)})
      ->pack({.anchor = tk::Anchor::w, .padx = {SIDE, 0}, .pady = {20, 8}});

  auto facts = card(*page_);
  facts->pack({.fill = tk::Fill::x, .padx = SIDE});
  // The order is fixed, since the rows below and facts() go by index: 0 version, 1 server, 2
  // folder. A version of 1.4.0 would show as "v1.4.0".
  facts_ = {"v" + std::string(APP_VERSION), transport::active_server_url(), data_folder()};
  // Some room above the first line, as the closing line leaves below the last.
  card_space(*facts, 4, true);
  info_row(*facts, "런처 버전", facts_[0]);
  info_row(*facts, "서버", facts_[1]);
  info_row(*facts, "설치 위치", facts_[2]);
  const bool dark = main_.app().appearance_mode() == tk::Mode::dark;
  theme_ = segment_line(*facts, "화면 테마", LABEL_WIDTH, {std::string(LIGHT_SEGMENT), std::string(DARK_SEGMENT)},
                        std::string(dark ? DARK_SEGMENT : LIGHT_SEGMENT), [window](const std::string& segment) {
                          // dynamic_cast gives null when no view has this key or it is of another
                          // class; the choice is then dropped.
                          if (auto* self = dynamic_cast<SettingsView*>(window->view_of("settings")))
                            self->change_theme(segment);
                        });
  card_space(*facts, 4);

  auto buttons = tk::Frame::create(*page_);
  buttons->pack({.fill = tk::Fill::x, .padx = SIDE, .pady = 12});
  open_folder_ = ghost_btn(*buttons, {.text = "설치 폴더 열기",
                                      .width = 130,
                                      .height = 34,
                                      .padx = 8,
                                      .command = [window] {
                                        // The path is worked out again at the click, not taken
                                        // from facts_.
                                        shell_open_or_tell(*window, data_folder(),
                                                           "설치 폴더를 열지 못했습니다. 파일 탐색기에서 직접 열어 주세요.");
                                      }});
  open_folder_->pack({.side = tk::Side::left});
  // Held while its check runs: the page stays as it is until the answer.
  const bool checking = main_.state().refreshing || main_.state().loading;
  // `checking` is read once per build and sets both label and enabled state, so the button comes
  // back only when a later reload finds both flags false.
  recheck_ = ghost_btn(*buttons, symbol_button(checking ? "확인 중..." : "⟳ 서버 다시 확인",
                                               {.width = 130,
                                                .height = 34,
                                                .padx = 8,
                                                .command = [window] { window->controller().refresh(); },
                                                .enabled = !checking}));
  recheck_->pack({.side = tk::Side::left, .padx = {8, 0}});

  // Keeping the products running when the launcher or the computer starts.
  section_title(*page_, "실행");
  auto running = card(*page_);
  running->pack({.fill = tk::Fill::x, .padx = SIDE});
  card_space(*running, 4, true);
  controller::Controller& controller = main_.controller();
  sign_in_ = switch_line(*running, controller::SIGN_IN_SETTING, RUN_LABEL_WIDTH, controller.starts_at_sign_in(),
                         [window](bool on) { window->controller().set_starts_at_sign_in(on); });
  restore_ = switch_line(*running, controller::RESTORE_SETTING, RUN_LABEL_WIDTH, controller.restores_previous(),
                         [window](bool on) { window->controller().set_restores_previous(on); });
  card_space(*running, 4);

  section_title(*page_, "약관 및 정책");
  auto policies = card(*page_);
  policies->pack({.fill = tk::Fill::x, .padx = SIDE, .pady = {0, 24}});
  auto row = tk::Frame::create(*policies);
  row->pack({.fill = tk::Fill::x, .padx = 14, .pady = 12});
  for (const Document& document : DOCUMENTS) {
    // The handler runs long after the loop, so it owns copies of both strings: the name finds the
    // file, the label appears in messages.
    auto button = ghost_btn(*row, {.text = std::string(document.label),
                                   .font = font(FS_CAPTION),
                                   .width = 132,
                                   .height = 32,
                                   .command = [window, name = std::string(document.name),
                                               label = std::string(document.label)] {
                                     if (auto* self = dynamic_cast<SettingsView*>(window->view_of("settings")))
                                       self->_open_doc(name, label);
                                   }});
    // Padding on the left is 0 for the first button and 8 for the others, which holds because a
    // button joins documents_ only after it is packed.
    button->pack({.side = tk::Side::left, .padx = {documents_.empty() ? 0 : 8, 0}});
    documents_.push_back(std::move(button));
  }
  tk::Label::create(*policies, {.text = "프로그램은 이용자 PC 안에서만 동작하며, 작성한 글·계정 정보는 서버로 보내지 않습니다.",
                                .text_color = MUTED,
                                .font = font(FS_CAPTION),
                                .wraplength = 680,
                                .fit_width = true,
                                .justify = tk::Justify::left,
                                .anchor = tk::Anchor::w})
      ->pack({.anchor = tk::Anchor::w, .padx = {16, 16}, .pady = {0, 14}});
}

// A document not found in bases_ ends in an info box. One that is found but does not open gets an
// error box with its path, so the user can open it by hand; a true result from open_document means
// failure.
void SettingsView::_open_doc(const std::string& name, const std::string& label) {
  const std::optional<std::filesystem::path> document = find_document(name, bases_);
  if (!document) {
    main_.show_info(label + " 문서를 찾지 못했습니다.\n고객센터로 문의하시면 안내해 드리겠습니다.");
    return;
  }
  // Not the shell's open action alone: a new Windows has no program for ".md".
  if (platform::open_document(*document))
    main_.show_error(label + " 문서를 열 프로그램을 찾지 못했습니다. 아래 파일을 메모장 같은 편집기로 열어 주세요.\n" +
                     platform::path_to_utf8(*document));
}

void SettingsView::change_theme(const std::string& segment) {
  // Every segment other than DARK_SEGMENT counts as light.
  const tk::Mode mode = segment == DARK_SEGMENT ? tk::Mode::dark : tk::Mode::light;
  main_.app().set_appearance_mode(mode);
  ui_settings::update([mode](ui_settings::Json& settings) { settings["appearance"] = tk::mode_name(mode); });
  MainFrame* window = &main_;
  // selected() is read when the timer fires: a user who moves to another page within the 300 ms
  // gets that page redrawn, not this one.
  main_.schedule(THEME_REDRAW_DELAY, [window] {
    window->rebuild_sidebar();
    window->select(window->selected());
  });
}

}  // namespace tavirel::launcher::ui
