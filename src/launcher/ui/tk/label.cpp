/*
 * Holds a label's text, icon and look, and hands them to Surface through look(), text_look() and
 * the size overrides. create() builds the object and then attaches it. After that, configure() and
 * set_text() store new values first and go to the toolkit only when a value differs and the widget
 * exists. A change that can alter the label's measure updates the size before the repaint; other
 * changes only repaint.
 */
#include "launcher/ui/tk/label.h"

#include "launcher/ui/tk/app.h"
#include "launcher/ui/tk/option_take.h"
#include "launcher/ui/tk/shape.h"

namespace tavirel::launcher::ui::tk {

namespace {

constexpr Color DEFAULT_TEXT{"#172033", "#eaf1ff"};

}  // namespace

Label::Label(App& app, Widget& parent, const LabelOptions& o)
    : Surface(app, &parent),
      text_(o.text.value_or("")),
      text_color_(o.text_color.value_or(DEFAULT_TEXT)),
      fill_(o.fill.value_or(TRANSPARENT)),
      border_color_(o.border_color.value_or(TRANSPARENT)),
      border_width_(o.border_width.value_or(0)),
      font_(o.font.value_or(Font{})),
      radius_(o.corner_radius.value_or(0)),
      width_(o.width.value_or(0)),
      height_(o.height.value_or(0)),
      padx_(o.padx.value_or(0)),
      pady_(o.pady.value_or(0)),
      wrap_(o.wraplength.value_or(0)),
      justify_(o.justify.value_or(Justify::left)),
      anchor_(o.anchor.value_or(Anchor::center)) {
  icon_ = o.icon.value_or("");
  // -1 means no gap was given. It stays unresolved here, so text_look() derives the default from
  // whatever font is current, even after configure() changes the font.
  icon_gap_ = o.icon_gap.value_or(-1);
  max_width_ = o.max_width.value_or(0);
  elide_ = o.elide.value_or(false);
  fit_width_ = o.fit_width.value_or(false);
  max_lines_ = o.max_lines.value_or(0);
}

std::shared_ptr<Label> Label::create(Widget& parent, const LabelOptions& options) {
  // The constructor is protected, so std::make_shared cannot reach it. attach() waits until
  // construction is over, when virtual calls arrive at Label's overrides.
  std::shared_ptr<Label> label(new Label(parent.app(), parent, options));
  label->attach();
  return label;
}

void Label::configure(const LabelOptions& o) {
  bool size = false;
  bool paint = false;
  // The non-short-circuit |= makes every take() run; with || the options after the first changed
  // one would not be copied.
  size |= detail::take(o.text, text_);
  size |= detail::take(o.font, font_);
  size |= detail::take(o.width, width_);
  size |= detail::take(o.height, height_);
  size |= detail::take(o.padx, padx_);
  size |= detail::take(o.pady, pady_);
  size |= detail::take(o.wraplength, wrap_);
  size |= detail::take(o.max_width, max_width_);
  size |= detail::take(o.elide, elide_);
  size |= detail::take(o.fit_width, fit_width_);
  size |= detail::take(o.max_lines, max_lines_);
  size |= detail::take(o.icon, icon_);
  size |= detail::take(o.icon_gap, icon_gap_);
  paint |= detail::take(o.justify, justify_);
  paint |= detail::take(o.anchor, anchor_);
  paint |= detail::take(o.text_color, text_color_);
  paint |= detail::take(o.fill, fill_);
  paint |= detail::take(o.border_color, border_color_);
  paint |= detail::take(o.border_width, border_width_);
  paint |= detail::take(o.corner_radius, radius_);
  // The fields are already updated at this point, so text() and the other getters report the new
  // values even when nothing is drawn.
  if (!exists() || (!size && !paint)) return;
  if (size) update_size();
  repaint(true);
}

void Label::set_text(std::string_view text) {
  // An equal text returns before any measuring or painting, so repeated calls with the same text
  // cost one comparison.
  if (text == text_) return;
  text_ = std::string(text);
  if (!exists()) return;
  update_size();
  repaint(true);
}

Surface::Look Label::look() const { return Look{fill_, border_color_, border_width_, radius_}; }

std::optional<Surface::TextLook> Label::text_look() const {
  return TextLook{.text = text_,
                  .color = text_color_,
                  .font = font_,
                  .wrap = wrap_,
                  .justify = justify_,
                  .anchor = anchor_,
                  .padx = padx_,
                  .pady = pady_,
                  .elide = elide_,
                  .icon = icon_,
                  .icon_gap = detail::icon_gap_or_default(icon_gap_, font_),
                  .fit_width = fit_width_,
                  .max_lines = max_lines_};
}

}  // namespace tavirel::launcher::ui::tk
