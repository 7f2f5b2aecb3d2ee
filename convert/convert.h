// The conversion API in memory, the one header a front end needs: IMG bytes to and from
// pictures, TGA bytes to and from pictures, and the reports. Nothing here prints, opens a file or
// keeps global state, so many conversions may run at once on as many threads. Every refusal
// comes back as data (convert/report.h); a front end renders it as it likes.
//
// How a front end uses it:
// - Read a file's bytes (any way), then decodeImg or decodeTga gives its Picture: the pixels
//   texout writes, or those texbatch reads from any TGA form. Two pictures compare by their
//   sides and pixels.
// - encodeTga and encodeImg give the bytes of a picture: texout's TGA, texin's IMG.
// File to file as texout and texin convert, with their names: convert/files.h. texbatch's fast
// paths (an output compared before it is written, an input judged before it is read):
// convert/batch.h.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "convert/report.h"
#include "formats/img.h"
#include "formats/tga.h"
#include "formats/tgaread.h"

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

// The header of an IMG file of the chosen variant judged as texout judges it before any pixel
// work: converted when the file's body could be read, else the refusal (a side over 32767, a
// picture over 2 GB, a palette over 32767 bytes, a paletted picture that cannot be tiled).
Result judgeImgHeader(std::span<const uint8_t> header, formats::Variant variant);

// A paletted picture as a palette and an index per pixel: the entries (4 bytes each as the
// pixels) and width x height indices, bottom row first, left to right. An IMG file's canvas
// padding is no part of it.
struct IndexedPicture {
  uint16_t width = 0;
  uint16_t height = 0;
  std::vector<uint8_t> palette;
  std::vector<uint8_t> indices;
};

struct DecodedIndices {
  Report report;  // as decodeImg's; an unpaletted file is converted with no picture
  IndexedPicture picture;
  Extent extent;
};

// A paletted IMG file's palette, whole and in its order, and the index of each image pixel, with
// decodeImg's checks and notices (an index past the palette is kept as it is, and noticed).
DecodedIndices decodeImgIndices(std::span<const uint8_t> file, formats::Variant variant);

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

// The paletted IMG file of an indexed picture with its palette and indices as they stand: the
// palette written whole in its order (at most 256 entries), each index at its place in the
// tile order, and the canvas padding the first pixel's index, as texin pads the canvas with the
// first pixel's colour. Refused as encodeImg refuses the sides. An IMG file's indexed picture
// (decodeImgIndices) gives back the file texin wrote.
EncodedImg encodeIndexedImg(const IndexedPicture& picture, formats::Variant variant);

}  // namespace convert
