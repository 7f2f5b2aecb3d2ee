"""Makes the Krita fixtures of texbatch's tests: each picture exported by Krita as TGA and as PNG,
and as a PNG of 16 bits a sample from a document of 16 bits (NAME-16bit.png).

Run by Krita's own script runner, under Xvfb, from this folder:
  PYTHONPATH=. KRITA_FIXTURE_DIR=. xvfb-run -a kritarunner -s make_fixtures -f main

Krita 5.1 (Debian's krita) writes its TGA uncompressed, 32 bits per pixel, top row first, with
the descriptor 0x24 (top-left origin, 4 alpha bits declared) and no footer.
"""

import os

from krita import InfoObject, Krita

PICTURES = {
    # name: (width, height, pixel(x, y) -> (b, g, r, a) as Krita's paint layer stores it)
    "krita-pattern": (20, 9, lambda x, y: ((x * 12) % 256, y * 28, (x * y * 7) % 256,
                                           255 if x < 8 else 0 if x == 8 else min(255, x * 13 - 100))),
    # A soft round brush dab over a flat colour: graded alpha all the way to 0 at the edge.
    "krita-soft-dab": (33, 17, lambda x, y: (40 + x * 6, 200 - y * 9, 120,
                                             max(0, 255 - int(((x - 16) ** 2 + (y - 8) ** 2) ** 0.5 * 16)))),
}


def main(*args):
    out = os.environ["KRITA_FIXTURE_DIR"]
    app = Krita.instance()
    for name, (width, height, pixel) in PICTURES.items():
        doc = app.createDocument(width, height, name, "RGBA", "U8", "", 72.0)
        layer = doc.createNode("paint", "paintlayer")
        doc.rootNode().addChildNode(layer, None)
        data = bytearray()
        for y in range(height):
            for x in range(width):
                data += bytes(pixel(x, y))
        layer.setPixelData(bytes(data), 0, 0, width, height)
        doc.refreshProjection()
        doc.setBatchmode(True)
        doc.exportImage(os.path.join(out, name + ".tga"), InfoObject())
        doc.exportImage(os.path.join(out, name + ".png"), InfoObject())
        doc.close()
        # The same picture in 16 bits a sample, each 8-bit value v as v * 257: Krita's PNG keeps
        # the 16 bits, which texbatch rounds back to v.
        doc = app.createDocument(width, height, name, "RGBA", "U16", "", 72.0)
        layer = doc.createNode("paint", "paintlayer")
        doc.rootNode().addChildNode(layer, None)
        wide = bytearray()
        for value in data:
            wide += (value * 257).to_bytes(2, "little")
        layer.setPixelData(bytes(wide), 0, 0, width, height)
        doc.refreshProjection()
        doc.setBatchmode(True)
        doc.exportImage(os.path.join(out, name + "-16bit.png"), InfoObject())
        doc.close()
