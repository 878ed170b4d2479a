// The common machinery of the layer's drawn widgets (labels, buttons, rounded
// frames, the segmented selector, the progress bar): one canvas window per
// widget with a rounded, bordered background and an optional text, painted
// with anti-aliased corners and touched only where something changed.
// Not created directly; interface thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "launcher/ui/tk/app.h"
#include "launcher/ui/tk/widget.h"

namespace tavirel::launcher::ui::tk {

namespace detail {
struct SurfaceParts;
struct TextSize;
}

class Surface : public Widget {
 public:
  ~Surface() override;
  Color fill() const override { return look().fill; }

 protected:
  // What the background shows now, in design units.
  struct Look {
    Color fill;
    Color border;  // transparent: no border
    int border_width = 0;
    int radius = 0;
  };
  struct TextLook {
    std::string_view text;
    Color color;
    Font font;
    int wrap = 0;  // design pixels; 0: no wrapping
    Justify justify = Justify::left;
    Anchor anchor = Anchor::center;
    int padx = 0;
    int pady = 0;
    // One line, cut with "…" to the room the widget has (wrap is ignored).
    bool elide = false;
    // A symbol before the text, in the symbol font at the text's size and on
    // its baseline, in a cell of fixed width and `icon_gap` design pixels
    // before the text; icon and text are placed as one by `anchor`.
    std::string_view icon;
    int icon_gap = 0;
    // Wrap at the width the widget is given, never wider than `wrap` (when set).
    bool fit_width = false;
    // At most this many wrapped lines (0: any), the last ended with "…".
    int max_lines = 0;
  };

  Surface(App& app, Widget* parent);

  virtual Look look() const = 0;
  virtual std::optional<TextLook> text_look() const { return std::nullopt; }
  // At least this size, in design pixels (0: as small as the content allows).
  virtual std::pair<int, int> minimum_size() const { return {0, 0}; }
  // At most this wide, in design pixels (0: no limit); wins over the minimum.
  virtual int maximum_width() const { return 0; }
  // The natural size of drawn content other than the text, in screen pixels.
  virtual std::pair<int, int> content_size() const { return {0, 0}; }
  // Whether the canvas is a Tab stop ("-takefocus 1").
  bool takes_focus() const override { return false; }
  // A plain toolkit frame instead of a canvas: no corners, the border drawn
  // as the frame's highlight ring. Decided once, at creation.
  virtual bool flat() const { return false; }
  virtual std::string_view initial_cursor() const { return ""; }
  // Draws further items after the background and the text; `created` says the
  // background just made new items (which now lie above earlier ones).
  virtual void paint_extras(bool created) { (void)created; }

  void build() override;
  void repaint(bool propagate) override;
  void resized() override;

  // Re-measures the content; asks the toolkit for the new size if it changed.
  void update_size();
  // Raises the text and the icon above items created after them.
  void raise_text();
  detail::SurfaceParts& parts() noexcept { return *parts_; }
  // The colour behind this widget (its parent's background), and its value now.
  Color outer_color() const;
  Rgb outer_rgb() const;

 private:
  std::pair<int, int> requested() const;
  // The size a text and its icon need, screen pixels, `shown` wrapped at `wrap`.
  static detail::TextSize text_content(App::Impl& app, const TextLook& text, std::string_view shown, int wrap);
  // Where the text wraps now, screen pixels (0: only where it breaks).
  int text_wrap(const TextLook& text) const;
  // The text as drawn at `wrap`: cut to its line limit (cached while text,
  // font, wrap and limit stay the same).
  std::string_view text_shown(const TextLook& text, int wrap) const;
  std::unique_ptr<detail::SurfaceParts> parts_;
};

}  // namespace tavirel::launcher::ui::tk
