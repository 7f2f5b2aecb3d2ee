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


def tga(width, height, depth=32, body=b"", rle=False, top=False, id_length=0, color_map=None,
        image_type=None):
    """An 18-byte true-colour TGA header, then the body as given.

    Bottom-left origin unless top; uncompressed unless rle; image_type overrides the type. The header declares id_length ID
    bytes and, when color_map is (entries, bits per entry), a colour map: the body must hold
    them itself, or end before them.
    """
    descriptor = (8 if depth == 32 else 0) | (0x20 if top else 0)
    entries, bits = color_map if color_map else (0, 0)
    return (bytes([id_length, 1 if color_map else 0,
                   image_type if image_type is not None else 10 if rle else 2]) + u16(0) + u16(entries) +
            bytes([bits]) + bytes(4) + u16(width) + u16(height) + bytes([depth, descriptor]) +
            body)


def with_byte(data, at, value):
    return data[:at] + bytes([value]) + data[at + 1:]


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


def counting(count):
    """count bytes 0, 1, 2, ..., wrapping at 256: pixels that all differ in a small image."""
    return bytes(k & 0xFF for k in range(count))


# Two palette entries; the tests know them as a and b.
PALETTE_AB = bytes([0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88])
FOOTER = bytes(8) + b"TRUEVISION-XFILE." + bytes(1)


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
        # texin: colour map types past 1, which TGA 2.0 reserves.
        "color-map-type-2.tga": with_byte(tga(2, 2, body=counting(16)), 1, 2),
        "color-map-type-255.tga": with_byte(tga(2, 2, body=counting(16), rle=True), 1, 255),
        # texin: sides and sizes past the image model.
        "side-32768.tga": tga(32768, 1),
        "size-32767x32767.tga": tga(32767, 32767),
        # texin paletted.
        "paletted-3x3.tga": tga(3, 3, body=bytes(36)),
        "paletted-1025x8.tga": tga(1025, 8),
        "colors-257-last.tga": colors_257_last(),
        # texout: refused sides not covered above.
        "height-65535.img.xbx": img(False, 1, 65535),
        "paletted-32767x8.img.wpc": img(True, 32767, 8, 8, PALETTE_AB),
        # texin: refused sides not covered above.
        "height-32768.tga": tga(1, 32768),
        "side-65535.tga": tga(65535, 65535),
        "paletted-32767x8.tga": tga(32767, 8),
        **converted_img(),
        **converted_tga(),
    }


def converted_img():
    """texout: files that convert, each to the result that hostile_test.cpp spells out."""
    return {
        # Short files: whatever the file lacks is read as zeros.
        "empty.img.wpc": b"",
        # Cut inside the Xbox signature: the zero that the file lacks completes it.
        "cut-in-signature.img.xbx": XBOX_SIGNATURE[:3],
        "header-only-2x2.img.wpc": img(True, 2, 2),
        "header-only-2x2.img.xbx": img(False, 2, 2),
        "header-only-paletted-4x4.img.wpc": img(True, 4, 4, 8),
        "cut-in-palette.img.wpc": img(True, 4, 4, 8, PALETTE_AB[:6]),
        # Index 1 throughout, cut after ten of the sixteen stream bytes.
        "cut-in-stream.img.wpc": img(True, 4, 4, 8, PALETTE_AB + bytes([1] * 10)),
        # Sides, unpaletted; the large ones are headers alone.
        "side-0.img.wpc": img(True, 0, 5),
        "side-1.img.wpc": img(True, 1, 1, 0, counting(4)),
        "side-3.img.wpc": img(True, 3, 3, 0, counting(36)),
        "side-1025.img.wpc": img(True, 1025, 1),
        "side-32767.img.wpc": img(True, 32767, 1),
        "height-32767.img.xbx": img(False, 1, 32767),
        # Sides, paletted: every canvas whose blocks cover it, however thin.
        "paletted-0x8.img.wpc": img(True, 0, 8, 8, PALETTE_AB),
        "paletted-1x1.img.wpc": img(True, 1, 1, 8, PALETTE_AB + bytes([1])),
        "paletted-3x1.img.wpc": img(True, 3, 1, 8, PALETTE_AB + bytes([1, 0, 1])),
        "paletted-1x3.img.xbx": img(False, 1, 3, 8, PALETTE_AB + bytes([0, 1, 1])),
        "paletted-1025x1.img.wpc": img(True, 1025, 1, 8, PALETTE_AB + bytes(k % 2 for k in range(1025))),
        "paletted-32767x1.img.wpc": img(True, 32767, 1, 8, PALETTE_AB),
        "paletted-1x32767.img.xbx": img(False, 1, 32767, 8, PALETTE_AB),
        # Palette sizes that make no entry: the pixel block starts at byte 28.
        "palette-1.img.wpc": img(True, 2, 2, 1, counting(16)),
        "palette-2.img.wpc": img(True, 2, 2, 2, counting(16)),
        "palette-3.img.xbx": img(False, 2, 2, 3, counting(16)),
        # 256 entries, the last one used; 8191 entries and 3 bytes over, the stream right after
        # the 8191st.
        "palette-1024.img.wpc": img(True, 2, 2, 1024,
                                    b"".join(color(k) for k in range(256)) + bytes([0, 255, 128, 1])),
        "palette-7fff.img.wpc": img(True, 2, 2, 0x7FFF,
                                    b"".join(color(k) for k in range(8191)) + bytes([255, 0, 7, 200])),
    }


