/*
 * Builds TGA files in memory from pictures of four-byte pixels, bottom row first. A picture goes
 * through restrictToForm and then to encodeTga; that order matters, since encodeTga does not
 * restrict the pixels itself. encodeTga reorders them for the origin, turns them into stored
 * values, with a colour map if the form has one, and packs the values when the form is run-length.
 */
#include "tests/support/tgaforms.h"

#include <algorithm>
#include <vector>

namespace testsupport {
namespace {

uint8_t to5(uint8_t channel) {
  return static_cast<uint8_t>(channel >> 3);
}
uint8_t from5(unsigned value) {
  // Repeats the top bits in the low ones so that 31 becomes 255 and 0 stays 0. A channel of 200
  // goes to 25 and back to 206, which gives 25 again, so restricting twice changes nothing more.
  return static_cast<uint8_t>(value << 3 | value >> 2);
}

// Whether a 16-bit colour's top bit carries alpha in this form.
bool attributeAlpha(const TgaEncoding& form, int bits) {
  return bits == 16 && form.alphaBits != 0;
}

// The picture as this form can hold it: what reading it back must give.
void restrict(const TgaEncoding& form, int bits, uint8_t* px) {
  if (form.kind == TgaKind::grey) {
    px[1] = px[2] = px[0];
    if (form.depth == 8) px[3] = 255;
    return;
  }
  if (bits == 24) px[3] = 255;
  if (bits == 15 || bits == 16) {
    for (int c = 0; c < 3; ++c) px[c] = from5(to5(px[c]));
    // The cut at 128 is the same as in storeColor, so alpha 128 reads back as 255 and 77 as 0.
    px[3] = attributeAlpha(form, bits) ? (px[3] >= 128 ? 255 : 0) : 255;
  }
}

// One colour stored in `bits` bits.
void storeColor(const TgaEncoding& form, int bits, const uint8_t* px, Bytes& out) {
  if (bits == 32) {
    out.insert(out.end(), px, px + 4);
  } else if (bits == 24) {
    out.insert(out.end(), px, px + 3);
  } else {
    unsigned value = to5(px[0]) | to5(px[1]) << 5 | to5(px[2]) << 10;
    // Without a declared attribute bit the top bit means nothing: store it clear, which would
    // read as transparent if it were taken as alpha.
    if (attributeAlpha(form, bits) && px[3] >= 128) value |= 0x8000;
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
  }
}

}  // namespace

Bytes fewColorPicture(int width, int height) {
  const uint8_t colors[][4] = {{10, 200, 30, 255},  {250, 5, 90, 128}, {40, 40, 40, 0},
                               {128, 64, 255, 200}, {0, 0, 0, 255},    {255, 255, 255, 77}};
  Bytes pixels;
  for (int i = 0; i < width * height; ++i) {
    // i runs on over row ends, so equal neighbours can too: pixels 7 and 8 both get (2 + 4) % 6 =
    // 0.
    const int k = (i / 3 + i * i % 5) % 6;
    pixels.insert(pixels.end(), colors[k], colors[k] + 4);
  }
  return pixels;
}

Bytes restrictToForm(const TgaEncoding& form, Bytes pixels) {
  // A mapped pixel is only an index; what its colour can hold depends on the map entry's bits, not
  // on depth.
  const int bits = form.kind == TgaKind::colorMapped ? form.mapBits : form.depth;
  for (std::size_t i = 0; i < pixels.size(); i += 4) restrict(form, bits, &pixels[i]);
  return pixels;
}

namespace {

// The pixels in the order the form stores them.
Bytes inStoredOrder(const TgaEncoding& form, int width, int height, const Bytes& pixels) {
  Bytes out;
  for (int r = 0; r < height; ++r) {
    const int row = form.topOrigin ? height - 1 - r : r;
    for (int c = 0; c < width; ++c) {
      const int column = form.rightOrigin ? width - 1 - c : c;
      const auto at = pixels.begin() + (row * width + column) * 4;
      out.insert(out.end(), at, at + 4);
    }
  }
  return out;
}

// Packets over stored values of `size` bytes: repeats become runs, the rest raw packets, both
// of up to 128 values and going on across row ends.
Bytes encodeRle(const Bytes& values, std::size_t size) {
  Bytes out;
  const std::size_t count = values.size() / size;
  auto same = [&](std::size_t a, std::size_t b) {
    return std::equal(&values[a * size], &values[a * size] + size, &values[b * size]);
  };
  for (std::size_t i = 0; i < count;) {
    std::size_t run = 1;
    while (i + run < count && run < 128 && same(i, i + run)) ++run;
    if (run > 1) {
      // The low seven bits hold the count less one, so 1 to 128 fit: three equal values give 0x82.
      out.push_back(static_cast<uint8_t>(0x80 | (run - 1)));
      out.insert(out.end(), &values[i * size], &values[i * size] + size);
      i += run;
      continue;
    }
    std::size_t raw = 1;
    // Stops before a value that equals its successor, leaving it to start a run: A B B becomes a
    // raw packet of A, then a run of two B.
    while (i + raw < count && raw < 128 && !(i + raw + 1 < count && same(i + raw, i + raw + 1)))
      ++raw;
    out.push_back(static_cast<uint8_t>(raw - 1));
    out.insert(out.end(), &values[i * size], &values[(i + raw) * size]);
    i += raw;
  }
  return out;
}

}  // namespace

Bytes encodeTga(const TgaEncoding& form, int width, int height, const Bytes& pixels) {
  const Bytes stored = inStoredOrder(form, width, height, pixels);
  Bytes colorMap;
  Bytes values;
  std::vector<Bytes> entries;
  for (std::size_t i = 0; i < stored.size(); i += 4) {
    const uint8_t* px = &stored[i];
    if (form.kind == TgaKind::grey) {
      values.push_back(px[0]);
      if (form.depth == 16) values.push_back(px[3]);
    } else if (form.kind == TgaKind::trueColor) {
      storeColor(form, form.depth, px, values);
    } else {
      const Bytes color(px, px + 4);
      auto found = std::find(entries.begin(), entries.end(), color);
      // The insertion can move the entries, so found is taken anew from its result before the
      // index is worked out.
      if (found == entries.end()) found = entries.insert(entries.end(), color);
      // An index is one byte and counts from mapFirst, so mapFirst plus the number of colours may
      // not pass 256: six colours from 250 use 250 to 255.
      values.push_back(static_cast<uint8_t>(form.mapFirst + (found - entries.begin())));
    }
  }
  for (const Bytes& entry : entries) storeColor(form, form.mapBits, entry.data(), colorMap);

  // Rounds up to whole bytes, so 15 bits take 2, the size storeColor writes.
  const std::size_t valueBytes = static_cast<std::size_t>(form.depth + 7) / 8;
  const uint8_t types[] = {2, 1, 3};
  Bytes file(18, 0);
  file[0] = form.idLength;
  file[1] = form.kind == TgaKind::colorMapped ? 1 : 0;
  // The types array follows the order of TgaKind, so the two must change together; run-length adds
  // 8, making true colour 10.
  file[2] = static_cast<uint8_t>(types[static_cast<int>(form.kind)] + (form.rle ? 8 : 0));
  file[3] = static_cast<uint8_t>(form.mapFirst);
  file[4] = static_cast<uint8_t>(form.mapFirst >> 8);
  file[5] = static_cast<uint8_t>(entries.size());
  file[7] = static_cast<uint8_t>(form.mapBits);
  file[12] = static_cast<uint8_t>(width);
  file[13] = static_cast<uint8_t>(width >> 8);
  file[14] = static_cast<uint8_t>(height);
  file[15] = static_cast<uint8_t>(height >> 8);
  file[16] = static_cast<uint8_t>(form.depth);
  file[17] = static_cast<uint8_t>(form.alphaBits | (form.rightOrigin ? 0x10 : 0) |
                                  (form.topOrigin ? 0x20 : 0));
  file.insert(file.end(), form.idLength, 0xEE);
  file.insert(file.end(), colorMap.begin(), colorMap.end());
  // Only the pixel values are packed; the colour map before them stays raw.
  const Bytes body = form.rle ? encodeRle(values, valueBytes) : values;
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

// Values go by position, and fields left out take their defaults, so a field inserted in the
// middle of TgaEncoding would shift the later values of these rows.
constexpr TgaEncoding kForms[] = {
    {"24-bit", TgaKind::trueColor, 24},
    {"24-bit RLE top-left", TgaKind::trueColor, 24, 0, true, true},
    {"24-bit RLE top-right, image ID", TgaKind::trueColor, 24, 0, true, true, true, 0, 0, 9},
    {"16-bit with an alpha bit", TgaKind::trueColor, 16, 0, false, false, false, 1},
    {"16-bit, top bit not alpha", TgaKind::trueColor, 16},
    {"15-bit RLE right-to-left", TgaKind::trueColor, 15, 0, true, false, true},
    {"32-bit RLE top-left, descriptor 0x24", TgaKind::trueColor, 32, 0, true, true, false, 4},
    {"mapped, 24-bit entries", TgaKind::colorMapped, 8, 24},
    {"mapped, 32-bit entries, top-left", TgaKind::colorMapped, 8, 32, false, true, false, 8},
    {"mapped RLE, 32-bit entries", TgaKind::colorMapped, 8, 32, true, false, false, 8},
    // Six colours from index 250 on: the last index, 255, has an entry too.
    {"mapped, 24-bit entries, first index 250", TgaKind::colorMapped, 8, 24, false, false, false, 0,
     250},
    {"mapped RLE, 15-bit entries, first index 3", TgaKind::colorMapped, 8, 15, true, false, false,
     0, 3},
    {"mapped, 16-bit entries with alpha, image ID", TgaKind::colorMapped, 8, 16, false, false,
     false, 1, 0, 4},
    {"grey 8-bit", TgaKind::grey, 8},
    {"grey 8-bit RLE top-left", TgaKind::grey, 8, 0, true, true},
    {"grey and alpha 16-bit", TgaKind::grey, 16, 0, false, false, false, 8},
    {"grey and alpha 16-bit RLE top-right", TgaKind::grey, 16, 0, true, true, true, 8},
};

std::span<const TgaEncoding> everyTgaForm() {
  // The span refers to the table itself, which lasts as long as the program, so callers may keep
  // it.
  return kForms;
}

}  // namespace testsupport
