#!/usr/bin/env python3
"""Writes the hostile PNG fixtures that tests/png_hostile_test.cpp reads: one small file for each
way a PNG can be damaged or lie outside what the tools hold, named after it. Each is a good
3 x 2 picture (or another form where the fault needs one) with one thing broken, built with the
tests' PNG writer. Run it from anywhere; it writes beside itself. The files are committed, so
this only needs running after a change here.
"""

import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
import pngfiles as png  # noqa: E402

RGB = [[(10, 20, 30), (40, 50, 60), (70, 80, 90)], [(1, 2, 3), (4, 5, 6), (7, 8, 9)]]
INDICES = [[(0,), (1,), (0,)], [(1,), (1,), (0,)]]
PALETTE = [(255, 0, 0), (0, 0, 255)]


def rows(color_type=2, depth=8, pixels=RGB, interlace=0):
    return png.scanlines(3, 2, color_type, depth, pixels, interlace, lambda p, y: 0)


def rgb_file(before=b"", idat=None, after=b"", head=None, end=None):
    """The 3 x 2 RGB picture: head (signature and IHDR), before, its IDAT chunks, after, IEND."""
    head = head if head is not None else png.SIGNATURE + png.ihdr(3, 2, 8, 2)
    idat = idat if idat is not None else png.chunk(b"IDAT", zlib.compress(rows()))
    end = end if end is not None else png.chunk(b"IEND")
    return head + before + idat + after + end


def palette_file(plte=None, trns=b"", pixels=INDICES, depth=8):
    plte = plte if plte is not None else png.chunk(b"PLTE", bytes(sum(PALETTE, ())))
    return (png.SIGNATURE + png.ihdr(3, 2, depth, 3) + plte + trns +
            png.chunk(b"IDAT", zlib.compress(rows(3, depth, pixels))) + png.chunk(b"IEND"))


def with_crc(chunk_bytes, crc):
    return chunk_bytes[:-4] + struct.pack(">I", crc)


