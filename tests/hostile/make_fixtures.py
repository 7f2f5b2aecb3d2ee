#!/usr/bin/env python3
"""Writes the hostile fixtures that tests/hostile_test.cpp feeds to texout and texin.

Each file is built byte by byte from the IMG and TGA layouts. Run it from anywhere; it writes
beside itself. The files are committed, so this only needs running after a change here.
"""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

PC_SIGNATURE = bytes([0x0D, 0xD0, 0xAD, 0xAB, 0x02, 0x00, 0x14])
XBOX_SIGNATURE = bytes([0x06, 0x00, 0x28, 0x00])


def u16(value):
    return struct.pack("<H", value & 0xFFFF)


def u32(value):
    return struct.pack("<I", value & 0xFFFFFFFF)


def img(pc, width, height, palette_bytes=0, body=b""):
    """A 28-byte IMG header of the chosen layout, then whatever body is given."""
    header = bytearray(28)
    if pc:
        header[0:7] = PC_SIGNATURE
        header[8:12] = u32(palette_bytes)
        header[12:14] = u16(width)
        header[14:16] = u16(height)
        header[16:18] = u16(width)
        header[18:20] = u16(height)
        header[20:23] = bytes([0x01, 0x20, 0x00])
        header[23:25] = u16(palette_bytes)
        header[25] = 0x0A
        header[26:28] = u16(height)
    else:
        header[0:4] = XBOX_SIGNATURE
        header[4:8] = u32(palette_bytes)
        header[8:10] = u16(width)
        header[10:12] = u16(height)
        header[12:14] = u16(width)
        header[14:16] = u16(height)
        header[16:22] = bytes([0x01, 0x20, 0x00, 0x00, 0x01, 0x00])
        header[22:24] = u16(palette_bytes)
        header[24:28] = bytes([0x28, 0x00, 0x00, 0x00])
    return bytes(header) + body


def tga(width, height, depth=32, body=b"", image_type=2):
    """An 18-byte TGA header, uncompressed true-colour unless told, bottom-left origin, then the
    body."""
    descriptor = 8 if depth == 32 else 0
    return (bytes([0, 0, image_type]) + bytes(9) + u16(width) + u16(height) +
            bytes([depth, descriptor]) + body)


def color(k):
    # 257 distinct colours: the low byte alone repeats after 256, so the high bit goes to alpha.
    return bytes([k & 0xFF, (255 - k) & 0xFF, (k * 7) & 0xFF, 0x80 if k >= 256 else 0xFF])


def colors_257_last():
    """16 x 17 pixels: colours 0..255, then repeats, and colour 256 only as the very last pixel.

    With an image width that is already a canvas width, no padding follows the last stored
    pixel, so the 257th colour is the last one the palette builder meets.
    """
    width, height = 16, 17
    count = width * height
    pixels = [color(i) for i in range(256)]
    pixels += [color(i - 256) for i in range(256, count - 1)]
    pixels.append(color(256))
    return tga(width, height, body=b"".join(pixels))


def fixtures():
    two_by_two = bytes(range(16))
    # Two palette entries, then a 2 x 2 index stream naming entries 0 to 3.
    past_palette = (bytes([0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88]) +
                    bytes([0, 1, 2, 3]))
    return {
        # texout: sides past a signed 16-bit number.
        "side-32768.img.wpc": img(True, 32768, 1),
        "side-65535.img.wpc": img(True, 65535, 1),
        "height-32768.img.wpc": img(True, 1, 32768),
        "side-32768.img.xbx": img(False, 32768, 1),
        # texout: width * height * 4 past a signed 32-bit number.
        "size-32767x32767.img.wpc": img(True, 32767, 32767),
        "size-23171x23171.img.wpc": img(True, 23171, 23171),
        # texout: palettes past a signed 16-bit number.
        "palette-32768.img.wpc": img(True, 2, 2, 32768),
        "palette-ffffffff.img.wpc": img(True, 2, 2, 0xFFFFFFFF),
        "palette-32768.img.xbx": img(False, 2, 2, 32768),
        # texout: paletted sides whose canvas the tile order cannot cover.
        "paletted-3x3.img.wpc": img(True, 3, 3, 8),
        "paletted-3x8.img.wpc": img(True, 3, 8, 8),
        "paletted-1025x8.img.wpc": img(True, 1025, 8, 8),
        "paletted-1025x1025.img.wpc": img(True, 1025, 1025, 8),
        # texout with the Xbox variant chosen.
        "pc-file.img.wpc": img(True, 2, 2, 0, two_by_two),
        "empty.img.xbx": b"",
        # texout: converts, with a notice and two transparent black pixels.
        "indices-past-palette.img.wpc": img(True, 2, 2, len(past_palette) - 4, past_palette),
        # texin: anything but 32 bits per pixel.
        "depth-24.tga": tga(2, 2, 24, bytes(12)),
        "depth-16.tga": tga(2, 2, 16, bytes(8)),
        "depth-0.tga": tga(2, 2, 0),
        "short-16-bytes.tga": tga(2, 2, body=bytes(16))[:16],
        # texin: 32 bits per pixel that are not BGRA pixels (grey, image type 3).
        "grey-32bit.tga": tga(2, 2, body=bytes(16), image_type=3),
        # texin: sides and sizes past the image model.
        "side-32768.tga": tga(32768, 1),
        "size-32767x32767.tga": tga(32767, 32767),
        # texin paletted.
        "paletted-3x3.tga": tga(3, 3, body=bytes(36)),
        "paletted-1025x8.tga": tga(1025, 8),
        "colors-257-last.tga": colors_257_last(),
    }


def main():
    for name, data in fixtures().items():
        with open(os.path.join(HERE, name), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
