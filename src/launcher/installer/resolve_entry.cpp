/*
 * Picks the file to start from an install folder, either from a recorded entry or by looking for a
 * program. An entry is tried as a plain path first, then as a pattern compared with the end of
 * every path that walk visits. Without an entry, first_program prefers the top folder and
 * otherwise takes the smallest case-folded path below it. Both searches list folders through
 * sorted_entries, so the result does not depend on the order the file system returns.
 */
#include "launcher/installer/resolve_entry.h"

#include <algorithm>
#include <string>
#include <vector>

#include "launcher/file_queries.h"
#include "launcher/installer/internal.h"
#include "launcher/installer/names.h"

namespace tavirel::launcher::installer {

namespace {

// Only ASCII letters change; the bytes of multi-byte UTF-8 characters pass through untouched.
char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string folded(const fs::path& name) {
  std::string text = platform::path_to_utf8(name);
  std::transform(text.begin(), text.end(), text.begin(), fold);
  return text;
}

// Folder entries in case-insensitive name order (the system's own order differs
// between file systems).
std::vector<fs::directory_entry> sorted_entries(const fs::path& folder) {
  std::vector<fs::directory_entry> entries;
  std::error_code ec;
  // A folder that cannot be opened yields no entries, and an error midway ends the listing with
  // what was read so far, so a search goes on instead of throwing.
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    entries.push_back(*it);
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return folded(a.path().filename()) < folded(b.path().filename());
  });
  return entries;
}

// Symbolic links to folders do not count, so walk never descends through one and a link cycle
// cannot trap it.
bool is_folder(const fs::directory_entry& entry) {
  std::error_code ec;
  return entry.is_directory(ec) && !entry.is_symlink(ec);
}

// Top-down walk: a folder's files, then each sub-folder in turn.
template <typename Visit>
bool walk(const fs::path& folder, const std::vector<std::string>& trail, Visit&& visit) {
  const auto entries = sorted_entries(folder);
  // A visitor returning true ends the whole walk, through every level of the recursion.
  for (const auto& entry : entries)
    if (!is_folder(entry) && visit(entry.path(), trail)) return true;
  for (const auto& entry : entries) {
    if (!is_folder(entry)) continue;
    auto deeper = trail;
    deeper.push_back(platform::path_to_utf8(entry.path().filename()));
    if (walk(entry.path(), deeper, visit)) return true;
  }
  return false;
}

// Empty parts are dropped, so doubled, leading or trailing separators make no difference:
// "bin//run.exe" gives "bin" and "run.exe".
std::vector<std::string> split_pattern(std::string_view entry) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : entry) {
    if (c == '/' || c == '\\') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

std::optional<fs::path> search_pattern(const fs::path& folder, std::string_view entry) {
  const std::vector<std::string> pattern = split_pattern(entry);
  if (pattern.empty()) return std::nullopt;
  std::optional<fs::path> found;
  walk(folder, {}, [&](const fs::path& file, const std::vector<std::string>& trail) {
    std::vector<std::string> path = trail;
    path.push_back(platform::path_to_utf8(file.filename()));
    if (path.size() < pattern.size()) return false;
    for (std::size_t i = 0; i < pattern.size(); ++i)
      if (!name_matches(pattern[pattern.size() - 1 - i], path[path.size() - 1 - i])) return false;
    found = file;
    return true;
  });
  return found;
}

std::optional<fs::path> first_program(const fs::path& folder) {
  for (const auto& entry : sorted_entries(folder))
    if (platform::is_program_file(entry.path())) return entry.path();
  std::vector<std::pair<std::vector<std::string>, fs::path>> programs;
  // Visits everything, since walk's files-first order is not the name order wanted: "tools/b.exe"
  // is visited before "tools/a/z.exe", yet the latter has the smaller key.
  walk(folder, {}, [&](const fs::path& file, const std::vector<std::string>& trail) {
    if (!platform::is_program_file(file)) return false;
    std::vector<std::string> key;
    for (const auto& part : trail) key.push_back(folded(platform::path_from_utf8(part)));
    key.push_back(folded(file.filename()));
    programs.emplace_back(std::move(key), file);
    return false;
  });
  if (programs.empty()) return std::nullopt;
  return std::min_element(programs.begin(), programs.end())->second;
}

// Expects c already folded. On failure p stays where it was.
bool match_set(std::string_view pattern, std::size_t& p, char c) {
  // pattern[p] is '['; on success p points after the closing ']'.
  std::size_t i = p + 1;
  const bool negate = i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^');
  if (negate) ++i;
  bool matched = false;
  bool first = true;
  // A "]" directly after "[" or the negation sign is a member of the set, not its end.
  for (; i < pattern.size() && (first || pattern[i] != ']'); ++i, first = false) {
    if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
      matched |= fold(pattern[i]) <= c && c <= fold(pattern[i + 2]);
      i += 2;
    } else {
      matched |= fold(pattern[i]) == c;
    }
  }
  if (i >= pattern.size()) return false;  // no closing bracket: treated as no match
  p = i + 1;
  return matched != negate;
}

}  // namespace

// Greedy matching that remembers only the latest "*". On a mismatch that star swallows one more
// character and matching resumes behind it: "*ab" against "aab" fails at the second "a", retries
// from there and succeeds.
bool name_matches(std::string_view pattern, std::string_view name) {
  std::size_t p = 0, n = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    const char c = fold(name[n]);
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
      continue;
    }
    if (p < pattern.size() && pattern[p] == '[') {
      std::size_t after = p;
      if (match_set(pattern, after, c)) {
        p = after;
        ++n;
        continue;
      }
    } else if (p < pattern.size() && (pattern[p] == '?' || fold(pattern[p]) == c)) {
      ++p;
      ++n;
      continue;
    }
    if (star == std::string_view::npos) return false;
    p = star + 1;
    n = ++resume;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::optional<fs::path> _resolve_entry(const fs::path& folder, std::string_view entry) {
  if (entry.empty()) return first_program(folder);
  // Recorded entries use Windows separators; "/" serves on every system.
  std::string portable(entry);
  std::replace(portable.begin(), portable.end(), '\\', '/');
  // Comes before the pattern search, so an entry leading out of the folder is refused rather than
  // searched for.
  const fs::path direct = safe_child(folder, portable, "실행 파일");
  if (is_file(direct)) return direct;
  return search_pattern(folder, entry);
}

}  // namespace tavirel::launcher::installer
