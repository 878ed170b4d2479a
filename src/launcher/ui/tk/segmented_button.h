// A segmented selector: a rounded track with one segment per value, the
// selected one filled. A click on a segment selects it and runs the command
// with its value; set() shows a value without running the command. It is in
// the Tab order; Left and Right move the selection like clicks.
// Interface thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "launcher/ui/tk/surface.h"

namespace tavirel::launcher::ui::tk {

namespace detail {
struct SegmentParts;
}

// Every field left empty keeps its default (or, in configure(), its value).
struct SegmentedButtonOptions {
  std::optional<std::vector<std::string>> values;
  std::optional<std::string> value;                  // "" : nothing selected
  std::optional<Color> fill;                         // the track
  std::optional<Color> border_color;                 // the track's 1 px outline; transparent (none)
  std::optional<Color> selected_fill;
  std::optional<Color> selected_hover_fill;
  std::optional<Color> unselected_hover_fill;        // none: unselected segments keep the track colour
  std::optional<Color> text_color;
  std::optional<Color> selected_text_color;          // "white"
  std::optional<Font> font;                          // 13 px regular
  std::optional<int> corner_radius;                  // 8
  std::optional<int> width;                          // at least; 0: from the widest value
  std::optional<int> height;                         // 30
  std::optional<int> padx;                           // 14 around each value's text
  std::optional<std::function<void(const std::string&)>> command;
};

class SegmentedButton : public Surface {
 public:
  static std::shared_ptr<SegmentedButton> create(Widget& parent, const SegmentedButtonOptions& options = {});
  ~SegmentedButton() override;

  void configure(const SegmentedButtonOptions& options);
  // Shows `value` as selected (nothing when it is not one of the values);
  // does not run the command.
  void set(std::string_view value);
  const std::string& value() const noexcept { return value_; }
  const std::vector<std::string>& values() const noexcept { return values_; }

 protected:
  SegmentedButton(App& app, Widget& parent, const SegmentedButtonOptions& options);
  Look look() const override { return Look{fill_, border_, border_.is_transparent() ? 0 : 1, radius_}; }
  std::pair<int, int> minimum_size() const override { return {width_, height_}; }
  std::pair<int, int> content_size() const override;
  bool takes_focus() const override { return true; }
  std::string_view initial_cursor() const override { return "hand2"; }
  void paint_extras(bool created) override;
  void pointer(Pointer kind, int x, int y, int button) override;
  void focus_changed(bool in) override;
  void command(std::string_view action, const std::vector<std::string_view>& args) override;

 private:
  int segment_at(int x) const;
  void choose(int index);

  std::vector<std::string> values_;
  std::string value_;
  Color fill_;
  Color border_;
  Color selected_fill_;
  Color selected_hover_fill_;
  std::optional<Color> unselected_hover_fill_;
  Color text_color_;
  Color selected_text_color_;
  Font font_;
  int radius_ = 8;
  int width_ = 0;
  int height_ = 30;
  int padx_ = 14;
  std::function<void(const std::string&)> command_;
  int hover_ = -1;
  bool focused_ = false;
  bool keys_bound_ = false;
  std::unique_ptr<detail::SegmentParts> extra_;
};

}  // namespace tavirel::launcher::ui::tk
