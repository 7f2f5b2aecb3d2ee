// What texbatch asks of the file system beyond files: what a path names, what a folder holds,
// and when two names are one file. Paths are UTF-8; on Windows they reach the system in their
// long form, so that paths of 260 characters or more are found as any other.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace platform {

enum class PathKind { none, file, folder, other };

// What the path names, links followed: a regular file, a folder, something else (a device, a
// pipe), or nothing that can be reached.
PathKind kindOf(const std::string& path);

// Makes the folder and any missing folder above it; no fault when the path then names a folder
// (one that was there already too), else the system's reason the last one could not be made (a
// file in the way of one: notFolder).
FileError makeFolders(const std::string& path);

struct FolderEntry {
  std::string name;       // the name alone, UTF-8
  bool file = false;      // a regular file, or a link to one
  bool folder = false;    // a folder to go into: a link to a folder is not one, so no walk loops
  bool dangling = false;  // a link that names nothing
  bool link = false;      // a link (a reparse point on Windows), whatever it names
};

// The entries of a folder, without "." and "..", in the order the system gives them; the
// system's reason when the folder cannot be opened or read to its end.
FileError listFolder(const std::string& path, std::vector<FolderEntry>& entries);

// The form in which two paths compare equal when the system takes them for one file: the path
// itself on Linux; on Windows every character upper-cased by itself, without regard to any
// language, as NTFS and FAT compare names (Sky.img.wpc and SKY.IMG.WPC are one file there).
std::string foldCase(std::string_view path);

// Whether the program itself expands the wildcards * and ? in its path arguments: on Windows,
// where the command processor passes them on as typed; not on Linux, where the shell has.
bool expandsWildcards();

}  // namespace platform
