// The file functions as texbatch needs them for its speed and its safety: an input opened and
// judged before its conversion reads on from there, an output compared with what is there before
// it is written, an input judged whole refused when it is cut short meanwhile. texout and texin
// need none of this (convert/files.h); a front end converting in memory, convert/convert.h.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "convert/convert.h"
#include "convert/files.h"
#include "convert/report.h"
#include "formats/img.h"
#include "platform/files.h"

namespace convert {

// What becomes of an output that is ready to be written.
enum class WriteStep { write, replace, leave, refuse };

struct WriteSteps {
  Told told;
  // Once the output is ready, just before it is written, with the pieces it would be written
  // from: a front end may make its folder and go on (write), leave the file at outPath as it is,
  // for instance because it holds these bytes already (leave: the conversion ends converted and
  // report.outputPath stays empty), end the conversion as writeFailed (refuse), or write over
  // the file there even where `existing` refuses (replace: one it judged to hold nothing worth
  // keeping).
  std::function<WriteStep(const std::string& outPath, std::span<const platform::Piece> pieces)>
      beforeWrite;
  // beforeWrite reads the pieces' bytes (through platform::copyPieceBytes, since an unpaletted
  // body may lie in a mapping of the input): bytes the conversion reads itself are then read
  // into memory rather than a mapping, where those a file loses meanwhile would read as zeros.
  bool piecesRead = false;
  // refuse: a file at outPath, even one put there while the conversion ran, is never replaced;
  // the conversion ends as writeFailed with the fault exists.
  platform::Existing existing = platform::Existing::replace;
  // A front end that judged the input whole by its size before the conversion: an input that
  // holds fewer bytes than its header needs when the conversion reads it (one cut short since)
  // is refused instead of read with zeros for the rest. Bytes read through a mapping, where a
  // cut reads as zeros, are judged again by the file's size once the conversion has worked on
  // them, before anything is written.
  bool wholeInput = false;
  // The folder the output is kept inside, if any (platform::OutputFolder).
  platform::OutputFolder* within = nullptr;
  // An import's: the paletted IMG file it replaces, or takes its form from, whole, read as
  // originalVariant (empty for none). A paletted output of that file's sides and its very
  // palette keeps its canvas padding where it pads otherwise than texin (whose padding indices
  // are all the image's first pixel's), so that an untouched picture of a game file another
  // program made comes back byte for byte. Over a file padded as texin pads, nothing changes.
  std::span<const uint8_t> original{};
  formats::Variant originalVariant = formats::Variant::pc;
};

struct Converted {
  Report report;
  // WriteSteps::wholeInput: the input held fewer bytes than its header needs when it was read,
  // so the conversion ended (as cannotOpen) before anything was written; inputHeld is what it
  // held.
  bool inputEndedEarly = false;
  uint64_t inputHeld = 0;
};

Converted exportFile(const std::string& inPath, const std::string& outPath,
                     formats::Variant variant, const WriteSteps& steps);
Converted importFile(const std::string& inPath, const std::string& outPath,
                     formats::Variant variant, bool paletted, const WriteSteps& steps);

// A picture decoded elsewhere written as an IMG file.
Converted importPicture(const Picture& picture, const std::string& outPath,
                        formats::Variant variant, bool paletted, const WriteSteps& steps = {});
// The same, paletted onto a palette given (4-byte entries), its order and entries kept: each
// pixel's colour must be one of them (Result::tooManyColors otherwise).
Converted importOntoPalette(const Picture& picture, std::span<const uint8_t> palette,
                            const std::string& outPath, formats::Variant variant,
                            const WriteSteps& steps = {});

// An indexed picture written as a paletted IMG file with its palette and indices
// (encodeIndexedImg).
Converted importIndexed(const IndexedPicture& picture, const std::string& outPath,
                        formats::Variant variant, const WriteSteps& steps = {});

// Bytes made elsewhere (a PNG of an IMG file) written to outPath as a conversion writes its
// output.
Converted writeOutput(std::span<const uint8_t> bytes, const std::string& outPath,
                      const WriteSteps& steps);

// exportFile and importFile for an input the caller has opened and whose head it has read
// (platform::openInput, readHead), to judge it before the conversion: the file is read on from
// there and closed, with no second open. head: at least the header's bytes (zeros stand for any
// it lacks).
Converted exportOpened(platform::InputFile& file, std::span<const uint8_t> head,
                       const std::string& outPath, formats::Variant variant,
                       const WriteSteps& steps);
Converted importOpened(platform::InputFile& file, std::span<const uint8_t> head,
                       const std::string& outPath, formats::Variant variant, bool paletted,
                       const WriteSteps& steps);

}  // namespace convert
