// Paths are UTF-8 strings inside the program; std::filesystem sees them in their native form
// (UTF-16 on Windows), and the system counts their characters in its own unit.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

inline std::filesystem::path toPath(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string toUtf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// Whether the system's paths are characters (Windows), or bytes (Linux).
#ifdef _WIN32
inline constexpr bool kPathsAreCharacters = true;
#else
inline constexpr bool kPathsAreCharacters = false;
#endif

// Where the last count characters of a path begin, as a byte offset into it; npos when the path
// has fewer characters. The system's own unit: a byte on Linux, whose paths are bytes; a
// character of the UTF-8 form on Windows, whose paths are characters.
inline std::size_t characterStart(std::string_view path, std::size_t count) {
  if (!kPathsAreCharacters) {
    return path.size() < count ? std::string_view::npos : path.size() - count;
  }
  std::size_t at = path.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (at == 0) return std::string_view::npos;
    // Back over the continuation bytes (10xxxxxx) to the character's first byte.
    do {
      --at;
    } while (at > 0 && (static_cast<unsigned char>(path[at]) & 0xC0) == 0x80);
  }
  return at;
}

}  // namespace platform
