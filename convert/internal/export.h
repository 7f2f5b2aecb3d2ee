// Inside convert/: IMG to TGA in two stages, the header judged alone and then the pixels, an
// IMG file of the chosen variant to the pieces of the TGA file that texout writes. decodeImg
// (convert/convert.h) and the file functions (convert/files.h, batch.h) are built on it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "convert/internal/buffer.h"
#include "convert/report.h"
#include "formats/img.h"
#include "formats/tga.h"
#include "platform/files.h"
#include "tileorder/tileorder.h"

namespace convert {

// texout holds the palette size as a signed 16-bit number.
inline constexpr uint32_t kMaxPaletteBytes = 32767;

// A paletted file's pixels, made a band of rows at a time while the TGA is written, so that
// the whole image never sits in memory.
struct Bands {
  tileorder::Canvas canvas;
  std::span<const uint8_t> indices;  // the input's index stream, or indexData
  tileorder::IndexColors colors;
  int32_t rows = 0;  // canvas rows to a band; bands start on multiples of it
  Buffer band;
};

// One export's state, from the input's header to the output's pieces.
struct Export {
  formats::Variant variant = formats::Variant::xbox;
  Report report;
  formats::ImgHeader header{};
  formats::ImgFields fields;
  tileorder::Canvas canvas;  // paletted files only
  Buffer palette;
  Buffer indexData;  // a paletted file's index stream, when the input holds less than all of it
  std::unique_ptr<Bands> bands;  // paletted files only; where the made pixels come from
  platform::Piece pixels;        // the TGA's pixel data: the input's pixel block, or made in bands
  formats::TgaHeader tgaHeader{};
  formats::TgaFooter tgaFooter{};
};

// Stage one, the header alone (its first 28 bytes; zeros stand for any it lacks): the signature
// notices, the Xbox refusal when that variant was chosen, the fields' checks and the details.
// false when the file is refused.
bool startExport(Export& job, std::span<const uint8_t> header, formats::Variant variant);

// How much of the input stage two reads from its start, at most, whether it only passes the
// bytes on (an unpaletted pixel block is the TGA's pixel data as it stands), and whether the
// conversion reads them itself, which it may then do through a mapping and save the copy (an
// index stream is read a band of rows at a time, each band from a few nearby stretches).
struct InputNeed {
  uint64_t bytes = 0;
  bool copyOnly = false;
  bool inOrder = false;
  bool exact = true;  // false when bytes is only a bound (run-length data)
};
InputNeed inputNeed(const Export& job);

// Stage two, the whole input (the bytes from its start, as far as it goes; zeros stand for the
// rest): the pixels. The pieces then refer to the input's bytes, which must outlive them.
bool finishExport(Export& job, std::span<const uint8_t> input);

// Stage two for the index of each image pixel instead of its colour, bottom row first, into
// indices (imageWidth x imageHeight bytes), and the palette (job.palette); a paletted file only.
bool finishExportIndices(Export& job, std::span<const uint8_t> input, std::span<uint8_t> indices);

// The TGA file: header, pixel data, footer.
std::array<platform::Piece, 3> tgaPieces(const Export& job);

}  // namespace convert
