// A push button: rounded fill with an optional border, a hover fill, a text,
// a command run on a click (press and release inside) or, when it has the
// keyboard focus, on Return or space. It is in the Tab order while enabled
// and shows a focus ring while focused. A disabled button ignores the
// pointer and the keyboard and shows its text in the disabled colour.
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
  std::optional<Color> border_color;          // transparent (no border)
  std::optional<int> border_width;            // 0
  std::optional<int> corner_radius;           // 8
  std::optional<Font> font;                   // 13 px regular
  std::optional<int> width;                   // at least this wide; 0: text and padding
  std::optional<int> height;                  // at least this high; 0: text and padding
  std::optional<int> padx;                    // 12: space between the sides and the text
  std::optional<Anchor> anchor;               // center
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
  bool enabled() const noexcept { return enabled_; }
  bool hovered() const noexcept { return hovered_; }

 protected:
  Button(App& app, Widget& parent, const ButtonOptions& options);
  Look look() const override;
  std::optional<TextLook> text_look() const override;
  std::pair<int, int> minimum_size() const override { return {width_, height_}; }
  bool takes_focus() const override { return enabled_; }
  std::string_view initial_cursor() const override { return enabled_ ? "hand2" : ""; }
  void paint_extras(bool created) override;
  void pointer(Pointer kind, int x, int y, int button) override;
  void focus_changed(bool in) override;
  void command(std::string_view action, const std::vector<std::string_view>& args) override;

 private:
  void keep_state_colors();

  std::string text_;
  Color text_color_;
  Color text_color_disabled_;
  Color fill_;
  std::optional<Color> hover_fill_;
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
  bool focused_ = false;
  bool keys_bound_ = false;
  std::unique_ptr<detail::ButtonParts> extra_;
};

}  // namespace tavirel::launcher::ui::tk
