#!/usr/bin/python3
# Writes the GIF fixtures with PIL and, beside each, PIL's reading of its
# first frame: the screen width and height (little-endian u16), then one
# palette index per pixel. Run from this folder with Debian's python3.
import random
from PIL import Image

random.seed(7)


def make(name, w, h, colors, **options):
    image = Image.new('P', (w, h))
    palette = []
    for _ in range(colors):
        palette += [random.randrange(256) for _ in range(3)]
    image.putpalette(palette)
    image.putdata([(x * x // 7 + y * 3 + random.randrange(3)) % colors for y in range(h) for x in range(w)])
    image.save(name + '.gif', **options)
    back = Image.open(name + '.gif')
    back.seek(0)
    with open(name + '.idx', 'wb') as out:
        out.write(bytes([back.size[0] & 255, back.size[0] >> 8, back.size[1] & 255, back.size[1] >> 8]))
        out.write(bytes(back.getdata()))


make('noisy', 37, 23, 256)
make('interlaced', 20, 17, 16, interlace=True)
make('transparent', 12, 9, 8, transparency=3)
make('large', 300, 200, 256)
make('four', 9, 5, 4)
