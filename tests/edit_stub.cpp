// A stand-in for a paint program, for texbatch edit's tests: it notes the files it was opened
// with, then saves each once with its colours inverted, the way paint programs save.
//   edit_stub inplace|rename RECORD FILE...
// inplace: the file cut to nothing and written again (GIMP); rename: a new file written beside it
// and renamed over it (Krita and most editors). RECORD gets one line per file, as it was given.
// A TGA is one of texbatch's exports: uncompressed 32-bit, pixels from byte 18 on. A PNG is read
// as paint programs read one (any filters, any split of its image data) if it is 8-bit RGBA or
// 8-bit palette and not interlaced, and saved as they save one, deflated anew by zlib with
// every chunk before its image data kept: RGBA with its colours inverted, a palette picture
// painted in its palette (each index i as entries - 1 - i), its palette untouched.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes readAll(const std::string& path) {
  std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool writeAll(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

bool invertTga(Bytes& bytes) {
  if (bytes.size() < 18) return false;
  const std::size_t first = 18 + std::size_t{bytes[0]};  // after the image id
  const std::size_t end =
      first + (bytes[12] | bytes[13] << 8) * std::size_t(bytes[14] | bytes[15] << 8) * 4;
  if (end > bytes.size()) return false;
  for (std::size_t at = first; at < end; at += 4) {
    for (std::size_t channel = 0; channel < 3; ++channel) bytes[at + channel] ^= 0xff;
  }
  return true;
}

uint32_t big32(const Bytes& bytes, std::size_t at) {
  return uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 | uint32_t{bytes[at + 2]} << 8 |
         bytes[at + 3];
}

void putChunk(Bytes& out, const char* type, const unsigned char* data, std::size_t size) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<unsigned char>(size >> shift));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data, data + size);
  const uLong crc = crc32(0, out.data() + start, static_cast<uInt>(out.size() - start));
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<unsigned char>(crc >> shift));
}

// The rows' filters undone, in place: each row a filter byte, then rowBytes bytes.
bool unfilter(Bytes& raw, std::size_t rows, std::size_t rowBytes, std::size_t step) {
  for (std::size_t y = 0; y < rows; ++y) {
    unsigned char* row = &raw[y * (rowBytes + 1) + 1];
    const unsigned char* up = y == 0 ? nullptr : row - (rowBytes + 1);
    const int filter = row[-1];
    for (std::size_t x = 0; x < rowBytes; ++x) {
      const int a = x >= step ? row[x - step] : 0;
      const int b = up != nullptr ? up[x] : 0;
      const int c = up != nullptr && x >= step ? up[x - step] : 0;
      int predicted = 0;
      if (filter == 1) predicted = a;
      if (filter == 2) predicted = b;
      if (filter == 3) predicted = (a + b) / 2;
      if (filter == 4) {
        const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
        predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      if (filter > 4) return false;
      row[x] = static_cast<unsigned char>(row[x] + predicted);
    }
    row[-1] = 0;  // saved unfiltered
  }
  return true;
}

bool editPng(Bytes& bytes) {
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (bytes.size() < 8 || !std::equal(kSignature, kSignature + 8, bytes.begin())) return false;
  Bytes out(bytes.begin(), bytes.begin() + 8), data;
  uint32_t width = 0, height = 0, entries = 0;
  int colorType = -1;
  for (std::size_t at = 8; at + 12 <= bytes.size();) {
    const std::size_t size = big32(bytes, at);
    if (size > bytes.size() - at - 12) return false;
    const std::string type(bytes.begin() + at + 4, bytes.begin() + at + 8);
    const unsigned char* const body = &bytes[at + 8];
    if (type == "IHDR" && size == 13) {
      width = big32(bytes, at + 8);
      height = big32(bytes, at + 12);
      if (body[8] != 8 || body[12] != 0) return false;  // 8 bits, not interlaced
      colorType = body[9];
    }
    if (type == "PLTE") entries = static_cast<uint32_t>(size / 3);
    if (type == "IDAT") data.insert(data.end(), body, body + size);
    if (type == "IEND") break;
    if (type != "IDAT" && data.empty()) out.insert(out.end(), body - 8, body + size + 4);
    at += size + 12;
  }
  const std::size_t step = colorType == 6 ? 4 : 1;
  if ((colorType != 6 && (colorType != 3 || entries == 0)) || width == 0 || height == 0)
    return false;
  const std::size_t rowBytes = width * step;
  Bytes raw(height * (rowBytes + 1));
  uLongf made = static_cast<uLongf>(raw.size());
  if (uncompress(raw.data(), &made, data.data(), static_cast<uLong>(data.size())) != Z_OK ||
      made != raw.size() || !unfilter(raw, height, rowBytes, step)) {
    return false;
  }
  for (std::size_t y = 0; y < height; ++y) {
    unsigned char* row = &raw[y * (rowBytes + 1) + 1];
    for (std::size_t x = 0; x < rowBytes; ++x) {
      if (colorType == 3 && row[x] < entries)
        row[x] = static_cast<unsigned char>(entries - 1 - row[x]);
      if (colorType == 6 && x % 4 != 3) row[x] ^= 0xff;
    }
  }
  Bytes packed(compressBound(static_cast<uLong>(raw.size())));
  uLongf packedSize = static_cast<uLongf>(packed.size());
  if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK)
    return false;
  putChunk(out, "IDAT", packed.data(), packedSize);
  putChunk(out, "IEND", nullptr, 0);
  bytes = std::move(out);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: edit_stub inplace|rename RECORD FILE...\n");
    return 2;
  }
  const std::string mode = argv[1];
  std::ofstream record(std::filesystem::u8path(argv[2]), std::ios::app);
  for (int i = 3; i < argc; ++i) record << argv[i] << "\n";
  record.close();
  for (int i = 3; i < argc; ++i) {
    const std::filesystem::path path = std::filesystem::u8path(argv[i]);
    Bytes bytes = readAll(argv[i]);
    if (!(path.extension() == ".png" ? editPng(bytes) : invertTga(bytes))) return 1;
    if (mode == "inplace") {
      if (!writeAll(path, bytes)) return 1;
    } else {
      std::filesystem::path temporary = path;
      temporary += ".stub-save";
      if (!writeAll(temporary, bytes)) return 1;
      std::error_code error;
      std::filesystem::rename(temporary, path, error);
      if (error) return 1;
    }
  }
  return 0;
}