def fixtures():
    good = rgb_file()
    stream = zlib.compress(rows())
    idat = png.chunk(b"IDAT", stream)
    text = png.chunk(b"tEXt", b"Comment\0hostile")
    plte = png.chunk(b"PLTE", bytes(sum(PALETTE, ())))
    adler_cut = zlib.compressobj()
    unfinished = adler_cut.compress(rows()) + adler_cut.flush(zlib.Z_SYNC_FLUSH)
    dictionary = zlib.compressobj(zdict=b"preset")
    return {
        # Not a PNG, or cut short.
        "not-png.png": b"\xff\xd8\xff\xe0" + good[4:],
        "cut-in-signature.png": good[:5],
        "cut-in-ihdr.png": good[:20],
        "cut-in-idat.png": good[:len(png.SIGNATURE) + 25 + 20],
        "no-iend.png": good[:-12],
        # Frames of chunks.
        "crc-ihdr.png": rgb_file(head=png.SIGNATURE + with_crc(png.ihdr(3, 2, 8, 2), 0)),
        "crc-idat.png": rgb_file(idat=with_crc(idat, 0x12345678)),
        "crc-text.png": rgb_file(before=with_crc(text, 0)),
        "chunk-length-2g.png": rgb_file(before=struct.pack(">I", 0x80000000) + b"tEXt"),
        "chunk-type-digit.png": rgb_file(before=png.chunk(b"tE5t", b"x")),
        "unknown-critical-chunk.png": rgb_file(before=png.chunk(b"CRIT", b"x")),
        # The header.
        "first-chunk-text.png": png.SIGNATURE + text + good[len(png.SIGNATURE):],
        "ihdr-12-bytes.png": rgb_file(head=png.SIGNATURE + png.chunk(
            b"IHDR", png.ihdr(3, 2, 8, 2)[8:20])),
        "ihdr-rgb-4-bit.png": rgb_file(head=png.SIGNATURE + png.ihdr(3, 2, 4, 2)),
        "ihdr-colour-type-5.png": rgb_file(head=png.SIGNATURE + png.ihdr(3, 2, 8, 5)),
        "ihdr-compression-1.png": rgb_file(head=png.SIGNATURE + png.ihdr(3, 2, 8, 2,
                                                                         compression=1)),
        "ihdr-filter-method-1.png": rgb_file(head=png.SIGNATURE + png.ihdr(3, 2, 8, 2,
                                                                           filter_method=1)),
        "ihdr-interlace-2.png": rgb_file(head=png.SIGNATURE + png.ihdr(3, 2, 8, 2, interlace=2)),
        "width-0.png": rgb_file(head=png.SIGNATURE + png.ihdr(0, 2, 8, 2)),
        "height-0.png": rgb_file(head=png.SIGNATURE + png.ihdr(3, 0, 8, 2)),
        "width-32768.png": rgb_file(head=png.SIGNATURE + png.ihdr(32768, 2, 8, 2)),
        "height-2147483648.png": rgb_file(head=png.SIGNATURE + png.ihdr(3, 0x80000000, 8, 2)),
        "32767x32767.png": rgb_file(head=png.SIGNATURE + png.ihdr(32767, 32767, 8, 2)),
        # Within the model, and past texbatch's budget of 2 GiB with the rows read into it.
        "32767x16383.png": rgb_file(head=png.SIGNATURE + png.ihdr(32767, 16383, 8, 6)),
        # Chunks out of order.
        "ihdr-twice.png": rgb_file(before=png.ihdr(3, 2, 8, 2)),
        "plte-after-idat.png": rgb_file(after=plte),
        "plte-twice.png": palette_file(plte=plte + plte),
        "trns-before-plte.png": (png.SIGNATURE + png.ihdr(3, 2, 8, 3) + png.chunk(b"tRNS", b"\0") +
                                 palette_file()[len(png.SIGNATURE) + 25:]),
        "trns-after-idat.png": rgb_file(after=png.chunk(b"tRNS", bytes(6))),
        "idat-after-text.png": rgb_file(idat=png.chunk(b"IDAT", stream[:10]) + text +
                                        png.chunk(b"IDAT", stream[10:])),
        # Palettes and transparency.
        "plte-in-grey.png": (png.SIGNATURE + png.ihdr(3, 2, 8, 0) + plte +
                             png.chunk(b"IDAT", zlib.compress(rows(0, 8, INDICES))) +
                             png.chunk(b"IEND")),
        "plte-empty.png": palette_file(plte=png.chunk(b"PLTE")),
        "plte-7-bytes.png": palette_file(plte=png.chunk(b"PLTE", bytes(7))),
        "plte-257-entries.png": palette_file(plte=png.chunk(b"PLTE", bytes(3 * 257))),
        "palette-without-plte.png": palette_file(plte=b""),
        "trns-in-rgba.png": (png.SIGNATURE + png.ihdr(3, 2, 8, 6) + png.chunk(b"tRNS", bytes(6)) +
                             png.chunk(b"IDAT", zlib.compress(rows(6, 8, [[p + (255,) for p in r]
                                                                          for r in RGB]))) +
                             png.chunk(b"IEND")),
        "trns-past-plte.png": palette_file(trns=png.chunk(b"tRNS", b"\0\0\0")),
        "trns-rgb-4-bytes.png": rgb_file(before=png.chunk(b"tRNS", bytes(4))),
        "trns-grey-past-depth.png": (png.SIGNATURE + png.ihdr(3, 2, 2, 0) +
                                     png.chunk(b"tRNS", struct.pack(">H", 4)) +
                                     png.chunk(b"IDAT", zlib.compress(rows(0, 2, INDICES))) +
                                     png.chunk(b"IEND")),
        # The image data.
        "no-idat.png": rgb_file(idat=b""),
        "iend-with-data.png": rgb_file(end=png.chunk(b"IEND", b"x")),
        "idat-not-zlib.png": rgb_file(idat=png.chunk(b"IDAT", b"\x12\x34" + stream[2:])),
        "idat-wrong-adler.png": rgb_file(idat=png.chunk(b"IDAT", stream[:-4] + b"\0\0\0\0")),
        "idat-preset-dictionary.png": rgb_file(idat=png.chunk(
            b"IDAT", dictionary.compress(rows()) + dictionary.flush())),
        "idat-stream-unfinished.png": rgb_file(idat=png.chunk(b"IDAT", unfinished)),
        "idat-rows-short.png": rgb_file(idat=png.chunk(b"IDAT", zlib.compress(rows()[:-1]))),
        # Far too little data for its rows: refused before the picture's memory is taken.
        "idat-too-short-for-4096x4096.png": rgb_file(head=png.SIGNATURE + png.ihdr(4096, 4096, 8,
                                                                                    2)),
        "idat-rows-long.png": rgb_file(idat=png.chunk(b"IDAT", zlib.compress(rows() + b"\0"))),
        "idat-data-after-stream.png": rgb_file(idat=idat + png.chunk(b"IDAT", b"junk")),
        "filter-5.png": rgb_file(idat=png.chunk(b"IDAT", zlib.compress(b"\5" + rows()[1:]))),
        "index-past-plte.png": palette_file(pixels=[[(0,), (1,), (2,)], [(1,), (1,), (0,)]]),
        "index-past-plte-4-bit.png": palette_file(pixels=[[(0,), (15,), (0,)], [(1,), (1,), (0,)]],
                                                  depth=4),
    }


def main():
    for name, data in fixtures().items():
        with open(os.path.join(HERE, name), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
