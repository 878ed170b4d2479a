/*
 * Draws the installation guide in one of two layouts, chosen by whether the product has an
 * installation entry. The constructor describes each step as a StepSpec and _step() turns it into
 * a row, recording its widgets in steps_; the installed layout ends with build_path_row(), the
 * other with a hint. Button commands carry only the window pointer and, where needed, the product
 * code, and go from there to the controller or to the static actions. Those actions therefore work
 * from the present state, not from what the panel drew.
 */
#include "launcher/ui/pages/extension_panel.h"

#include <filesystem>
#include <optional>

#include "launcher/store.h"
#include "launcher/ui/pages/page_parts.h"
#include "launcher/ui/shell/main_frame.h"
#include "platform/platform.h"

namespace tavirel::launcher::ui {

namespace {

// Shared by opening and copying, which both stop with this message when the folder lookup comes
// back empty.
constexpr std::string_view FOLDER_MISSING = "확장 폴더를 찾지 못했습니다. 다시 다운로드해 주세요.";

}  // namespace

ExtensionPanel::ExtensionPanel(tk::Widget& parent, MainFrame& main, std::string product)
    : main_(main), product_(std::move(product)), frame_(tk::Frame::create(parent)) {
  auto title = tk::Frame::create(*frame_);
  title->pack({.fill = tk::Fill::x, .pady = {2, 8}});
  tk::Label::create(*title, {.text = "크롬 확장 설치", .text_color = TEXT, .font = font(FS_SECTION, true)})
      ->pack({.side = tk::Side::left});
  pill(*title, "3단계", ACCENT_TEXT, ACCENT_SOFT, FS_MICRO, {.height = 22})->pack({.side = tk::Side::left, .padx = {8, 0}});

  auto box = card(*frame_);
  box->pack({.fill = tk::Fill::x});
  // Plain local copies for the button lambdas: naming product_ or main_ inside them would capture
  // `this`, which dangles once a rebuild has destroyed the panel.
  MainFrame* window = &main_;
  const std::string code = product_;
  const std::optional<store::InstallEntry> entry = main_.state().installed_entry(product_);
  // The steps name the extension they guide through, whichever it is.
  const std::string name = main_.state().display_name(product_);
  // Without an entry only step 1 gets a button. Steps 2 and 3 leave state, button_text and command
  // at their StepSpec defaults, so they come out locked, and path_ and copy_ stay null because
  // this branch returns before build_path_row().
  if (!entry) {
    _step(*box, {.number = 1,
                 .title = "확장 파일 다운로드",
                 .description = name + " 확장 파일을 Tavirel에 안전하게 설치합니다.",
                 .state = StepState::active,
                 .button_text = "다운로드 시작",
                 .command = [window, code] { window->controller().start_install(code); }});
    _step(*box, {.number = 2,
                 .title = "크롬 확장 관리 열기",
                 .description = "다운로드가 끝나면 chrome://extensions 페이지를 엽니다."});
    _step(*box, {.number = 3,
                 .title = "압축해제된 확장 프로그램 등록",
                 .description = "설치 폴더를 선택하면 크롬 도구모음에 " + name + "가 추가됩니다.",
                 .last = true});
    hint_ = tk::Label::create(*box, {.text = "먼저 1단계 다운로드를 완료하면 다음 버튼이 자동으로 열립니다.",
                                     .text_color = MUTED,
                                     .fill = CARD_HI,
                                     .font = font(FS_CAPTION),
                                     .corner_radius = 8,
                                     .padx = 12,
                                     .pady = 8,
                                     .anchor = tk::Anchor::w});
    hint_->pack({.fill = tk::Fill::x, .padx = 14, .pady = {4, 14}});
    return;
  }
  _step(*box, {.number = 1,
               .title = "확장 파일 다운로드 완료",
               .description = name + " " + entry->version + " 버전이 준비됐습니다.",
               .state = StepState::done});
  // Steps 2 and 3 are active together: nothing here learns what the user has done in Chrome, so
  // one cannot unlock the other.
  _step(*box, {.number = 2,
               .title = "크롬 확장 관리 열기",
               .description = "오른쪽 위의 '개발자 모드'를 켜고, 기존 " + name + "가 있으면 한 번 제거해 주세요.",
               .state = StepState::active,
               .button_text = "확장 관리 열기",
               .command = [window] { _open_chrome(*window); }});
  _step(*box, {.number = 3,
               .title = "압축해제된 확장 프로그램 로드",
               .description = "버튼을 누른 뒤 아래 설치 폴더를 선택하세요.",
               .state = StepState::active,
               .button_text = "설치 폴더 열기",
               .command = [window, code] { _open_folder(*window, code); },
               .last = true});
  build_path_row(*box);
}

// Packs the mark, the button and the text column into one row. Calls must come in step order,
// since each one packs below the last and appends to steps_, so steps()[0] is step 1.
void ExtensionPanel::_step(tk::Widget& parent, const StepSpec& spec) {
  auto line = tk::Frame::create(parent);
  // The first row keeps 14 px above it and the others 6; only the last adds 8 below. Step 1 thus
  // gets {14, 0} and step 3 {6, 8}.
  line->pack({.fill = tk::Fill::x, .padx = 14, .pady = {spec.number == 1 ? 14 : 6, spec.last ? 8 : 0}});
  Step step{.state = spec.state};
  tk::LabelOptions mark{.font = font(FS_BODY, true), .corner_radius = 10, .width = 32, .height = 32};
  switch (spec.state) {
    case StepState::done:
      // A finished step shows a check mark in place of its number; the other two states keep the
      // number.
      mark.icon = "✓";
      mark.text_color = GREEN;
      mark.fill = GREEN_SOFT;
      break;
    case StepState::locked:
      mark.text = std::to_string(spec.number);
      mark.text_color = LOCKED_MARK;
      mark.fill = GRAY_SOFT;
      break;
    case StepState::active:
      mark.text = std::to_string(spec.number);
      mark.text_color = Color("white");
      mark.fill = ACCENT;
      break;
  }
  step.mark = tk::Label::create(*line, mark);
  step.mark->pack({.side = tk::Side::left, .anchor = tk::Anchor::n});
  // Both parts are needed for a button; with either missing, step.button stays null.
  if (!spec.button_text.empty() && spec.command) {
    step.button = primary_btn(*line, {.text = spec.button_text,
                                      .font = font(FS_CAPTION, true),
                                      .width = 120,
                                      .height = 34,
                                      .padx = 8,
                                      .command = spec.command});
    // Packed before the text column: pack hands out space in packing order, so the expanding
    // column gets only what the mark and the button leave.
    step.button->pack({.side = tk::Side::right});
  }
  auto column = tk::Frame::create(*line);
  column->pack({.side = tk::Side::left, .fill = tk::Fill::x, .expand = true, .padx = 11});
  step.title = tk::Label::create(*column, {.text = spec.title,
                                           .text_color = spec.state == StepState::locked ? MUTED : TEXT,
                                           .font = font(FS_BODY, true),
                                           .anchor = tk::Anchor::w});
  step.title->pack({.anchor = tk::Anchor::w});
  step.description = tk::Label::create(*column, {.text = spec.description,
                                                 .text_color = MUTED,
                                                 .font = font(FS_CAPTION),
                                                 .wraplength = 470,
                                                 .fit_width = true,
                                                 .justify = tk::Justify::left,
                                                 .anchor = tk::Anchor::w});
  step.description->pack({.anchor = tk::Anchor::w, .pady = {2, 0}});
  steps_.push_back(std::move(step));
}

void ExtensionPanel::build_path_row(tk::Widget& parent) {
  // Read here for display only; a missing folder shows as "-", while the copy button stays usable
  // and reports the loss when pressed.
  const std::optional<std::filesystem::path> folder = main_.state().extension_folder(product_);
  auto inset = tk::Frame::create(parent, {.fill = CARD_HI, .corner_radius = 8});
  inset->pack({.fill = tk::Fill::x, .padx = 14, .pady = {8, 4}});
  tk::Label::create(*inset, {.text = "설치 폴더", .text_color = TEXT, .font = font(FS_MICRO, true)})
      ->pack({.side = tk::Side::left, .padx = {10, 6}});
  MainFrame* window = &main_;
  const std::string code = product_;
  copy_ = ghost_btn(*inset, {.text = "경로 복사",
                             .font = font(FS_CAPTION),
                             .width = 76,
                             .height = 26,
                             .padx = 6,
                             .command = [window, code] { _copy_path(*window, code); }});
  // Placed ahead of the path label, so a long path is cut short instead of pushing the button out.
  copy_->pack({.side = tk::Side::right, .padx = 8, .pady = 5});
  path_ = tk::Label::create(*inset, {.text = folder ? platform::path_to_utf8(*folder) : std::string("-"),
                                     .text_color = MUTED,
                                     .font = font(11),
                                     .anchor = tk::Anchor::w,
                                     .elide = true});
  path_->pack({.side = tk::Side::left, .fill = tk::Fill::x, .expand = true, .pady = 7});
  card_space(parent, 10);
}

void ExtensionPanel::open_chrome_static(MainFrame& main) { main.controller().open_extensions_page(); }

void ExtensionPanel::_open_folder(MainFrame& main, const std::string& product) {
  const std::optional<std::filesystem::path> folder = main.state().extension_folder(product);
  if (!folder) {
    main.show_error(std::string(FOLDER_MISSING));
    return;
  }
  shell_open_or_tell(main, platform::path_to_utf8(*folder), "확장 폴더를 열지 못했습니다. 파일 탐색기에서 직접 열어 주세요.");
}

void ExtensionPanel::_copy_path(MainFrame& main, const std::string& product) {
  const std::optional<std::filesystem::path> folder = main.state().extension_folder(product);
  if (!folder) {
    main.show_error(std::string(FOLDER_MISSING));
    return;
  }
  // A refused clipboard arrives as tk::Error; returning from the handler keeps the success toast
  // below from following the error box. Other exceptions pass through to the caller.
  try {
    main.app().clipboard_set(platform::path_to_utf8(*folder));
  } catch (const tk::Error&) {
    main.show_error("폴더 경로를 복사하지 못했습니다. 잠시 후 다시 시도해 주세요.");
    return;
  }
  main.controller().toast_path_copied();
}

}  // namespace tavirel::launcher::ui
