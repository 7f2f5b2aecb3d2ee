// What happened to one file, as data: the report lines and the JSON lines are made from it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "texture/kinds.h"

namespace texbatch {

enum class Action { exportImg, importPicture, info, gallery, none };
// How one file's work ended. unchanged: the output exists and holds exactly the bytes the
// conversion gives, so it was left alone (a success, with or without --force). waiting: texbatch
// watch found the file still being saved (it ends early) and takes it at its next save; no
// failure.
enum class Status { converted, unchanged, skipped, failed, waiting };

struct Outcome {
  std::string input;   // as the user named it, or as found in a named folder
  std::string output;  // empty when nothing is (or would be) written
  Action action = Action::none;
  Status result = Status::failed;
  bool dryRun = false;
  // What the file holds, where it was read far enough to know.
  std::optional<texture::Variant> variant;
  std::optional<int> width;
  std::optional<int> height;
  std::optional<bool> paletted;
  std::optional<int> paletteCount;
  std::optional<int> canvasWidth;
  std::optional<int> canvasHeight;
  std::optional<uint64_t> fileSize;
  std::string form;                        // info on a TGA or PNG: its form in words
  std::optional<texture::InputKind> kind;  // info: what the file was read as
  // Import with --quantize, when the colours were reduced.
  std::optional<uint64_t> colorsBefore;
  std::optional<uint64_t> colorsAfter;
  std::optional<double> rmse;  // RGBA, 0-255
  // Of colorsBefore, the colours under full transparency that were given one; 0: none merged.
  std::optional<uint64_t> transparentColorsMerged;
  // Failed or skipped: why, with a hint where one helps. Converted: notices, if any.
  std::string message;
  // Import over an original: what the picture loses against it (see texture/warnings.h).
  std::vector<std::string> warnings;
  // Failed on a file operation (open, read, write): the system's reason.
  platform::FileError fileError;
};

inline Outcome failure(Outcome outcome, std::string message) {
  outcome.result = Status::failed;
  outcome.message = std::move(message);
  return outcome;
}

}  // namespace texbatch
