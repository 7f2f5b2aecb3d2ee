#!/usr/bin/python3
"""Draws the comparison pictures that are not files already, as RGBA PNG (Debian's python3-pil).

  quantize_pictures.py gradient OUT.png            128 x 128, 16,384 colours, alpha graded
  quantize_pictures.py strokes IN.tga OUT.png      soft brush strokes over a picture, at graded
                                                   alpha, and an eraser stroke that thins alpha
"""
import math
import sys

from PIL import Image, ImageChops, ImageDraw, ImageFilter


def gradient(out):
    image = Image.new("RGBA", (128, 128))
    image.putdata([(x * 2, y * 2, (x + y) % 256, 255 - (x * y) // 64)
                   for y in range(128) for x in range(128)])
    image.save(out)


def strokes(source, out):
    # The sample is small and flat: scaled up four times, as a texture being painted over is.
    base = Image.open(source).convert("RGBA")
    base = base.resize((base.width * 4, base.height * 4), Image.NEAREST)
    width, height = base.size
    paints = [((230, 60, 40), 200, 5), ((40, 90, 230), 140, 9), ((250, 240, 120), 90, 14)]
    for number, (colour, opacity, blur) in enumerate(paints):
        layer = Image.new("RGBA", base.size, colour + (0,))
        mask = Image.new("L", base.size, 0)
        draw = ImageDraw.Draw(mask)
        points = [(width * t / 60, height / 2 + height / 3 * math.sin(t / 9 + number * 2))
                  for t in range(61)]
        draw.line(points, fill=opacity, width=6 + 4 * number)
        layer.putalpha(mask.filter(ImageFilter.GaussianBlur(blur)))
        base = Image.alpha_composite(base, layer)
    # An eraser stroke: alpha falls off softly across the picture's lower part.
    eraser = Image.new("L", base.size, 0)
    ImageDraw.Draw(eraser).ellipse((width * 0.1, height * 0.55, width * 0.9, height * 1.2), 230)
    eraser = eraser.filter(ImageFilter.GaussianBlur(18))
    alpha = ImageChops.subtract(base.getchannel("A"), eraser)
    base.putalpha(alpha)
    base.save(out)


if __name__ == "__main__":
    if sys.argv[1] == "gradient":
        gradient(sys.argv[2])
    else:
        strokes(sys.argv[2], sys.argv[3])
