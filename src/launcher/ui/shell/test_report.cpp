#include "launcher/ui/shell/test_report.h"

#include <nlohmann/json.hpp>

#include "launcher/json_file.h"
#include "launcher/ui/shell/main_frame.h"
#include "platform/platform.h"

namespace tavirel::launcher::ui {

TestReport::TestReport(tk::App& app, const MainFrame& main) : app_(app), main_(main) {
  const auto file = platform::get_env_nonempty("TAVIREL_TEST_REPORT");
  if (!file) return;
  file_ = platform::path_from_utf8(*file);
  timer_ = app_.after(0, [this] { look(); });
}

TestReport::~TestReport() {
  if (timer_ && tk::App::exists()) app_.cancel(*timer_);
}

void TestReport::look() {
  timer_.reset();
  // Read first: what the look itself costs is not the window's.
  const std::uint64_t calls = app_.toolkit_calls();
  // Buttons move only through the layer's calls or a change of the window's
  // size or place; a look without either is nearly free, so that a window at
  // rest measures as such with the report on.
  const bool same = calls == looked_calls_ && main_.selected() == looked_page_ && app_.open_boxes() == looked_boxes_;
  if (same && ++quiet_looks_ % FULL_LOOK_EVERY != 0) {
    timer_ = app_.after(EVERY_MS, [this] { look(); });
    return;
  }
  looked_calls_ = calls;
  looked_page_ = main_.selected();
  looked_boxes_ = app_.open_boxes();
  nlohmann::ordered_json report = {{"page", main_.selected()},
                                    {"toolkit_calls", calls},
                                    {"boxes", app_.open_boxes()},
                                    {"width", app_.root_exists() ? app_.root().width() : 0},
                                    {"height", app_.root_exists() ? app_.root().height() : 0}};
  nlohmann::ordered_json buttons = nlohmann::ordered_json::array();
  for (const tk::App::ShownButton& button : app_.shown_buttons())
    buttons.push_back({{"text", button.text},
                       {"x", button.area.x},
                       {"y", button.area.y},
                       {"width", button.area.width},
                       {"height", button.area.height}});
  report["buttons"] = std::move(buttons);
  std::string text = report.dump();
  if (text != written_) {
    try {
      json_file::write_text(file_, text);
      written_ = std::move(text);
    } catch (const std::exception&) {
      // Tried again at the next look.
    }
  }
  timer_ = app_.after(EVERY_MS, [this] { look(); });
}

}  // namespace tavirel::launcher::ui
