// The terms and policy documents shipped beside the launcher ("{name}.md") and
// where the settings page looks for them: the folder of the running program
// first, then the folder holding its resources (the toolkit's script
// libraries); in each, the sub-folder "docs" before the folder itself.
// Any thread; reads the file system only.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace tavirel::launcher::ui {

struct Document {
  std::string_view label;  // the button's text
  std::string_view name;   // the file's name without ".md"
};

// In button order.
inline constexpr std::array<Document, 3> DOCUMENTS{{
    {"이용약관", "이용약관"},
    {"개인정보처리방침", "개인정보처리방침"},
    {"환불 정책", "환불정책"},
}};

// The folder of the running program, then the resource folder (once when they
// are the same).
std::vector<std::filesystem::path> document_bases();

// The first existing "{base}/docs/{name}.md" or "{base}/{name}.md", bases in
// order; absent when there is none.
std::optional<std::filesystem::path> find_document(std::string_view name,
                                                   const std::vector<std::filesystem::path>& bases);

}  // namespace tavirel::launcher::ui
