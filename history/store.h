// The history of the files a program replaces: before a file is replaced its bytes are kept, with
// the time and the command, in a store of the user's own, so that any replace can be undone byte
// for byte. Each version is one file, on the disk before the replace begins, so that a kill or a
// power cut at any moment leaves a history that agrees with the files: a version whose replace
// never happened holds the very bytes the file still holds, and is not shown.
//
// The store: one folder per file replaced, named after the file, and in it one file per version,
// named by the time it was kept (the names sort as the versions came). A version file is a few
// lines of text (what it is, the file's path, the time, the command, the digests of the bytes kept
// and of those that replaced them, the version an undo put back) and an empty line, then the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "history/digest.h"

namespace history {

// The oldest versions go first, once a file has more than `versions` or the store holds more than
// `bytes` in all.
struct Limits {
  unsigned versions = 20;
  std::uint64_t bytes = std::uint64_t{1} << 30;
};

struct Store {
  std::string folder;  // UTF-8; made when the first version is kept
  Limits limits;
};

// The store in the user's state folder (platform/places.h), below program/history; empty, with
// why in problem, when the system names no such folder.
Store userStore(const std::string& program, Limits limits, std::string& problem);

struct Version {
  std::string id;         // unique, and sorting as the versions came
  std::string file;       // the version's own file in the store
  std::string path;       // the file it is a version of, as resolved when it was kept
  std::int64_t time = 0;  // when it was replaced: nanoseconds since 1970 (UTC)
  std::string command;    // the command that replaced it
  Digest kept;            // the bytes it holds
  Digest replacedBy;      // the bytes written in their place
  std::string restores;   // kept by an undo: the id of the version that undo put back
};

// What an operation that replaces a file says of itself in the version it keeps.
struct Replacing {
  std::string command;
  std::string restores;  // an undo: the id of the version it puts back
};

// Keeps the bytes at path, about to be replaced by bytes whose digest is replacement, as a version
// on the disk. Nothing is kept, and true returned, when no file is at path (nothing, or a folder).
// false, with why in problem, when they cannot be kept (the replace should then not go on).
bool keep(const Store& store, const std::string& path, const Digest& replacement,
          const Replacing& replacing, std::string& problem);

// A file's versions as they are shown, oldest first, and what the file holds now.
struct Timeline {
  std::vector<Version> versions;
  std::optional<Digest> current;  // nothing when no file is at the path
};

// problem is set, and the timeline empty, when the store cannot be read.
Timeline timelineOf(const Store& store, const std::string& path, std::string& problem);

// The version that an undo puts back: the one the last replace kept; after undos, the one before
// the version they put back, so that undo after undo goes further back. changedSince: the file
// holds bytes that no replace of the history wrote (another program changed it since, or it is
// gone), so that no step back is known: the user picks a version.
struct Step {
  std::optional<std::size_t> version;  // an index into the timeline's versions; none: no earlier
  bool changedSince = false;
};
Step previousOf(const Timeline& timeline);

// The version's bytes, checked against its digest; false with why in problem.
bool readKept(const Version& version, std::vector<std::uint8_t>& bytes, std::string& problem);

// Puts the version's bytes back at path, byte for byte, after keeping what the file holds as a
// version of its own (the undo is undone as any replace is). false with why in problem.
bool restore(const Store& store, const std::string& path, const Version& version,
             const std::string& command, std::string& problem);

// Drops the oldest versions past the store's limits, and the folders left empty.
void trim(const Store& store);

}  // namespace history
