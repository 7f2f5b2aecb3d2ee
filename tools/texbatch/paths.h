// Paths are UTF-8 strings inside texbatch; std::filesystem sees them in their native form.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace texbatch {

inline std::filesystem::path toPath(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string toUtf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// Where a path meant to lie inside folder really goes, with the links at it and at the folders
// between followed: empty while that stays inside the folder (itself a link or not), else the
// place outside it.
inline std::string outsideThroughLink(const std::string& path, const std::string& folder) {
  std::error_code error;
  const std::filesystem::path root = std::filesystem::weakly_canonical(toPath(folder), error);
  const std::filesystem::path real = std::filesystem::weakly_canonical(toPath(path), error);
  if (error) return {};
  const std::filesystem::path below = real.lexically_relative(root);
  if (!below.empty() && *below.begin() != "..") return {};
  return toUtf8(real);
}

}  // namespace texbatch
