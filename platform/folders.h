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

// A link at the path itself, not followed (a symbolic link; on Windows a junction or another
// reparse point too): whether there is one, whether what it leads to is missing, and what it
// says it leads to.
struct LinkAt {
  bool link = false;
  bool dangling = false;
  bool loop = false;  // it leads round to itself (Linux: too many levels of links)
  std::string target;
};
LinkAt linkAt(const std::string& path);

// Whether two paths that exist name one file, links followed: the same file on the same volume
// (st_dev and st_ino on Linux, the volume's serial number and the file's index on Windows), so
// that A.tga and a.tga in a folder that tells case apart are two files, and one file through two
// names is one.
bool sameFile(const std::string& a, const std::string& b);

// The path in full with every link followed in the part of it that exists, its "." and ".."
// resolved; the rest, which does not exist yet, as given. On Windows the existing part's names
// as the file system holds them (in their own case) and without the \\?\ prefix. Empty when
// the path cannot be made whole.
std::string realPath(const std::string& path);

// The path in full, from the current folder (of its drive), its "." and ".." resolved by their
// names, no link followed; on Windows without the \\?\ prefix.
std::string fullPath(const std::string& path);

// A path as the system reads a path typed by a user: on Windows without the dots and spaces at
// the end of its last name, which the system drops ("wall.img.wpc." opens wall.img.wpc), unless
// it is in the \\?\ form, which keeps every name as it is; elsewhere the path itself.
std::string asOpened(std::string_view path);

// Removes a file (not a folder); true when it is gone.
bool removeFile(const std::string& path);

// Whether the program itself expands the wildcards * and ? in its path arguments: on Windows,
// where the command processor passes them on as typed; not on Linux, where the shell has.
bool expandsWildcards();

}  // namespace platform