def converted_tga():
    """texin: files that convert, each to the result that hostile_test.cpp spells out."""
    p, q = bytes([1, 2, 3, 4]), bytes([9, 8, 7, 6])
    return {
        "empty.img.tga": b"",
        "header-only-2x2.img.tga": tga(2, 2),
        "cut-in-pixels.img.tga": tga(2, 2, body=counting(10)),
        # Colour maps of 1, 2 and 3 entries of 32, 15 and 24 bits (4, 4 and 9 bytes), then pixels.
        "color-map-1.img.tga": tga(2, 2, body=bytes(4) + counting(16), color_map=(1, 32)),
        "color-map-2.img.tga": tga(2, 2, body=bytes(4) + counting(16), color_map=(2, 15)),
        "color-map-3.img.tga": tga(2, 2, body=bytes(9) + counting(16), color_map=(3, 24)),
        "color-map-1024.img.tga": tga(2, 2, body=bytes(4096) + counting(16), color_map=(1024, 32)),
        # Colour maps the file ends in.
        "cut-in-color-map.img.tga": tga(2, 2, body=bytes(10), color_map=(16, 32)),
        "color-map-7fff.img.tga": tga(2, 2, color_map=(0x7FFF, 32)),
        "color-map-8000.img.tga": tga(2, 2, color_map=(0x8000, 32)),
        "color-map-ffff.img.tga": tga(2, 2, color_map=(0xFFFF, 32)),
        # Sides; the large ones are headers alone.
        "side-0.img.tga": tga(0, 5),
        "side-1.img.tga": tga(1, 1, body=counting(4)),
        "side-3.img.tga": tga(3, 3, body=counting(36)),
        "paletted-3x1.img.tga": tga(3, 1, body=p + q + p),
        "side-1025.img.tga": tga(1025, 1),
        "side-32767.img.tga": tga(32767, 1),
        "height-32767.img.tga": tga(1, 32767),
        # 256 colours, the most a palette holds.
        "colors-256.img.tga": tga(16, 16, body=b"".join(color(k) for k in range(256))),
        # Image IDs of 255 bytes, whole or cut short.
        "id-255.img.tga": tga(2, 2, body=bytes([0xEE] * 255) + counting(16) + FOOTER, id_length=255),
        "cut-in-id.img.tga": tga(2, 2, body=bytes([0xEE] * 100), id_length=255),
        "rle-id-255.img.tga": tga(2, 2, body=bytes([0xEE] * 255) + bytes([0x83]) + p, rle=True,
                                  id_length=255),
        # Run-length streams that end early: after a run, inside a run's pixel, inside a raw packet.
        "rle-ends-early.img.tga": tga(2, 2, body=bytes([0x81]) + p, rle=True),
        "rle-cut-in-run.img.tga": tga(2, 2, body=bytes([0x00]) + p + bytes([0x82, 9, 8]), rle=True),
        "rle-cut-in-raw.img.tga": tga(2, 2, body=bytes([0x03]) + counting(6), rle=True),
        # A 1 x 1 run whose colour is cut after its first byte, no alpha bits declared.
        "rle-cut-color-1x1.img.tga": bytes.fromhex("00000a00000000000000000001000100200080dd"),
        # Run-length streams that overrun the image: a raw packet then a run of 128 pixels, and
        # more packets after; the same stored top row first.
        "rle-overruns.img.tga": tga(2, 2, body=bytes([0x02]) + counting(12) + bytes([0xFF]) + q +
                                    bytes([0x7F]) + bytes(512) + FOOTER, rle=True),
        "rle-top-left-overruns.img.tga": tga(2, 2, body=bytes([0x01]) + counting(8) + bytes([0x85]) +
                                             q + FOOTER, rle=True, top=True),
    }


def main():
    for name, data in fixtures().items():
        with open(os.path.join(HERE, name), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
