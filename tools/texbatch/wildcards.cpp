#include "tools/texbatch/wildcards.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "platform/folders.h"
#include "platform/pathnames.h"

namespace texbatch {
namespace {

bool isSeparator(char c) {
  return c == '/' || c == '\\';
}

bool holdsWildcard(std::string_view text) {
  return text.find_first_of("*?") != std::string_view::npos;
}

// The text's characters, each its UTF-8 bytes packed into one number: ? stands for one of them.
// A byte that begins no sequence is a character of its own.
std::vector<std::uint32_t> characters(std::string_view text) {
  std::vector<std::uint32_t> out;
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = lead >= 0xF0 && lead < 0xF8 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (lead >= 0xF8) length = 1;
    length = std::min(length, text.size() - at);
    std::uint32_t packed = 0;
    for (std::size_t i = 0; i < length; ++i) {
      packed = packed << 8 | static_cast<unsigned char>(text[at + i]);
    }
    out.push_back(packed);
    at += length;
  }
  return out;
}

}  // namespace

bool hasWildcards(std::string_view path) {
  return holdsWildcard(path.substr(platform::windowsRootLength(path)));
}

bool matchesWildcards(std::string_view name, std::string_view pattern) {
  const std::vector<std::uint32_t> n = characters(platform::foldCase(name));
  const std::vector<std::uint32_t> p = characters(platform::foldCase(pattern));
  // Greedy, going back to the last * on a mismatch: each * is tried at most once per character.
  std::size_t i = 0, j = 0, star = p.size(), resume = 0;
  while (i < n.size()) {
    if (j < p.size() && (p[j] == '?' || p[j] == n[i])) {
      ++i;
      ++j;
    } else if (j < p.size() && p[j] == '*') {
      star = j++;
      resume = i;
    } else if (star != p.size()) {
      j = star + 1;
      i = ++resume;
    } else {
      return false;
    }
  }
  while (j < p.size() && p[j] == '*') ++j;
  return j == p.size();
}

std::vector<std::string> expandWildcards(std::string_view pattern) {
  const std::size_t root = platform::windowsRootLength(pattern);
  struct Component {
    std::string_view name;
    std::string_view separators;  // as typed after it
  };
  std::vector<Component> components;
  for (std::size_t at = root; at < pattern.size();) {
    std::size_t end = at;
    while (end < pattern.size() && !isSeparator(pattern[end])) ++end;
    std::size_t next = end;
    while (next < pattern.size() && isSeparator(pattern[next])) ++next;
    components.push_back({pattern.substr(at, end - at), pattern.substr(end, next - end)});
    at = next;
  }

  std::vector<std::string> paths = {std::string(pattern.substr(0, root))};
  for (std::size_t i = 0; i < components.size() && !paths.empty(); ++i) {
    const Component& part = components[i];
    const bool last = i + 1 == components.size();
    std::vector<std::string> next;
    for (const std::string& base : paths) {
      if (!holdsWildcard(part.name)) {
        next.push_back(base + std::string(part.name) + std::string(part.separators));
        continue;
      }
      std::vector<platform::FolderEntry> entries;
      // A folder that cannot be listed matches nothing; a pattern that matches nothing at all
      // is the caller's failure.
      if (platform::listFolder(base.empty() ? "." : base, entries).failed()) continue;
      std::vector<std::pair<std::string, std::string>> matches;  // by the fold, then the name
      for (const platform::FolderEntry& entry : entries) {
        if ((last || entry.folder) && matchesWildcards(entry.name, part.name)) {
          matches.emplace_back(platform::foldCase(entry.name), entry.name);
        }
      }
      std::sort(matches.begin(), matches.end());
      for (const auto& match : matches) {
        next.push_back(base + match.second + std::string(part.separators));
      }
    }
    paths = std::move(next);
  }
  // A name typed after a wildcard may be missing below some of the folders matched.
  std::erase_if(paths, [](const std::string& path) {
    return platform::kindOf(path) == platform::PathKind::none;
  });
  return paths;
}

}  // namespace texbatch
