// The conversion API, the one header a front end reads: pictures in memory to and from IMG and
// TGA bytes, and file to file as texout and texin convert. Nothing here prints or keeps global
// state, so many conversions may run at once on as many threads. Every refusal comes back as
// data (convert/report.h); a front end renders it as it likes.
//
// How a front end uses it:
// - Read a file's bytes (platform::openInput / readInput, or any way), then decodeImg or
//   decodeTga gives its Picture: the pixels texout writes, or those texbatch reads from any TGA
//   form. Two pictures compare by their sides and pixels.
// - encodeTga and encodeImg give the bytes of a picture: texout's TGA, texin's IMG.
// - exportFile / importFile convert one file to the output path the caller chose, with texout's
//   and texin's streaming (the input read once, an unpaletted body copied, the output written
//   whole or not at all); importPicture writes a picture decoded elsewhere. texout's and texin's
//   own output names come from convert/files.h.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "convert/files.h"
#include "convert/report.h"
#include "formats/img.h"
#include "formats/tga.h"
#include "formats/tgaread.h"
#include "platform/files.h"

namespace convert {

// A picture in memory: 4-byte pixels (blue, green, red, alpha), rows bottom row first, left to
// right, as a bottom-left TGA and the IMG body store them. The sides are the header's even when
// the file was refused (its pixels are then empty).
struct Picture {
  uint16_t width = 0;
  uint16_t height = 0;
  std::vector<uint8_t> pixels;   // width x height x 4 bytes
  std::vector<uint8_t> palette;  // a paletted IMG's entries, 4 bytes each as the pixels; else empty
};

// How much of its file a decoding had. The tools read what a file lacks as zeros (transparent
// black) and go on; a front end that refuses short files tells them by endsEarly.
struct Extent {
  uint64_t fileBytes = 0;    // the bytes the file holds
  uint64_t neededBytes = 0;  // the bytes its header calls for (see DecodedTga for run-length data)
  bool endsEarly = false;    // the file ends before the last pixel's bytes
};

struct DecodedImg {
  Report report;  // result, notices, details; details.variant is the variant read
  Picture picture;
  Extent extent;
};

// An IMG file of the chosen variant to the pixels texout writes, with texout's checks, notices
// and refusals. Paletted files give the palette and the made pixels.
DecodedImg decodeImg(std::span<const uint8_t> file, formats::Variant variant);

// The same with the variant its signature names (formats::detectVariant); a file with neither
// signature is read as Xbox and refused as notXbox, as texout refuses it when told Xbox.
DecodedImg decodeImg(std::span<const uint8_t> file);

// The bytes an IMG file of the chosen variant needs from its start, judged by its header alone
// (its first 28 bytes): header, palette and pixels or index stream. 0 when the header is refused.
// A front end that refuses short files compares this with the file's size before reading it.
uint64_t imgNeededBytes(std::span<const uint8_t> header, formats::Variant variant);

struct DecodedTga {
  formats::TgaInfo info;                                    // the header's fields
  formats::TgaProblem problem = formats::TgaProblem::none;  // set: no picture was decoded
  bool noMemory = false;  // the header describes a picture whose memory cannot be had
  Picture picture;        // palette empty: colours are expanded
  // For run-length data the pixel bytes are not known before they are read: neededBytes is then
  // where the packets end when the file holds them all, and when it cuts them the end of the cut
  // packet (or of the least next one), the fewest it lacks. formats::tgaLeastBytes judges a
  // file by its header alone.
  Extent extent;
  bool indexOutsideMap = false;  // some colour-mapped pixels have no entry: transparent black
};

// Any TGA form that formats/tgaread reads (32-bit true colour as texin reads it) to a picture.
// A file shorter than a header is read with zeros for what it lacks, which no form accepts.
DecodedTga decodeTga(std::span<const uint8_t> file);

// texout's TGA file of a picture, byte for byte: an uncompressed bottom-left 32-bit image with
// the footer; pixels the picture lacks are zeros and its palette is not used. Empty when the
// memory cannot be had.
std::vector<uint8_t> encodeTga(const Picture& picture);

struct EncodedImg {
  Report report;
  std::vector<uint8_t> bytes;  // empty unless report.result is converted
};

// texin's IMG file of a picture, byte for byte, unpaletted or paletted (the palette is built
// from the pixels; picture.palette is not used). Pixels the picture lacks are zeros.
EncodedImg encodeImg(const Picture& picture, formats::Variant variant, bool paletted);

enum class WriteStep { write, leave, refuse };

// Told of the report as it grows: once the header has been judged (refused, or its details
// known, before any pixel work, which takes seconds for the largest images), and not again; the
// finished report is the file function's result. Either function may be empty.
struct Progress {
  void (*update)(const Report& report, void* context) = nullptr;
  void* context = nullptr;
  // Once the output is ready, just before it is written, with the pieces it would be written
  // from: a front end may make its folder and go on (write), leave the file at outPath as it is,
  // for instance because it holds these bytes already (leave: the conversion ends converted and
  // report.outputPath stays empty), or end the conversion as writeFailed (refuse).
  WriteStep (*beforeWrite)(const std::string& outPath, std::span<const platform::Piece> pieces,
                           void* context) = nullptr;
  // beforeWrite reads the pieces' bytes (through platform::copyPieceBytes, since an unpaletted
  // body may lie in a mapping of the input): bytes the conversion reads itself are then read
  // into memory rather than a mapping, where those a file loses meanwhile would read as zeros.
  bool piecesRead = false;
  // refuse: a file at outPath, even one put there while the conversion ran, is never replaced;
  // the conversion ends as writeFailed with the fault exists.
  platform::Existing existing = platform::Existing::replace;
  // A front end that judged the input whole by its size before the conversion: an input that
  // holds fewer bytes than its header needs when the conversion reads it (one cut short since)
  // is refused instead of read with zeros for the rest (see Report::inputEndedEarly). Bytes read
  // through a mapping, where a cut reads as zeros, are judged again by the file's size once the
  // conversion has worked on them, before anything is written.
  bool wholeInput = false;
};

// The file functions: the input is opened and read in full (and closed) before the output is
// created at outPath, written whole or not at all; an input large enough to matter is streamed
// (an unpaletted body is copied, not held twice). An empty outPath converts and writes nothing.
// report.outputPath names the file written.
Report exportFile(const std::string& inPath, const std::string& outPath, formats::Variant variant,
                  Progress progress = {});
Report importFile(const std::string& inPath, const std::string& outPath, formats::Variant variant,
                  bool paletted, Progress progress = {});
Report importPicture(const Picture& picture, const std::string& outPath, formats::Variant variant,
                     bool paletted, Progress progress = {});

// exportFile and importFile for an input the caller has opened and whose head it has read
// (platform::openInput, readHead), to judge it before the conversion: the file is read on from
// there and closed, with no second open. head: at least the header's bytes (zeros stand for any
// it lacks).
Report exportOpened(platform::InputFile& file, std::span<const uint8_t> head,
                    const std::string& outPath, formats::Variant variant, Progress progress = {});
Report importOpened(platform::InputFile& file, std::span<const uint8_t> head,
                    const std::string& outPath, formats::Variant variant, bool paletted,
                    Progress progress = {});

}  // namespace convert
