// A push button: rounded fill with an optional border, a hover fill, a text
// with an optional icon, a command run on a click (press and release inside)
// or, when it has the keyboard focus, on Return or space. It is in the Tab
// order while enabled and shows a focus ring while focused. While the first
// mouse button is held down inside it, it shows a slightly darker fill. A
// disabled button ignores the pointer and the keyboard; its fill and border
// fade toward what lies behind it and its text stays readable: the disabled
// text colour, moved toward black or white where needed for a contrast of at
// least 3:1 on the faded fill.
// Interface thread only; a failing command is reported through the App's
// callback error handler.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "launcher/ui/tk/surface.h"

namespace tavirel::launcher::ui::tk {

namespace detail {
struct ButtonParts;
}

// Every field left empty keeps its default (or, in configure(), its value).
struct ButtonOptions {
  std::optional<std::string> text;            // ""
  std::optional<Color> text_color;            // "white"
  std::optional<Color> text_color_disabled;   // a grey pair
  std::optional<Color> fill;                  // a blue
  std::optional<Color> hover_fill;            // none: no change on hover
  std::optional<Color> pressed_fill;          // none: the hover fill (or the fill) a little darker
  std::optional<Color> fill_disabled;         // none: the fill faded halfway toward what lies behind
  std::optional<Color> border_color;          // transparent (no border)
  std::optional<int> border_width;            // 0
  std::optional<int> corner_radius;           // 8
  std::optional<Font> font;                   // 13 px regular
  std::optional<int> width;                   // at least this wide; 0: text and padding
  std::optional<int> max_width;               // 0; else at most this wide (wins over width and the text)
  std::optional<int> height;                  // at least this high; 0: text and padding
  std::optional<int> padx;                    // 12: space between the sides and the text
  std::optional<Anchor> anchor;               // center
  std::optional<bool> elide;                  // false; true: one line, cut with "…" to the room
  std::optional<std::string> icon;            // "": a symbol before the text (see LabelOptions::icon)
  std::optional<int> icon_gap;                // half the font size
  std::optional<std::function<void()>> command;
  std::optional<bool> enabled;                // true
};

class Button : public Surface {
 public:
  static std::shared_ptr<Button> create(Widget& parent, const ButtonOptions& options = {});
  ~Button() override;

  void configure(const ButtonOptions& options);
  void set_text(std::string_view text);
  void set_enabled(bool enabled);
  // Runs the command as a click would (nothing when disabled).
  void invoke();

  const std::string& text() const noexcept { return text_; }
  const std::string& icon() const noexcept { return icon_; }
  bool enabled() const noexcept { return enabled_; }
  bool hovered() const noexcept { return hovered_; }
  // Whether the first mouse button is held down with the pointer inside.
  bool pressed() const noexcept { return pressed_ && pressed_inside_; }

 protected:
  Button(App& app, Widget& parent, const ButtonOptions& options);
  Look look() const override;
  std::optional<TextLook> text_look() const override;
  std::pair<int, int> minimum_size() const override { return {width_, height_}; }
  int maximum_width() const override { return max_width_; }
  bool takes_focus() const override { return enabled_; }
  std::string focus_name() const override { return text_.empty() ? icon_ : text_; }
  std::string_view initial_cursor() const override { return enabled_ ? "hand2" : ""; }
  void paint_extras(bool created) override;
  void pointer(Pointer kind, int x, int y, int button) override;
  void focus_changed(bool in) override;
  void command(std::string_view action, const std::vector<std::string_view>& args) override;

 private:
  void keep_state_colors();
  // The fill shown now, with transparency resolved when a derived colour needs it.
  Color current_fill() const;
  Color disabled_text() const;
  bool inside_at(int x, int y) const;

  std::string text_;
  Color text_color_;
  Color text_color_disabled_;
  Color fill_;
  std::optional<Color> hover_fill_;
  std::optional<Color> pressed_fill_;
  std::optional<Color> fill_disabled_;
  std::string icon_;
  int icon_gap_ = -1;
  int max_width_ = 0;
  bool elide_ = false;
  Color border_color_;
  int border_width_ = 0;
  int radius_ = 8;
  Font font_;
  int width_ = 0;
  int height_ = 0;
  int padx_ = 12;
  Anchor anchor_ = Anchor::center;
  std::function<void()> command_;
  bool enabled_ = true;
  bool hovered_ = false;
  bool pressed_ = false;
  bool pressed_inside_ = false;
  bool focused_ = false;
  bool keys_bound_ = false;
  std::unique_ptr<detail::ButtonParts> extra_;
};

}  // namespace tavirel::launcher::ui::tk
