// What texbatch asks of the file system beyond files: what a path names, what a folder holds,
// and when two names are one file. Paths are UTF-8; on Windows they reach the system in their
// long form, so that paths of 260 characters or more are found as any other.
#pragma once

#include <cstdint>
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
  bool dangling = false;  // a link that names nothing, or leads round to itself
  bool link = false;      // a link (a reparse point on Windows), whatever it names
};

// The entries of a folder, without "." and "..", in the order the system gives them; the
// system's reason when the folder cannot be opened or read to its end.
FileError listFolder(const std::string& path, std::vector<FolderEntry>& entries);

// A folder held for one program's work at a time (a gallery's), until it goes out of scope.
// The system holds it for the process (Linux: flock on the folder; Windows: a hidden lock file
// in it, deleted when it closes), so that a run that is killed lets go of it too.
struct FolderLock {
  std::intptr_t handle = -1;
  FolderLock() = default;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock();
};

enum class Locked { yes, busy, failed };

// Takes the folder for lock: busy when another process holds it, failed (with why in error)
// when it cannot be locked at all.
Locked lockFolder(const std::string& path, FolderLock& lock, FileError& error);

// The form in which two paths compare equal when the system takes them for one file: the path
// itself on Linux; on Windows every character upper-cased by itself, without regard to any
// language, as NTFS and FAT compare names (Sky.img.wpc and SKY.IMG.WPC are one file there).
std::string foldCase(std::string_view path);

// Whether the program itself expands the wildcards * and ? in its path arguments: on Windows,
// where the command processor passes them on as typed; not on Linux, where the shell has.
bool expandsWildcards();

}  // namespace platform
