// Paths as strings, parted into names and joined again as the system reads them: on Windows a
// slash and a backslash both part two names, and a path joined from parts keeps the separator
// its folder was typed with (a backslash where it shows none); on Linux the slash alone. Nothing
// here asks the file system.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The characters that part a path's names; the first is the one a path gets where it shows none.
std::string_view separators();

bool isSeparator(char c);

// The separator a path was typed with: its last one, else the system's own.
char separatorOf(std::string_view path);

// The length of the path's start that names no name: "/" on Linux; on Windows "C:\", "C:", "\",
// "\\server\share\" and "\\?\C:\" or "\\?\UNC\server\share\".
std::size_t rootLength(std::string_view path);

// The same by Windows' rules (either separator) on every system, for what only Windows does
// with paths (the wildcards that texbatch.exe expands itself).
std::size_t windowsRootLength(std::string_view path);

// The last name ("x.tga" of "mods\x.tga"); empty when the path ends in a separator or is a root.
std::string_view fileNameOf(std::string_view path);

// What is before the last name, without the separator between them, a root kept whole:
// "mods\sub" of "mods\sub\x.tga", "C:\" of "C:\x.tga", "" of "x.tga".
std::string_view folderOf(std::string_view path);

// The names along a path, between its separators, without empty ones and ".": "a", "b" and ".."
// of "a//./b/..". They point into path.
std::vector<std::string_view> namesOf(std::string_view path);

// name below folder, with folder's own separator between them (none after a root that ends in
// one, or after "C:"); name alone when folder is empty. Separators inside name are kept.
std::string joinPath(std::string_view folder, std::string_view name);

// relative, a path below some folder, with each separator made sep.
std::string withSeparator(std::string_view relative, char sep);

// A name that every file system takes as it is, made of a user's file name for a folder of the
// program's own: ASCII letters, digits, ".", "-" and "_" kept, any other byte "_", cut to at most
// `most` bytes.
std::string plainName(std::string_view name, std::size_t most);

}  // namespace platform
