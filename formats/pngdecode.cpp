// The image data: the IDAT chunks inflated as one zlib stream a row at a time, each row
// unfiltered against the one above and its pixels put in place as 4-byte colours.
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "formats/image.h"
#include "formats/pngread.h"

namespace formats {
namespace {

// Alpha for pixels whose colour type carries none: kClear where the sample equals the transparency
// key, kOpaque otherwise.
constexpr uint8_t kOpaque = 255;
constexpr uint8_t kClear = 0;

using Pass = PngPass;

// The IDAT chunks, which readPngInfo found whole and together, as one zlib stream.
struct ImageData {
  // A view only: the stream's next_in points straight into these bytes, so they must outlive the
  // decoding.
  std::span<const uint8_t> file;
  std::size_t next = 0;  // the chunk whose data the stream takes next
  z_stream stream{};
  // Set once inflateInit has succeeded, so the destructor does not end a stream that was never set
  // up.
  bool open = false;
  bool ended = false;  // the stream's end has been read
  ImageData(std::span<const uint8_t> f, std::size_t first) : file(f), next(first) {}
  // Not copyable: two destructors would end the same zlib state, and that state also points back
  // to its own z_stream.
  ImageData(const ImageData&) = delete;
  ImageData& operator=(const ImageData&) = delete;
  ~ImageData() {
    if (open) inflateEnd(&stream);
  }
};

// Gives the stream the data of the next IDAT chunk that has any; false after the last.
bool feed(ImageData& data) {
  // A chunk without data is stepped over by another turn of the loop. At the first chunk that is
  // not IDAT, next stays where it is, so a later call returns false again.
  while (data.file.size() - data.next >= kPngChunkFrame) {
    const std::span<const uint8_t> head = data.file.subspan(data.next, kPngChunkHead);
    if (!std::equal(kPngIdat.begin(), kPngIdat.end(), head.begin() + 4)) return false;
    const uint32_t length = readU32Be(head, 0);
    // next_in is not const by default in zlib, but inflate only reads through it.
    data.stream.next_in = const_cast<Bytef*>(data.file.data() + data.next + kPngChunkHead);
    data.stream.avail_in = length;
    data.next += kPngChunkFrame + length;
    if (length != 0) return true;
  }
  return false;
}

// Called for results other than Z_OK and Z_STREAM_END; all of them but a lack of memory count as
// damaged data.
PngStatus inflateStatus(int result) {
  return result == Z_MEM_ERROR ? PngStatus::outOfMemory : PngStatus::badCompression;
}

// Inflates exactly out.size() bytes.
PngStatus inflateExactly(ImageData& data, std::span<uint8_t> out) {
  z_stream& stream = data.stream;
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  while (stream.avail_out != 0) {
    // Tested before feeding: once the stream has ended, inflate yields no more output, and the
    // loop would wait for it forever.
    if (data.ended) return PngStatus::tooLittleData;
    if (stream.avail_in == 0 && !feed(data)) return PngStatus::cutImageData;
    const int result = inflate(&stream, Z_NO_FLUSH);
    // The end can arrive together with the row's last bytes, so it is only noted here; the loop
    // condition decides whether the row is full.
    if (result == Z_STREAM_END) {
      data.ended = true;
    } else if (result != Z_OK) {
      return inflateStatus(result);
    }
  }
  return PngStatus::ok;
}

// After the last row: the stream ends with no byte more, and nothing follows it.
PngStatus finishStream(ImageData& data) {
  z_stream& stream = data.stream;
  while (!data.ended) {
    // Once the last pixel is out, zlib may still have to read the end-of-block code and the
    // checksum. One spare byte of room lets it go on and shows whether the stream holds more than
    // the picture needs.
    uint8_t extra = 0;
    stream.next_out = &extra;
    stream.avail_out = 1;
    if (stream.avail_in == 0 && !feed(data)) return PngStatus::cutImageData;
    const int result = inflate(&stream, Z_NO_FLUSH);
    // Looked at before the result, as the surplus byte may come in the same call as Z_STREAM_END.
    if (stream.avail_out == 0) return PngStatus::tooMuchData;
    if (result == Z_STREAM_END) {
      data.ended = true;
    } else if (result != Z_OK) {
      return inflateStatus(result);
    }
  }
  // Empty IDAT chunks after the end pass, since feed skips them; a single leftover byte does not.
  if (stream.avail_in != 0 || feed(data)) return PngStatus::tooMuchData;
  return PngStatus::ok;
}

// Picks whichever of left (a), above (b) and above-left (c) is nearest to a + b - c, ties going to
// a, then b. For a = 10, b = 20, c = 12 the estimate is 18, the distances are 8, 2 and 6, and b is
// chosen.
uint8_t paeth(int a, int b, int c) {
  const int pa = std::abs(b - c);
  const int pb = std::abs(a - c);
  const int pc = std::abs(a + b - 2 * c);
  return static_cast<uint8_t>((pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c));
}

// Undoes a row's filter in place; `above` is the row above, unfiltered (zeros above the first).
template <std::size_t Bpp>
void unfilter(uint8_t filter, uint8_t* row, const uint8_t* above, std::size_t n) {
  switch (filter) {
    case kPngFilterSub:
      // Runs forwards because row[i - Bpp] must already be restored. The first pixel has no left
      // neighbour and stays as it is. Sums wrap modulo 256: 200 + 100 gives 44.
      for (std::size_t i = Bpp; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - Bpp]);
      break;
    case kPngFilterUp:
      for (std::size_t i = 0; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + above[i]);
      break;
    case kPngFilterAverage:
      for (std::size_t i = 0; i < Bpp && i < n; ++i) {
        row[i] = static_cast<uint8_t>(row[i] + (above[i] >> 1));
      }
      for (std::size_t i = Bpp; i < n; ++i) {
        // The sum is taken as int, so its carry survives the halving: 200 and 101 give 150.
        row[i] = static_cast<uint8_t>(row[i] + ((row[i - Bpp] + above[i]) >> 1));
      }
      break;
    case kPngFilterPaeth:
      // With left and above-left both zero the Paeth choice is always the byte above, so the first
      // pixel needs no call.
      for (std::size_t i = 0; i < Bpp && i < n; ++i) {
        row[i] = static_cast<uint8_t>(row[i] + above[i]);
      }
      for (std::size_t i = Bpp; i < n; ++i) {
        row[i] = static_cast<uint8_t>(row[i] + paeth(row[i - Bpp], above[i], above[i - Bpp]));
      }
      break;
    default:
      break;  // none
  }
}

// Turns the run-time pixel size into a template constant, so each filter loop is compiled for a
// fixed distance. The default serves 8 bytes, four 16-bit samples.
void unfilterRow(std::size_t bpp, uint8_t filter, uint8_t* row, const uint8_t* above,
                 std::size_t n) {
  switch (bpp) {
    case 1:
      return unfilter<1>(filter, row, above, n);
    case 2:
      return unfilter<2>(filter, row, above, n);
    case 3:
      return unfilter<3>(filter, row, above, n);
    case 4:
      return unfilter<4>(filter, row, above, n);
    case 6:
      return unfilter<6>(filter, row, above, n);
    default:
      return unfilter<8>(filter, row, above, n);
  }
}

// A 16-bit sample rounded to 8 bits.
uint8_t to8(const uint8_t* sample) {
  const uint32_t value = uint32_t{sample[0]} << 8 | sample[1];
  // Nearest value, not just the high byte: 65535 gives 255, and 255 gives 1 where the high byte
  // alone would be 0.
  return static_cast<uint8_t>((value * 255 + 32767) / 65535);
}

// The full sample, for comparing with the transparency key; after rounding, neighbouring values
// would match it too.
uint16_t to16(const uint8_t* sample) {
  return static_cast<uint16_t>(sample[0] << 8 | sample[1]);
}

// Where one row of a pass goes: `count` pixels from `pixel` on, `step` pixels apart; and their
// indices from `index` on, when it is not null.
struct Target {
  uint8_t* pixel = nullptr;
  uint8_t* index = nullptr;
  // Counted in pixels: the converters multiply it by kBytesPerPixel for colours and use it as it
  // is for the one-byte indices.
  std::size_t step = 1;
  uint32_t count = 0;
};

void put(uint8_t* out, uint8_t blue, uint8_t green, uint8_t red, uint8_t alpha) {
  out[0] = blue;
  out[1] = green;
  out[2] = red;
  out[3] = alpha;
}

// The sample of pixel i in a row of samples of `depth` bits, 1, 2, 4 or 8.
uint8_t packedSample(const uint8_t* row, std::size_t i, uint8_t depth) {
  const std::size_t bit = i * depth;
  // Samples are packed from the high bits down. At depth 2, pixel 5 starts at bit 10: byte 1,
  // shift 8 - 2 - 2 = 4, mask 3.
  const unsigned shift = 8u - depth - static_cast<unsigned>(bit % 8);
  return static_cast<uint8_t>(row[bit / 8] >> shift & ((1u << depth) - 1));
}

void convertRgba(const PngInfo& info, const uint8_t* row, const Target& t) {
  const std::size_t stride = t.step * kBytesPerPixel;
  uint8_t* out = t.pixel;
  if (info.bitDepth == 8) {
    for (uint32_t i = 0; i < t.count; ++i, row += 4, out += stride) {
      put(out, row[2], row[1], row[0], row[3]);
    }
  } else {
    for (uint32_t i = 0; i < t.count; ++i, row += 8, out += stride) {
      put(out, to8(row + 4), to8(row + 2), to8(row), to8(row + 6));
    }
  }
}

void convertRgb(const PngInfo& info, const uint8_t* row, const Target& t) {
  const std::size_t stride = t.step * kBytesPerPixel;
  const auto& key = info.transparentKey;
  uint8_t* out = t.pixel;
  if (info.bitDepth == 8) {
    for (uint32_t i = 0; i < t.count; ++i, row += 3, out += stride) {
      const bool clear =
          info.transparency && row[0] == key[0] && row[1] == key[1] && row[2] == key[2];
      put(out, row[2], row[1], row[0], clear ? kClear : kOpaque);
    }
  } else {
    for (uint32_t i = 0; i < t.count; ++i, row += 6, out += stride) {
      const bool clear = info.transparency && to16(row) == key[0] && to16(row + 2) == key[1] &&
                         to16(row + 4) == key[2];
      put(out, to8(row + 4), to8(row + 2), to8(row), clear ? kClear : kOpaque);
    }
  }
}

void convertGreyAlpha(const PngInfo& info, const uint8_t* row, const Target& t) {
  const std::size_t stride = t.step * kBytesPerPixel;
  uint8_t* out = t.pixel;
  if (info.bitDepth == 8) {
    for (uint32_t i = 0; i < t.count; ++i, row += 2, out += stride) {
      put(out, row[0], row[0], row[0], row[1]);
    }
  } else {
    for (uint32_t i = 0; i < t.count; ++i, row += 4, out += stride) {
      const uint8_t grey = to8(row);
      put(out, grey, grey, grey, to8(row + 2));
    }
  }
}

void convertGrey(const PngInfo& info, const uint8_t* row, const Target& t) {
  const std::size_t stride = t.step * kBytesPerPixel;
  const uint16_t key = info.transparentKey[0];
  uint8_t* out = t.pixel;
  if (info.bitDepth == 16) {
    for (uint32_t i = 0; i < t.count; ++i, row += 2, out += stride) {
      const uint8_t grey = to8(row);
      put(out, grey, grey, grey, info.transparency && to16(row) == key ? kClear : kOpaque);
    }
    return;
  }
  // 1, 2 and 4 bits spread over 8, so that the largest sample becomes 255.
  const auto scale = static_cast<uint8_t>(255 / ((1u << info.bitDepth) - 1));
  for (uint32_t i = 0; i < t.count; ++i, out += stride) {
    const uint8_t sample = packedSample(row, i, info.bitDepth);
    const auto grey = static_cast<uint8_t>(sample * scale);
    // The key is compared with the sample as stored, before scaling.
    put(out, grey, grey, grey, info.transparency && sample == key ? kClear : kOpaque);
  }
}

PngStatus convertPalette(const PngInfo& info, const uint8_t* row, const Target& t) {
  const std::size_t stride = t.step * kBytesPerPixel;
  uint8_t* out = t.pixel;
  for (uint32_t i = 0; i < t.count; ++i, out += stride) {
    const uint8_t index = packedSample(row, i, info.bitDepth);
    // Must precede the copy, which would otherwise read past the entries in use. Pixels already
    // converted stay written when this fails.
    if (index >= info.paletteEntries) return PngStatus::indexPastPalette;
    std::memcpy(out, &info.palette[std::size_t{index} * kBytesPerPixel], kBytesPerPixel);
    if (t.index != nullptr) t.index[i * t.step] = index;
  }
  return PngStatus::ok;
}

PngStatus convertRow(const PngInfo& info, const uint8_t* row, const Target& target) {
  switch (info.colorType) {
    case kPngRgba:
      convertRgba(info, row, target);
      break;
    case kPngRgb:
      convertRgb(info, row, target);
      break;
    case kPngGreyAlpha:
      convertGreyAlpha(info, row, target);
      break;
    case kPngGrey:
      convertGrey(info, row, target);
      break;
    default:
      return convertPalette(info, row, target);
  }
  return PngStatus::ok;
}

// The rows of one pass (the whole picture when not interlaced), top row first.
PngStatus readPass(ImageData& data, const PngInfo& info, const Pass& pass,
                   std::vector<uint8_t>& current, std::vector<uint8_t>& above,
                   std::span<uint8_t> pixels, std::span<uint8_t> indices) {
  const uint32_t columns = pngPassSide(info.width, pass.x0, pass.dx);
  const uint32_t rows = pngPassSide(info.height, pass.y0, pass.dy);
  // Without this return a pass with rows but no columns would take one filter byte per row from
  // the data of the passes after it.
  if (columns == 0 || rows == 0) return PngStatus::ok;  // a pass of no pixels has no rows
  const unsigned bits = pngChannels(info.colorType) * info.bitDepth;
  // Filters work on whole bytes, so below 8 bits per pixel the left neighbour is simply the byte
  // before.
  const std::size_t bpp = std::max(1u, bits / 8);
  const std::size_t rowBytes = (std::size_t{columns} * bits + 7) / 8;
  // Every pass is filtered as a picture of its own; the buffer may still hold the last row of the
  // pass before.
  std::fill_n(above.begin(), rowBytes + 1, uint8_t{0});
  for (uint32_t y = 0; y < rows; ++y) {
    const PngStatus status = inflateExactly(data, std::span(current).first(rowBytes + 1));
    if (status != PngStatus::ok) return status;
    const uint8_t filter = current[0];
    // Refused here because unfilter would treat an unknown filter as none.
    if (filter > kPngFilterPaeth) return PngStatus::badFilter;
    unfilterRow(bpp, filter, current.data() + 1, above.data() + 1, rowBytes);
    // The picture is held bottom row first.
    const std::size_t first =
        std::size_t{info.height - 1 - (pass.y0 + y * pass.dy)} * info.width + pass.x0;
    Target target;
    target.pixel = pixels.data() + first * kBytesPerPixel;
    target.index = indices.empty() ? nullptr : indices.data() + first;
    target.step = pass.dx;
    target.count = columns;
    const PngStatus converted = convertRow(info, current.data() + 1, target);
    if (converted != PngStatus::ok) return converted;
    // The restored row becomes the one above for the next turn without copying; the other buffer
    // is then overwritten whole.
    current.swap(above);
  }
  return PngStatus::ok;
}

}  // namespace

