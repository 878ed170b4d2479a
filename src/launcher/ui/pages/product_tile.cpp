/*
 * Draws one product's card and keeps it in step with the controller's state. The constructor lays
 * out the widgets and stores the status and the two text lines it drew. refresh() works these out
 * anew and touches a widget only where the stored value differs; set_progress() writes through the
 * same stored state line, so both agree on what is on screen. The status picks the state line and,
 * in _build_action(), the buttons, whose commands go to the controller or to the window's page
 * selection. Each build also sets what a click on the empty part of the button row does.
 */
#include "launcher/ui/pages/product_tile.h"

#include "launcher/catalog.h"
#include "launcher/history.h"
#include "launcher/ui/shell/main_frame.h"

namespace tavirel::launcher::ui {

namespace {

using controller::ProductStatus;

constexpr int BUTTON_HEIGHT = 36;
// Width of the second button. Its column has no weight, so the main button takes the rest of the
// row.
constexpr int SIDE_BUTTON_WIDTH = 64;
constexpr int DESCRIPTION_WRAP = 250;
// The lines of a description that fit the fixed card above its buttons.
constexpr int DESCRIPTION_LINES = 2;

// The page key that MainFrame::select() takes for a product: the shared prefix followed by the
// product code.
std::string product_page(const std::string& code) { return std::string(controller::PRODUCT_PAGE_PREFIX) + code; }

// Label options showing `labelled`, its leading symbol drawn as the label's icon.
tk::LabelOptions symbol_label(std::string_view labelled, Color color, int size) {
  // The font is left unset on purpose: the constructor adds it to the result, while refresh() and
  // set_progress() pass the result to configure() with just text, colour, icon and gap. `size` has
  // to match the font the label was built with, FS_CAPTION for the state line.
  SymbolText parts = split_symbol(labelled, size);
  return {.text = std::move(parts.text), .text_color = color, .icon = std::move(parts.icon), .icon_gap = parts.gap};
}

}  // namespace

// `product` is moved into product_ first, so the body must read product_ and not the emptied
// parameter. The members initialised here follow their order in the class.
ProductTile::ProductTile(tk::Widget& parent, MainFrame& main, std::string product,
                         const controller::RunSummary& runs)
    : main_(main),
      product_(std::move(product)),
      card_(card(parent, {.corner_radius = RADIUS, .height = TILE_HEIGHT, .fixed_size = true})) {
  const controller::State& state = main_.state();
  const catalog::ProductDescription& described = state.description(product_);
  // The identity its buttons keep across redraws of the page and of the card.
  card_->set_focus_key("product:" + product_);
  card_->grid_columnconfigure(0, {.weight = 1});
  // Row 5 holds the buttons and takes all the spare height of the fixed-size card. With the row's
  // "sew" stickiness this keeps the buttons at the bottom, whether the description fills one line
  // or two.
  card_->grid_rowconfigure(5, {.weight = 1});

  // Placed rather than gridded, so it takes no row. It starts at 5 % of the card's width and
  // covers 90 %, which leaves 5 % free on the right as well.
  accent_line_ = tk::Frame::create(*card_, {.fill = product_color(described), .corner_radius = 999, .height = 4});
  accent_line_->place({.y = 0, .relx = 0.05, .height = 4, .relwidth = 0.9});

  auto head = tk::Frame::create(*card_);
  head->grid({.row = 0, .column = 0, .sticky = "ew", .padx = 16, .pady = {18, 0}});
  head->grid_columnconfigure(1, {.weight = 1});
  head->set_cursor("arrow");
  icon_box(*head, described, 44)->grid({.row = 0, .column = 0, .rowspan = 2, .padx = {0, 10}});
  tk::Label::create(*head, {.text = state.display_name(product_),
                            .text_color = TEXT,
                            .font = font(FS_ITEM, true),
                            .anchor = tk::Anchor::w,
                            .elide = true})
      ->grid({.row = 0, .column = 1, .rowspan = 2, .sticky = "ew"});

  const std::string& description = described.description;
  // An empty description is shown as one space so that the label still has a line of text and the
  // rows below do not move up.
  description_ = tk::Label::create(*card_, {.text = description.empty() ? " " : description,
                                          .text_color = MUTED,
                                          .font = font(FS_CAPTION),
                                          .wraplength = DESCRIPTION_WRAP,
                                          .max_lines = DESCRIPTION_LINES,
                                          .justify = tk::Justify::left,
                                          .anchor = tk::Anchor::w});
  description_->grid({.row = 1, .column = 0, .sticky = "w", .padx = 16, .pady = {9, 0}});
  description_->set_cursor("arrow");

  // The drawn status and lines are stored because refresh() compares against them. An outdated
  // copy here would make it skip a needed change or redraw for nothing.
  status_ = state.status_of(product_);
  state_visual_ = state_line(*status_);
  tk::LabelOptions line = symbol_label(state_visual_.text, state_visual_.color, FS_CAPTION);
  line.font = font(FS_CAPTION, true);
  line.anchor = tk::Anchor::w;
  line.elide = true;
  state_label_ = tk::Label::create(*card_, line);
  state_label_->grid({.row = 3, .column = 0, .sticky = "ew", .padx = 16, .pady = {10, 0}});

  last_visual_ = _last_line(runs);
  last_label_ = tk::Label::create(*card_, {.text = last_visual_.text,
                                           .text_color = last_visual_.color,
                                           .font = font(FS_MICRO),
                                           .anchor = tk::Anchor::w,
                                           .elide = true});
  last_label_->grid({.row = 4, .column = 0, .sticky = "ew", .padx = 16, .pady = {2, 0}});

  action_ = tk::Frame::create(*card_);
  action_->grid({.row = 5, .column = 0, .sticky = "sew", .padx = 14, .pady = {0, 14}});
  action_->grid_columnconfigure(0, {.weight = 1});
  _build_action(*status_);

  // The card's own enter and leave cover its whole area, children included:
  // the pointer moving onto a label or a button inside does not leave it.
  card_->bind(tk::Event::enter, [this](const tk::EventInfo&) { hover_on(); });
  card_->bind(tk::Event::leave, [this](const tk::EventInfo&) { hover_off(); });
  // The state and last-run labels get the same click as the card itself, while the head and the
  // description keep the plain arrow. The handler holds the window and the code by value and does
  // not reach into this tile, which the page change may destroy.
  for (tk::Widget* opener : {static_cast<tk::Widget*>(card_.get()), static_cast<tk::Widget*>(state_label_.get()),
                             static_cast<tk::Widget*>(last_label_.get())}) {
    opener->set_cursor("hand2");
    opener->bind(tk::Event::click, [main = &main_, code = product_](const tk::EventInfo&) {
      main->select(product_page(code));
    });
  }
}

// Works out the text and colour without touching a widget, so the constructor and refresh() can
// both compare or draw the result.
StateLine ProductTile::state_line(ProductStatus status) const {
  const controller::State& state = main_.state();
  switch (status) {
    case ProductStatus::busy: return {main_.job_text(product_), ACCENT_TEXT};
    case ProductStatus::launching: return {"● 실행 준비 중...", ACCENT_TEXT};
    case ProductStatus::running: {
      // The count is named from two running copies up: one gives "● 실행 중 · " and three give "● 실행
      // 중 3개 · ", each followed by the uptime.
      const int count = state.running_count(product_);
      const std::string many = count > 1 ? " " + std::to_string(count) + "개" : "";
      return {"● 실행 중" + many + " · " + fmt_uptime(state.uptime_seconds(product_)), GREEN};
    }
    case ProductStatus::outdated: {
      const api::Release* release = state.release(product_);
      return {"● 새 버전 v" + (release ? release->shown_version() : std::string()) + " 준비됨", ORANGE};
    }
    case ProductStatus::not_installed: {
      // A size nobody knows (no archive is empty, so 0 is "not known" too) is
      // left out rather than shown as the smallest one.
      const api::Release* release = state.release(product_);
      const std::int64_t size = release ? release->size : 0;
      return {size > 0 ? "○ 미설치 · " + fmt_size(size) : std::string("○ 미설치"), MUTED};
    }
    case ProductStatus::unlisted:
    case ProductStatus::current: break;
  }
  // Reached for `unlisted` and `current`: an installed product that the server does not list reads
  // the same as one that is up to date.
  const auto entry = state.installed_entry(product_);
  return {"● 준비됨 · v" + (entry ? entry->version : std::string()), MUTED};
}

// The first match wins: a failed start in red, then the keep-running note, then the time of the
// last run. The note is passed over while the product runs, so a running card without a failed
// start shows its last run.
StateLine ProductTile::_last_line(const controller::RunSummary& runs) const {
  // A product that keeps dying at start says so where the user looks before
  // pressing its run button again.
  if (auto failure = main_.state().start_failure(product_)) return {std::move(*failure), RED};
  if (auto note = main_.state().keep_running_note(product_);
      note && main_.state().status_of(product_) != controller::ProductStatus::running)
    return {std::move(note->text), note->tone == controller::Tone::red ? RED : ORANGE};
  return {"마지막 실행: " + history::fmt_when(runs.last_run(product_)), MUTED};
}

// Reads the run history for this one card. A caller with many cards should read it once and use
// the other overload.
void ProductTile::refresh() { refresh(controller::RunSummary::read()); }

// The three checks are independent. When a product's uptime goes from "3분" to "4분" and nothing
// else changes, the state label is configured once, labels_reconfigured_ grows by one and the
// buttons stay untouched, with their focus and hover.
void ProductTile::refresh(const controller::RunSummary& runs) {
  if (!card_->exists()) return;
  const ProductStatus status = main_.state().status_of(product_);
  if (StateLine line = state_line(status); line != state_visual_) {
    state_visual_ = std::move(line);
    tk::LabelOptions options = symbol_label(state_visual_.text, state_visual_.color, FS_CAPTION);
    state_label_->configure(options);
    ++labels_reconfigured_;
  }
  if (StateLine last = _last_line(runs); last != last_visual_) {
    last_visual_ = std::move(last);
    last_label_->configure({.text = last_visual_.text, .text_color = last_visual_.color});
    ++labels_reconfigured_;
  }
  // The buttons are compared by status alone. Anything else that decides them, such as is_multi()
  // or is_extension(), takes effect on a living card at the next change of status.
  if (status != status_) {
    status_ = status;
    // _build_action() adds to the row and does not clear it, so the old buttons have to go first.
    action_->destroy_children();
    _build_action(status);
  }
}

// Changes the state line but not status_ or the buttons; those wait for the next refresh(). A text
// equal to the one shown costs nothing.
void ProductTile::set_progress(const std::string& text) {
  if (!state_label_->exists()) return;
  // Remembered as shown, so the next refresh compares with what is on screen
  // and replaces the progress of a job that has ended.
  StateLine line{text, ACCENT_TEXT};
  if (line == state_visual_) return;
  state_visual_ = std::move(line);
  state_label_->configure(symbol_label(state_visual_.text, state_visual_.color, FS_CAPTION));
  ++labels_reconfigured_;
}

// Fills an empty action row for `status`. Every path out of it must call bind_gap(), because the
// row's own click handler is not removed with the row's children and would otherwise still run the
// action of the former status. The constructor's build is counted too, so actions_rebuilt_ is 1 on
// a new card.
void ProductTile::_build_action(ProductStatus status) {
  ++actions_rebuilt_;
  // Commands hold the product code and the window by value: a command may
  // rebuild the page and so destroy this card while it runs.
  MainFrame* main = &main_;
  const std::string code = product_;
  // These helpers capture by reference and must not outlive this call; the commands handed to them
  // are what the buttons keep. The focus keys "main" and "side" name the place in the row and not
  // the action, so they stay the same when "설치" becomes "실행하기".
  auto main_button = [&](const std::string& text, std::function<void()> command) {
    const SymbolText parts = split_symbol(text, FS_BODY);
    auto button = primary_btn(*action_, {.text = parts.text,
                                         .font = font(FS_BODY, true),
                                         .height = BUTTON_HEIGHT,
                                         .icon = parts.icon,
                                         .icon_gap = parts.gap,
                                         .command = std::move(command)});
    button->set_focus_key("main");
    button->grid({.row = 0, .column = 0, .sticky = "ew"});
    return button;
  };
  // RED text brings a red border with it; any other colour gets the neutral OUTLINE.
  auto side_button = [&](const std::string& text, Color color, std::function<void()> command) {
    const SymbolText parts = split_symbol(text, FS_BODY);
    auto button = ghost_btn(*action_, {.text = parts.text,
                                       .text_color = color,
                                       .border_color = color == RED ? RED : OUTLINE,
                                       .font = font(FS_BODY),
                                       .width = SIDE_BUTTON_WIDTH,
                                       .height = BUTTON_HEIGHT,
                                       .padx = 8,
                                       .icon = parts.icon,
                                       .icon_gap = parts.gap,
                                       .command = std::move(command)});
    button->set_focus_key("side");
    button->grid({.row = 0, .column = 1, .padx = {8, 0}});
  };
  auto settings = [&] { side_button("설정", TEXT, [main, code] { main->select(product_page(code)); }); };
  // Serves both the first installation and the update; the controller gets the same call for
  // either.
  auto install = [main, code] { main->controller().start_install(code); };
  auto launch = [main, code] { main->controller().launch(code); };
  auto stop = [main, code] { main->controller().stop(code); };

  const controller::State& state = main_.state();
  switch (status) {
    case ProductStatus::busy:
    // A disabled button without a command fills the row, and the gap is dead as well, so this row
    // cannot start a second action while one is in progress.
    case ProductStatus::launching:
      primary_btn(*action_, {.text = "진행 중",
                             .text_color = MUTED,
                             .text_color_disabled = MUTED,
                             .fill = CARD_HI,
                             .fill_disabled = CARD_HI,
                             // Seen on the hovered card, whose fill it shares.
                             .border_color = OUTLINE,
                             .border_width = 1,
                             .font = font(FS_BODY, true),
                             .height = BUTTON_HEIGHT,
                             .enabled = false})
          ->grid({.row = 0, .column = 0, .sticky = "ew"});
      bind_gap({});
      return;
    case ProductStatus::not_installed:
      main_button(state.is_extension(product_) ? "다운로드" : "설치", install);
      settings();
      bind_gap(install);
      return;
    case ProductStatus::outdated:
      main_button("업데이트", install);
      settings();
      bind_gap(install);
      return;
    case ProductStatus::running:
      // Tested before the local web app, so a product that is both offers another launch and not
      // its screen. Here the gap runs the main action, never the stop beside it.
      if (state.is_multi(product_)) {
        main_button("하나 더 실행", launch);
        side_button("■ 중지", RED, stop);
        bind_gap(launch);
        return;
      }
      if (state.is_local_web_app(product_)) {
        auto open = [main, code] { main->controller().open_local_ui(code); };
        main_button("화면 열기", open);
        side_button("■ 중지", RED, stop);
        bind_gap(open);
        return;
      }
      {
        // The stop button is the main one here, so it is built directly: it needs the ghost look,
        // the full width and the "main" focus key, which neither helper gives together.
        const SymbolText parts = split_symbol("■ 중지", FS_BODY);
        auto button = ghost_btn(*action_, {.text = parts.text,
                                           .text_color = RED,
                                           .border_color = RED,
                                           .font = font(FS_BODY, true),
                                           .height = BUTTON_HEIGHT,
                                           .icon = parts.icon,
                                           .icon_gap = parts.gap,
                                           .command = stop});
        button->set_focus_key("main");
        button->grid({.row = 0, .column = 0, .sticky = "ew"});
      }
      settings();
      bind_gap({});  // a mis-click beside a stop button must not stop anything
      return;
    case ProductStatus::unlisted:
    case ProductStatus::current: break;
  }
  // `unlisted` and `current` arrive here. An extension is registered in Chrome by hand, so its
  // main button opens the guide where another product would be launched.
  if (state.is_extension(product_)) {
    auto guide = [main, code] { main->controller().extension_guide(code); };
    main_button("크롬에 등록", guide);
    settings();
    bind_gap(guide);
    return;
  }
  main_button("실행하기", launch);
  settings();
  bind_gap(launch);
}

// An empty function is a real choice, not an error: it takes away the handler of an earlier build
// and the hand cursor with it.
void ProductTile::bind_gap(std::function<void()> action) {
  if (!action) {
    action_->unbind(tk::Event::click);
    action_->set_cursor("arrow");
    return;
  }
  action_->bind(tk::Event::click, [action = std::move(action)](const tk::EventInfo&) { action(); });
  action_->set_cursor("hand2");
}

// Both hover calls set fixed palette colours instead of saving and restoring, so repeated or
// unpaired events still end in the right look.
void ProductTile::hover_on() { card_->configure({.fill = CARD_HI, .border_color = BORDER_HI}); }

void ProductTile::hover_off() { card_->configure({.fill = CARD, .border_color = BORDER}); }

}  // namespace tavirel::launcher::ui
