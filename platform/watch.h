// Watching folders for files that were saved, and a stop that the user asks for (Ctrl-C, a
// termination signal, closing the console window) turned from an ending into a wake-up. One
// implementation file per platform stands behind this header.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/stop.h"

namespace platform {

// A folder to watch, as UTF-8; with recursive, its subfolders too, those made later included.
struct WatchedFolder {
  std::string path;
  bool recursive = false;
};

enum class Change {
  // A file was closed after writing or renamed into place (Linux); a file was made, written or
  // renamed into place (Windows, which reports writes as they happen, not the closing).
  written,
  // A folder appeared below a recursive folder and is watched from now on. Files put into it
  // before the watch took it give no event of their own: the caller looks inside.
  folderAdded,
  // Events were lost (the system's queue ran over): anything below the folders may have changed.
  // The watch itself is whole again; the caller looks at everything.
  lost,
  // A folder given to openWatch went away (deleted, renamed, or another put at its path): path is
  // the folder as given. The watch looks for it at that path from then on.
  folderGone,
  // A folder that went away is at its path again and watched as before, subfolders and all.
  // Files put into it meanwhile give no event of their own: the caller looks inside.
  folderBack,
};

struct WatchEvent {
  Change change = Change::written;
  std::string path;  // the file or folder, as the watched folder's path joined with its name
};

struct WatchState;  // the system's side
struct EndWatch {
  void operator()(WatchState* state) const;
};
using Watch = std::unique_ptr<WatchState, EndWatch>;

// Why the folders cannot be watched: the folder that cannot be (empty when the system's watch
// itself cannot be had), and the system's reason; FileFault::watchLimit when the system's limit
// of watched folders is reached (Linux: fs.inotify.max_user_watches; Windows: 63 folders).
struct WatchError {
  std::string path;
  FileError error;
};

// The system's limit of watched folders in a few words: where it is set, or how many it is.
extern const std::string_view kWatchLimit;

// Watches the folders; nullptr, with why in error, when one cannot be watched.
Watch openWatch(std::span<const WatchedFolder> folders, WatchError& error);

enum class Wait { events, timeout, stopped, failed };

// Waits up to timeout (a negative one: for ever) for events and appends those that came, all of
// them that are ready at once. stopped once a stop was caught (see catchStop), from then on; failed
// when the system's watch broke, which no later call mends.
Wait waitForEvents(WatchState& watch, std::chrono::milliseconds timeout,
                   std::vector<WatchEvent>& events);

// What a save changes in a file: its size, the times of its last write and change and which
// file the name holds (a file renamed into place is another), each as finely as the system
// keeps it. Two stamps of a file compare equal when no save came between them.
struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t written = 0;
  std::int64_t changed = 0;
  std::uint64_t file = 0;
  bool operator==(const FileStamp&) const = default;
};

// nullopt when the path names no regular file.
std::optional<FileStamp> stampOf(const std::string& path);

// From now on, Ctrl-C, Ctrl-Break, SIGINT, SIGQUIT, SIGTERM, SIGHUP and closing the console
// window are a stop (platform/stop.h) that no longer ends the process: waitForEvents returns
// stopped, and the program ends in its own time (a second signal still ends it at once). Writes
// no longer heed the stop: the one under way, and any that the work in hand has still to make,
// finish, so that the import under way lands; the program starts no new work. Closing the
// console window gives the program a few seconds, which is all Windows allows.
void catchStop();

}  // namespace platform
