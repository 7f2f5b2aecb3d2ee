// What a gallery knows of each file it showed, kept beside its page in index.cards: the file's
// stamp and a hash of its bytes, its pictures' name and its card. A rerun takes the card of a
// file that is as it was and writes pictures only for the others.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "platform/watch.h"
#include "tools/texbatch/options.h"
#include "webpage/page.h"

namespace texbatch {

inline constexpr std::string_view kCardsFile = "index.cards";

struct ShownFile {
  std::string png;  // the name of its pictures in thumbs/, full/ and rgb/
  platform::FileStamp stamp;
  uint64_t hash = 0;   // of the file's bytes (hashBytes)
  webpage::Card card;  // as shown; its name and folder follow the paths given, not kept here
};

struct ShownFiles {
  PlatformChoice platform = PlatformChoice::automatic;  // the files were read with
  uint64_t serial = 0;                     // a live page's last change (see webpage::Heading)
  std::map<std::string, ShownFile> files;  // by the file's path as found
};

// The record beside a gallery's page, or none (empty) when it is missing, unreadable or of
// another version; a record that does not parse as a whole is not used at all.
ShownFiles readShownFiles(const std::string& folder);
bool writeShownFiles(const std::string& folder, const ShownFiles& shown);

// The lines of the record, and back; false when they do not parse.
std::string shownFilesText(const ShownFiles& shown);
bool parseShownFiles(std::string_view text, ShownFiles& shown);

// A 64-bit hash of bytes, for telling a file whose stamp changed from the bytes it held.
uint64_t hashBytes(std::span<const uint8_t> bytes);

}  // namespace texbatch
