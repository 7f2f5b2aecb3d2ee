/*
 * Scans path strings for separators, with the length of the root as the bound the other cuts
 * respect. rootLength takes the plain slash rule where there is one separator and
 * windowsRootLength elsewhere; fileNameOf and folderOf walk back from the end and stop at that
 * root, and joinPath asks it whether a folder needs a separator. The functions that return views
 * point into the caller's path, which must outlive them.
 */
#include "platform/pathnames.h"

#include <algorithm>

namespace platform {
namespace {

bool isDriveLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Only text is raised to upper case, so start must be given in capitals: "unc" matches "UNC", but
// nothing in lower case would.
bool startsWithNoCase(std::string_view text, std::string_view start) {
  return text.size() >= start.size() &&
         std::equal(start.begin(), start.end(), text.begin(), [](char a, char b) {
           return (a >= 'a' && a <= 'z' ? static_cast<char>(a - 'a' + 'A') : a) == b;
         });
}

}  // namespace

bool isSeparator(char c) {
  return separators().find(c) != std::string_view::npos;
}

char separatorOf(std::string_view path) {
  const std::size_t last = path.find_last_of(separators());
  return last == std::string_view::npos ? separators().front() : path[last];
}

std::size_t rootLength(std::string_view path) {
  // Linux: the slash alone.
  if (separators().size() == 1) return !path.empty() && isSeparator(path[0]) ? 1 : 0;
  return windowsRootLength(path);
}

std::size_t windowsRootLength(std::string_view path) {
  const auto separator = [](char c) { return c == '/' || c == '\\'; };
  if (path.empty()) return 0;
  std::size_t at = 0;
  // Steps over one name and the single separator after it. At the end of the path it stops there,
  // so a root cut short, such as "\\server", counts whole (8).
  auto component = [&] {
    while (at < path.size() && !separator(path[at])) ++at;
    if (at < path.size()) ++at;
  };
  const bool twoSeparators = path.size() >= 2 && separator(path[0]) && separator(path[1]);
  if (twoSeparators && path.size() >= 4 && (path[2] == '?' || path[2] == '.') &&
      separator(path[3])) {
    at = 4;
    if (startsWithNoCase(path.substr(at), "UNC") && path.size() > at + 3 &&
        separator(path[at + 3])) {
      // "\\?\UNC\server\share\x" goes from 8 past the server to 15 and past the share to 21;
      // "\\?\C:\x" skips this and ends at 7.
      at += 4;
      component();
    }
    component();
    return at;
  }
  if (twoSeparators) {
    at = 2;
    component();
    component();
    return at;
  }
  // "C:\x" gives 3, but "C:x" gives 2: it is relative to the drive's current folder.
  if (path.size() >= 2 && isDriveLetter(path[0]) && path[1] == ':') {
    return path.size() > 2 && separator(path[2]) ? 3 : 2;
  }
  return separator(path[0]) ? 1 : 0;
}

std::string_view fileNameOf(std::string_view path) {
  const std::size_t root = rootLength(path);
  std::size_t start = path.size();
  while (start > root && !isSeparator(path[start - 1])) --start;
  return path.substr(start);
}

std::string_view folderOf(std::string_view path) {
  const std::size_t root = rootLength(path);
  // Runs of separators before the name go too, so "a//b" gives "a"; the root bound keeps the one
  // in "C:\".
  std::size_t end = path.size() - fileNameOf(path).size();
  while (end > root && isSeparator(path[end - 1])) --end;
  return path.substr(0, end);
}

std::vector<std::string_view> namesOf(std::string_view path) {
  std::vector<std::string_view> names;
  std::size_t start = 0;
  // The extra turn at path.size() closes the last name, which has no separator after it.
  for (std::size_t at = 0; at <= path.size(); ++at) {
    if (at < path.size() && !isSeparator(path[at])) continue;
    const std::string_view name = path.substr(start, at - start);
    if (!name.empty() && name != ".") names.push_back(name);
    start = at + 1;
  }
  return names;
}

std::string joinPath(std::string_view folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  std::string path(folder);
  // "C:" is all root, so "x" joins as "C:x"; a separator there would make it the drive's root
  // folder instead.
  const bool ended = isSeparator(path.back()) || rootLength(path) == path.size();
  if (!ended) path += separatorOf(folder);
  path += name;
  return path;
}

std::string plainName(std::string_view name, std::size_t most) {
  // The cut counts bytes and may split a UTF-8 character, which does no harm: each of its bytes
  // becomes "_".
  std::string plain(name.substr(0, most));
  for (char& c : plain) {
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '.' || c == '-' || c == '_';
    if (!kept) c = '_';
  }
  return plain;
}

std::string withSeparator(std::string_view relative, char sep) {
  std::string path(relative);
  for (char& c : path) {
    if (isSeparator(c)) c = sep;
  }
  return path;
}

}  // namespace platform
