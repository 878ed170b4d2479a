// The settings page ("settings"): the launcher's version, the release server
// it talks to now (after a fail-over, the address that answered, not the
// configured one), the data folder, the light/dark switch, opening the data
// folder, asking the server again, the start at sign-in and the restore of
// the products that ran last time (controller/controller.h), and the terms and policy documents that
// ship beside the launcher (documents.h).
//
// Choosing a theme switches every widget at once, stores `appearance` for the
// next start, and THEME_REDRAW_DELAY later brings the sidebar up to date and
// redraws the page on screen. A document opens with the program the system has
// for it, on Windows in Notepad when there is none (platform::open_document); one
// that is missing, or that cannot be opened even so, is reported in a message box.
// Interface thread only.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "launcher/ui/shell/view.h"

namespace tavirel::launcher::ui {

inline constexpr std::chrono::milliseconds THEME_REDRAW_DELAY{300};
inline constexpr std::string_view LIGHT_SEGMENT = "밝게";
inline constexpr std::string_view DARK_SEGMENT = "어둡게";

class SettingsView : public View {
 public:
  SettingsView(tk::Widget& content, MainFrame& main);
  tk::Widget& widget() override { return *page_; }
  void reload() override;

  // A segment chosen on the theme switch.
  void change_theme(const std::string& segment);

  // Where documents are looked for, in order (tests point it elsewhere).
  void set_document_bases(std::vector<std::filesystem::path> bases) { bases_ = std::move(bases); }

  // ---- What the page shows, for tests and benchmarks ----
  tk::SegmentedButton& theme() const { return *theme_; }
  tk::SegmentedButton& sign_in() const { return *sign_in_; }
  tk::SegmentedButton& restore() const { return *restore_; }
  // The fact lines' values: version, server, data folder.
  const std::vector<std::string>& facts() const { return facts_; }
  const std::vector<std::shared_ptr<tk::Button>>& document_buttons() const { return documents_; }
  tk::Button& open_folder_button() const { return *open_folder_; }
  tk::Button& recheck_button() const { return *recheck_; }
  int rebuilds() const { return rebuilds_; }

 private:
  // Opens the document `name`, or says that the one behind `label` is missing.
  void _open_doc(const std::string& name, const std::string& label);

  MainFrame& main_;
  std::shared_ptr<RepaintSafeScrollableFrame> page_;
  std::vector<std::filesystem::path> bases_;
  std::shared_ptr<tk::SegmentedButton> theme_;
  std::shared_ptr<tk::SegmentedButton> sign_in_;
  std::shared_ptr<tk::SegmentedButton> restore_;
  std::vector<std::string> facts_;
  std::vector<std::shared_ptr<tk::Button>> documents_;
  std::shared_ptr<tk::Button> open_folder_;
  std::shared_ptr<tk::Button> recheck_;
  int rebuilds_ = 0;
};

}  // namespace tavirel::launcher::ui
