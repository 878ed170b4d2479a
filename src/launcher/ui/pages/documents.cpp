/*
 * Looks for a shipped document by probing a short list of folders; a probe that fails counts as
 * not found rather than as an error.
 */
#include "launcher/ui/pages/documents.h"

#include <string>
#include <system_error>

#include "platform/platform.h"

namespace tavirel::launcher::ui {

namespace fs = std::filesystem;

std::vector<fs::path> document_bases() {
  std::vector<fs::path> bases{platform::self_executable().parent_path()};
  const fs::path resources = platform::resource_dir();
  std::error_code error;
  // equivalent() also gives false when it fails, say because the resource folder does not exist,
  // so a folder that cannot be compared is still added.
  if (!fs::equivalent(bases.front(), resources, error)) bases.push_back(resources);
  return bases;
}

std::optional<fs::path> find_document(std::string_view name, const std::vector<fs::path>& bases) {
  const fs::path file = platform::path_from_utf8(std::string(name) + ".md");
  for (const fs::path& base : bases) {
    for (const fs::path& candidate : {base / "docs" / file, base / file}) {
      std::error_code error;
      if (fs::is_regular_file(candidate, error)) return candidate;
    }
  }
  return std::nullopt;
}

}  // namespace tavirel::launcher::ui
