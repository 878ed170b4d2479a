/*
 * Draws the page of a single product and replaces it whole when it has to show something new.
 * DetailHost owns the scrolling page and at most one ProductDetail; show() discards the old one
 * and constructs another, whose constructor reads the controller's state and lays out the blocks
 * from top to bottom. build_actions() chooses the buttons from the status found there. Job
 * progress is the exception to redrawing: update_job() passes from the host to the inner page,
 * which moves its bar and text in place until the job is gone and the host draws the page again.
 */
#include "launcher/ui/pages/detail_view.h"

#include "launcher/catalog.h"
#include "launcher/ui/pages/page_parts.h"
#include "launcher/ui/shell/main_frame.h"

namespace tavirel::launcher::ui {

namespace {

using controller::ProductStatus;

constexpr int SIDE = 28;
constexpr int ACTION_HEIGHT = 44;
constexpr int ACTION_GAP = 10;

}  // namespace

// The label keeps a fixed column of 110 and the value takes the rest of the line, each cut short
// when too long. Both views are copied into strings, so the caller's text need not outlive the
// call.
std::shared_ptr<tk::Frame> info_row(tk::Widget& parent, std::string_view label, std::string_view value) {
  auto row = tk::Frame::create(parent);
  row->pack({.fill = tk::Fill::x, .padx = 16, .pady = 5});
  tk::Label::create(*row, {.text = std::string(label),
                           .text_color = MUTED,
                           .font = font(),
                           .width = 110,
                           .max_width = 110,
                           .anchor = tk::Anchor::w,
                           .elide = true})
      ->pack({.side = tk::Side::left});
  tk::Label::create(*row, {.text = std::string(value), .text_color = TEXT, .font = font(), .anchor = tk::Anchor::w, .elide = true})
      ->pack({.side = tk::Side::left, .fill = tk::Fill::x, .expand = true});
  return row;
}

// Collects the known facts in a fixed order and joins them, leaving out what is not known. A
// stopped program with version 1.2 installed and a release shown as 1.3 with size 0 yields "설치됨
// v1.2  ·  최신 v1.3". With no facts at all a fixed text is returned, so the result is never empty.
std::string facts_line(const controller::State& state, const std::string& product, ProductStatus status) {
  std::vector<std::string> parts;
  if (status == ProductStatus::running) {
    // The number of copies is named from two up: two copies put "2개 · " before the uptime, a
    // single one shows the uptime alone.
    const int count = state.running_count(product);
    const std::string many = count > 1 ? std::to_string(count) + "개 · " : "";
    parts.push_back("● 실행 중 " + many + fmt_uptime(state.uptime_seconds(product)));
  }
  if (const auto entry = state.installed_entry(product)) parts.push_back("설치됨 v" + entry->version);
  if (const api::Release* release = state.release(product)) {
    parts.push_back("최신 v" + release->shown_version());
    // Left out when not known, rather than shown as the smallest size.
    if (release->size > 0) parts.push_back(fmt_size(release->size));
  }
  if (state.is_extension(product)) parts.emplace_back("크롬 확장");
  if (parts.empty()) return "정보 없음";
  std::string line;
  for (const std::string& part : parts) line += (line.empty() ? "" : "  ·  ") + part;
  return line;
}

// Blocks are packed in the order they stand from top to bottom, so moving one in the code moves it
// on the page. The status is read once and handed to facts_line() and build_actions(), which keeps
// the facts and the buttons in agreement.
ProductDetail::ProductDetail(tk::Widget& parent, MainFrame& main, std::string product)
    : main_(main), product_(std::move(product)), frame_(tk::Frame::create(parent, {.fill = BG})) {
  const controller::State& state = main_.state();
  // Held to the end of the constructor, so the questions about the installed product asked here,
  // in facts_line() and in build_actions() fall under the same snapshot.
  const controller::State::RecordSnapshot once(state);
  const api::Release* release = state.release(product_);
  const bool installed = state.installed_entry(product_).has_value();
  const catalog::ProductDescription& described = state.description(product_);
  const bool extension = state.is_extension(product_);
  const ProductStatus status = state.status_of(product_);
  // The commands capture this pointer and, where needed, a copy of the product code, but not the
  // ProductDetail: an action can make the host replace the page, and the object would be gone
  // while its command still runs.
  MainFrame* window = &main_;

  auto nav = tk::Frame::create(*frame_);
  nav->pack({.fill = tk::Fill::x, .padx = SIDE, .pady = {20, 8}});
  ghost_btn(*nav, symbol_button("←  전체 프로그램", {.border_width = 0,
                                                       .font = font(FS_CAPTION),
                                                       .width = 120,
                                                       .height = 32,
                                                       .padx = 8,
                                                       .command = [window] { window->select("home"); }}))
      ->pack({.side = tk::Side::left});
  category_ = pill(*nav, described.filter, MUTED, GRAY_SOFT, FS_MICRO,
                   {.border_color = OUTLINE, .border_width = 1, .height = 22});
  category_->pack({.side = tk::Side::right});

  auto head = card(*frame_);
  head->pack({.fill = tk::Fill::x, .padx = SIDE, .pady = {0, 6}});
  icon_box(*head, described, 56)->pack({.side = tk::Side::left, .padx = {18, 0}, .pady = 18});
  auto column = tk::Frame::create(*head);
  column->pack({.side = tk::Side::left, .fill = tk::Fill::x, .expand = true, .padx = {14, 18}});
  tk::Label::create(*column, {.text = state.display_name(product_),
                              .text_color = TEXT,
                              .font = font(24, true),
                              .anchor = tk::Anchor::w,
                              .elide = true})
      ->pack({.fill = tk::Fill::x});
  tk::LabelOptions facts = symbol_label(facts_line(state, product_, status), status == ProductStatus::running ? GREEN : MUTED, font());
  facts.anchor = tk::Anchor::w;
  facts.elide = true;
  facts_ = tk::Label::create(*column, facts);
  facts_->pack({.fill = tk::Fill::x, .pady = {2, 0}});
  // The start the watcher gave up on, under the facts until the next launch,
  // install or rollback: the actions below offer the way out.
  if (const auto failure = state.start_failure(product_);
      failure && status != ProductStatus::busy && status != ProductStatus::launching) {
    start_failure_ = tk::Label::create(*column, {.text = *failure,
                                                 .text_color = RED,
                                                 .font = font(FS_BODY, true),
                                                 .anchor = tk::Anchor::w,
                                                 .elide = true});
    start_failure_->pack({.fill = tk::Fill::x, .pady = {4, 0}});
  }
  // A restart the product waits for, or the give-up of keeping it running.
  if (const auto note = state.keep_running_note(product_); note && status != ProductStatus::running) {
    keep_running_note_ = tk::Label::create(*column, {.text = note->text,
                                                     .text_color = note->tone == controller::Tone::red ? RED : ORANGE,
                                                     .font = font(FS_BODY, true),
                                                     .anchor = tk::Anchor::w,
                                                     .elide = true});
    keep_running_note_->pack({.fill = tk::Fill::x, .pady = {4, 0}});
  }

  const std::vector<std::string>& features = described.features;
  if (!features.empty()) {
    auto row = tk::Frame::create(*frame_);
    row->pack({.fill = tk::Fill::x, .padx = SIDE, .pady = {2, 0}});
    for (std::size_t i = 0; i < features.size() && i < FEATURES_SHOWN; ++i) {
      features_.push_back(pill(*row, features[i], MUTED, GRAY_SOFT, FS_CAPTION,
                               {.border_color = OUTLINE, .border_width = 1}));
      features_.back()->pack({.side = tk::Side::left, .padx = {0, 6}});
    }
  }

  auto actions = tk::Frame::create(*frame_);
  actions->pack({.fill = tk::Fill::x, .padx = SIDE, .pady = 12});
  // The bar and its text exist on every page but are laid out only while the
  // product is busy.
  progress_box_ = tk::Frame::create(*actions);
  progress_ = tk::ProgressBar::create(*progress_box_, {.fill = TRACK, .border_color = OUTLINE, .progress_color = ACCENT, .width = 280});
  progress_->pack({.anchor = tk::Anchor::w});
  progress_label_ = tk::Label::create(*progress_box_, {.text = "", .text_color = MUTED, .font = font()});
  progress_label_->pack({.anchor = tk::Anchor::w, .pady = {6, 0}});
  // Needs the progress box, bar and label to exist already: for a busy product it lays out the box
  // and calls update_job(), which writes to the other two.
  build_actions(*actions, status, extension, installed);
  if (const auto held = state.held_version(product_); held && status != ProductStatus::busy) {
    held_ = tk::Label::create(*frame_, {.text = "v" + *held + "은(는) 시작에 실패해 건너뜁니다. 그래도 설치하려면 'v" +
                                                   *held + " 설치'를 누르세요.",
                                        .text_color = ORANGE,
                                        .font = font(),
                                        .wraplength = 640,
                                        .fit_width = true,
                                        .justify = tk::Justify::left,
                                        .anchor = tk::Anchor::w});
    held_->pack({.anchor = tk::Anchor::w, .padx = SIDE, .pady = {0, 6}});
  }

  if (installed && !extension) {
    auto keeping = card(*frame_);
    keeping->pack({.fill = tk::Fill::x, .padx = SIDE, .pady = {0, 6}});
    card_space(*keeping, 4, true);
    const std::string code = product_;
    keep_running_ = switch_line(*keeping, controller::KEEP_RUNNING_SETTING, 110, state.keeps_running(product_),
                                [window, code](bool on) { window->controller().set_keep_running(code, on); });
    tk::Label::create(*keeping, {.text = "프로그램이 스스로 종료되면 잠시 뒤 자동으로 다시 실행합니다. 계속 종료되면 "
                                         "30분 안에 5번까지만 다시 실행합니다.",
                                 .text_color = MUTED,
                                 .font = font(FS_CAPTION),
                                 .wraplength = 640,
                                 .fit_width = true,
                                 .justify = tk::Justify::left,
                                 .anchor = tk::Anchor::w})
        ->pack({.anchor = tk::Anchor::w, .padx = 16, .pady = {0, 10}});
  }

  if (extension) {
    panel_ = std::make_unique<ExtensionPanel>(*frame_, main_, product_);
    panel_->frame().pack({.fill = tk::Fill::x, .padx = SIDE, .pady = {6, 0}});
  }
  // release is null for a product the server does not list, so it is tested before its notes; such
  // a product, if installed, gets the line further down instead.
  if (release != nullptr && !release->notes.empty()) {
    section_title(*frame_, "이번 버전");
    auto box = card(*frame_);
    box->pack({.fill = tk::Fill::x, .padx = SIDE});
    notes_ = tk::Label::create(*box, {.text = release->notes,
                                      .text_color = TEXT,
                                      .font = font(),
                                      .wraplength = 640,
                                      .fit_width = true,
                                      .justify = tk::Justify::left,
                                      .anchor = tk::Anchor::w});
    notes_->pack({.anchor = tk::Anchor::w, .padx = 14, .pady = 12});
  }
  if (release == nullptr && installed) {
    unlisted_ = tk::Label::create(*frame_, {.text = "서버 목록에 없는 제품입니다. 실행은 계속 할 수 있습니다.",
                                            .text_color = MUTED,
                                            .font = font()});
    unlisted_->pack({.anchor = tk::Anchor::w, .padx = SIDE, .pady = {14, 0}});
  }
  // The page does not end on its last card's border.
  tk::Frame::create(*frame_, {.height = 24})->pack({.fill = tk::Fill::x});
}

// Works in three steps: the switch adds the buttons of the status, then comes the rollback offer
// for an installed program at rest, then the removal. The order matters for focus, since place()
// numbers the buttons as they come.
void ProductDetail::build_actions(tk::Widget& row, ProductStatus status, bool extension, bool installed) {
  MainFrame* window = &main_;
  const std::string code = product_;
  auto place = [&](std::shared_ptr<tk::Button> button) {
    // By place: the first action stays the first across Run, Stop and installs.
    button->set_focus_key("action:" + std::to_string(actions_.size()));
    button->pack({.side = tk::Side::left, .padx = {actions_.empty() ? 0 : ACTION_GAP, 0}});
    // Stored last, because the key and the gap above use the size before this button counts: the
    // first gets "action:0" and no gap, the second "action:1" and a gap of 10.
    actions_.push_back(std::move(button));
  };
  // Font, width, height and command are overwritten here, so a caller uses o for the other
  // options: the colours of the update button, or the disabled look of the launching one.
  auto main_button = [&](const std::string& text, int width, std::function<void()> command, tk::ButtonOptions o = {}) {
    o.font = font(15, true);
    o.width = width;
    o.height = ACTION_HEIGHT;
    o.command = std::move(command);
    place(primary_btn(row, symbol_button(text, o)));
  };
  auto side_button = [&](const std::string& text, int width, std::function<void()> command, bool red = false) {
    tk::ButtonOptions o{.width = width, .height = ACTION_HEIGHT, .command = std::move(command)};
    if (red) {
      // Bold: red text on the page needs 3:1, which regular text at this size
      // would have to reach 4.5:1 for.
      o.text_color = RED;
      o.border_color = RED;
      o.font = font(FS_BODY, true);
    }
    place(ghost_btn(row, symbol_button(text, o)));
  };
  auto install = [window, code] { window->controller().start_install(code); };
  auto launch = [window, code] { window->controller().launch(code); };
  auto stop = [window, code] { window->controller().stop(code); };
  auto chrome = [window] { ExtensionPanel::open_chrome_static(*window); };

  switch (status) {
    case ProductStatus::busy:
      progress_box_->pack({.side = tk::Side::left, .anchor = tk::Anchor::w});
      // Must be set before update_job(), which returns at once without it. That call fills the bar
      // and text straight away, so the page need not wait for the next progress report. The flag
      // also tells the host later that this page was built busy.
      shows_progress_ = true;
      update_job(product_);
      break;
    case ProductStatus::not_installed:
      // For an extension this branch and the one for current belong together: downloading the
      // files is step one, registering them in Chrome is step two, and the button follows the
      // status from one to the other.
      if (extension) {
        main_button("1단계 · 확장 파일 다운로드", 230, install);
      } else {
        main_button("설치", 170, install);
      }
      break;
    case ProductStatus::outdated:
      main_button("업데이트", 170, install, {.fill = ORANGE_FILL, .hover_fill = UPDATE_HOVER});
      if (extension) {
        side_button("크롬 확장 관리", 140, chrome);
      } else {
        side_button("실행", 110, launch);
      }
      break;
    case ProductStatus::launching:
      // A disabled button with no command stands in for the action while the start is under way,
      // so a second launch cannot be asked for here and the place "action:0" stays filled.
      main_button("▶ 실행 준비 중...", 170, {},
                  {.text_color_disabled = MUTED, .fill = CARD_HI, .fill_disabled = CARD_HI, .enabled = false});
      break;
    case ProductStatus::running:
      // is_multi() is asked first, so a product that is both multi and a local web app gets
      // another launch and not the open button. The stop command is the same in all three cases;
      // just its label and width differ.
      if (main_.state().is_multi(product_)) {
        main_button("▶ 하나 더 실행", 170, launch);
        side_button("■ 모두 중지", 120, stop, true);
      } else if (main_.state().is_local_web_app(product_)) {
        main_button("화면 열기", 170, [window, code] { window->controller().open_local_ui(code); });
        side_button("■ 중지", 100, stop, true);
      } else {
        side_button("■ 중지", 170, stop, true);
      }
      break;
    // An installed product missing from the server's list gets the same actions as one that is up
    // to date, since launching does not depend on a release here.
    case ProductStatus::unlisted:
    case ProductStatus::current:
      if (extension) {
        main_button("2단계 · 크롬 등록 시작", 200, chrome);
      } else {
        main_button("실행", 170, launch);
      }
      // The release a rollback held back is passed by updates, never refused.
      if (const auto held = main_.state().held_version(product_)) side_button("v" + *held + " 설치", 130, install);
      break;
  }
  // The version an update replaced, offered back once the new one has died at
  // start until the watcher gave up.
  if (installed && !extension && (status == ProductStatus::current || status == ProductStatus::outdated ||
                                  status == ProductStatus::unlisted) &&
      main_.state().rollback_offered(product_))
    side_button("이전 버전으로 되돌리기", 190, [window, code] { window->controller().roll_back(code); });
  // Never while a job runs or a start is under way: the removal would race it.
  if (installed && status != ProductStatus::busy && status != ProductStatus::launching) {
    // Built outside place(), so it stands at the right edge and is given no numbered key. It joins
    // actions_ after the numbering is done and shifts none of the others.
    auto remove = ghost_btn(row, {.text = "제거",
                                  .width = 70,
                                  .height = ACTION_HEIGHT,
                                  .command = [window, code] { window->controller().uninstall(code); }});
    remove->pack({.side = tk::Side::right});
    actions_.push_back(std::move(remove));
  }
}

// Ignores other products and a page not built busy. When the job is already gone the bar keeps its
// last state; DetailHost::update_job() is what notices the end and redraws.
void ProductDetail::update_job(const std::string& product) {
  if (product != product_ || !shows_progress_) return;
  const std::optional<controller::JobRecord> job = main_.state().jobs().get(product_);
  if (!job) return;
  // With 3 of 12 done the bar stands at 0.25. A total of 0 puts it at 0.0 and avoids the division.
  progress_->set(job->total > 0 ? static_cast<double>(job->done) / static_cast<double>(job->total) : 0.0);
  const std::string text = main_.job_text(product_);
  if (progress_label_->text() != text) progress_label_->set_text(text);
}

// Creates the scrolling page alone; inner_ stays null until show() is given a product, and the
// other methods check for that.
DetailHost::DetailHost(tk::Widget& content, MainFrame& main)
    : main_(main), page_(RepaintSafeScrollableFrame::create(content, {.fill = BG})) {
  smooth_wheel(*page_);
}

void DetailHost::reload() {
  if (inner_) show(inner_->product());
}

void DetailHost::show(const std::string& product) {
  // A redraw counts as a new visit when the user has come from elsewhere, when nothing was shown
  // before, or when the product differs. This must be worked out before inner_ is reset, and
  // !inner_ is tested first so that product() is not called on null.
  begin_redraw(*page_, navigated_to(main_, *this) || !inner_ || inner_->product() != product);
  if (inner_) {
    inner_->frame().destroy();
    inner_.reset();
  }
  inner_ = std::make_unique<ProductDetail>(*page_, main_, product);
  inner_->frame().pack({.fill = tk::Fill::both, .expand = true});
}

// Chooses between a redraw and an update in place. Progress of another product is passed on like
// the rest, and the inner update_job() ignores it.
void DetailHost::update_job(const std::string& product) {
  if (!inner_) return;
  // A page built busy whose job has ended while others still run is drawn
  // again in place: its bar and text would otherwise stay, with no action.
  if (inner_->product() == product && inner_->shows_progress() && !main_.state().jobs().has(product)) {
    show(product);
    return;
  }
  inner_->update_job(product);
}

}  // namespace tavirel::launcher::ui
