// A horizontal progress bar: a rounded track and a rounded bar filled from
// the left in proportion to a value between 0 and 1 (values outside are
// clamped). Any value above 0 shows at least a bar as long as it is high.
// Interface thread only.
#pragma once

#include <memory>
#include <optional>

#include "launcher/ui/tk/surface.h"

namespace tavirel::launcher::ui::tk {

namespace detail {
struct ProgressParts;
}

// Every field left empty keeps its default (or, in configure(), its value).
struct ProgressBarOptions {
  std::optional<Color> fill;            // the track
  std::optional<Color> border_color;    // the track's 1 px outline; transparent (none)
  std::optional<Color> progress_color;  // the bar
  std::optional<int> width;             // 200
  std::optional<int> height;            // 8
  std::optional<int> corner_radius;     // 999: round ends
  std::optional<double> value;          // 0
};

class ProgressBar : public Surface {
 public:
  static std::shared_ptr<ProgressBar> create(Widget& parent, const ProgressBarOptions& options = {});
  ~ProgressBar() override;

  void configure(const ProgressBarOptions& options);
  void set(double value);
  double value() const noexcept { return value_; }

 protected:
  ProgressBar(App& app, Widget& parent, const ProgressBarOptions& options);
  Look look() const override { return Look{fill_, border_, border_.is_transparent() ? 0 : 1, radius_}; }
  std::pair<int, int> minimum_size() const override { return {width_, height_}; }
  void paint_extras(bool created) override;

 private:
  Color fill_;
  Color border_;
  Color bar_;
  int width_ = 200;
  int height_ = 8;
  int radius_ = 999;
  double value_ = 0.0;
  std::unique_ptr<detail::ProgressParts> extra_;
};

}  // namespace tavirel::launcher::ui::tk
