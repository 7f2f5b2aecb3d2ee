"""A PNG writer for the tests, which can write every form of the format and every fault in it.

encode() makes a whole file from samples: any colour type and bit depth, Adam7 or not, each row
under a filter of the caller's choice, the zlib stream cut over IDAT chunks of given sizes,
and ancillary chunks between the critical ones. chunk() and the pieces below it let the hostile
fixtures build a file one chunk at a time.
"""

import struct
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"
CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}
DEPTHS = {0: (1, 2, 4, 8, 16), 2: (8, 16), 3: (1, 2, 4, 8), 4: (8, 16), 6: (8, 16)}
ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
         (0, 1, 1, 2)]
WHOLE = [(0, 0, 1, 1)]


def chunk(kind, data=b"", crc=None):
    """A chunk of type kind (bytes); crc overrides the right one."""
    if crc is None:
        crc = zlib.crc32(kind + data) & 0xFFFFFFFF
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", crc)


def ihdr(width, height, depth, color_type, interlace=0, compression=0, filter_method=0):
    return chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, color_type, compression,
                                      filter_method, interlace))


def pack(samples, depth):
    """Samples of one row as bytes: big-endian at 16 bits, packed from the top bit below 8."""
    if depth == 8:
        return bytes(samples)
    if depth == 16:
        return b"".join(struct.pack(">H", s) for s in samples)
    out, acc, bits = bytearray(), 0, 0
    for s in samples:
        acc, bits = acc << depth | s, bits + depth
        if bits == 8:
            out.append(acc)
            acc, bits = 0, 0
    if bits:
        out.append(acc << (8 - bits))
    return bytes(out)


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def predictor(kind, row, above, i, bpp):
    """What the filter `kind` predicts byte i of a row to be, from the row so far and above."""
    a = row[i - bpp] if i >= bpp else 0
    b = above[i]
    c = above[i - bpp] if i >= bpp else 0
    return [0, a, b, (a + b) // 2, paeth(a, b, c)][kind]


def filtered(kind, row, above, bpp):
    """The bytes that the filter `kind` stores for `row` under `above`."""
    return bytes((x - predictor(kind, row, above, i, bpp)) & 0xFF for i, x in enumerate(row))


def scanlines(width, height, color_type, depth, pixels, interlace, filters):
    """The inflated image data: each pass's rows, each its filter byte and filtered bytes.
    pixels[y][x] is a tuple of samples; filters(pass, y) names each row's filter."""
    bits = CHANNELS[color_type] * depth
    bpp = max(1, bits // 8)
    raw = bytearray()
    for number, (x0, y0, dx, dy) in enumerate(ADAM7 if interlace else WHOLE):
        columns = range(x0, width, dx)
        rows = range(y0, height, dy)
        if not columns or not rows:
            continue
        above = bytes((len(columns) * bits + 7) // 8)
        for y in rows:
            row = pack([s for x in columns for s in pixels[y][x]], depth)
            kind = filters(number, y)
            raw.append(kind)
            raw += filtered(kind, row, above, bpp)
            above = row
    return bytes(raw)


def idat_chunks(stream, sizes=None):
    """IDAT chunks holding the stream, cut after each of sizes in turn (the rest in the last)."""
    out, at = b"", 0
    for size in sizes or []:
        out += chunk(b"IDAT", stream[at:at + size])
        at += size
    return out + chunk(b"IDAT", stream[at:])


def encode(width, height, color_type, depth, pixels, interlace=0, palette=None, trns=None,
           level=6, filters=lambda number, y: 0, idat_sizes=None, before=b"", after=b""):
    """A whole file. palette: (r, g, b) tuples for PLTE; trns: tRNS's data; before: chunks
    between IHDR and PLTE; after: chunks between the IDAT chunks and IEND."""
    raw = scanlines(width, height, color_type, depth, pixels, interlace, filters)
    head = SIGNATURE + ihdr(width, height, depth, color_type, interlace) + before
    if palette is not None:
        head += chunk(b"PLTE", b"".join(bytes(entry) for entry in palette))
    if trns is not None:
        head += chunk(b"tRNS", trns)
    return head + idat_chunks(zlib.compress(raw, level), idat_sizes) + after + chunk(b"IEND")


def unfilter(kind, stored, above, bpp):
    """The row that the filter `kind` stored as `stored` under `above`."""
    row = bytearray(len(stored))
    for i, x in enumerate(stored):
        row[i] = (x + predictor(kind, row, above, i, bpp)) & 0xFF
    return bytes(row)


def samples(data):
    """A non-interlaced PNG of 8 or 16 bits a sample: its width, height, colour type and rows of
    sample values, top row first. For the pictures the tests compare against, which Pillow reads
    at 16 bits only for grey."""
    at, idat = 8, b""
    while at < len(data):
        length, kind = struct.unpack_from(">I4s", data, at)
        if kind == b"IHDR":
            width, height, depth, color_type, _, _, interlace = struct.unpack_from(
                ">IIBBBBB", data, at + 8)
        elif kind == b"IDAT":
            idat += data[at + 8:at + 8 + length]
        at += 12 + length
    assert interlace == 0 and depth in (8, 16)
    raw = zlib.decompress(idat)
    step = depth // 8
    bpp = CHANNELS[color_type] * step
    row_bytes = width * bpp
    rows, above = [], bytes(row_bytes)
    for y in range(height):
        start = y * (row_bytes + 1)
        above = unfilter(raw[start], raw[start + 1:start + 1 + row_bytes], above, bpp)
        rows.append([int.from_bytes(above[i:i + step], "big") for i in range(0, row_bytes, step)])
    return width, height, color_type, rows