// pixels needs width x height x 4 bytes, and indices either nothing or width x height bytes,
// filled for palette pictures only. On failure, rows decoded so far remain in both.
PngStatus decodePngPixels(std::span<const uint8_t> file, const PngInfo& info,
                          std::span<uint8_t> pixels, std::span<uint8_t> indices) {
  ImageData data(file, info.firstIdat);
  const int opened = inflateInit(&data.stream);
  if (opened != Z_OK) return PngStatus::outOfMemory;
  data.open = true;
  std::vector<uint8_t> current, above;
  try {
    // A full-width row plus its filter byte: 10 RGB pixels of 8 bits take 31. Rows of interlaced
    // passes are no wider, so the two buffers serve them all.
    const std::size_t widest =
        (std::size_t{info.width} * pngChannels(info.colorType) * info.bitDepth + 7) / 8 + 1;
    current.resize(widest);
    above.resize(widest);
  } catch (const std::bad_alloc&) {
    return PngStatus::outOfMemory;
  }
  const std::span<const Pass> passes = info.interlaced
                                           ? std::span<const Pass>(kPngAdam7)
                                           : std::span<const Pass>(&kPngWholePicture, 1);
  // All passes draw on the same zlib stream, so they must run in the order of the table, each
  // consuming exactly its own rows.
  for (const Pass& pass : passes) {
    const PngStatus status = readPass(data, info, pass, current, above, pixels, indices);
    if (status != PngStatus::ok) return status;
  }
  return finishStream(data);
}

}  // namespace formats
