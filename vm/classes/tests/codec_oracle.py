#!/usr/bin/env python3
"""Compresses or decompresses a file with Python's zlib and lzma, in the byte
array's formats: zlib, raw deflate, and raw LZMA1 behind the 13-byte header
(property byte, 32-bit dictionary size, 64-bit uncompressed length).

usage: codec_oracle.py (compress|uncompress zlib|deflate|lzma SOURCE DESTINATION)...
"""
import lzma
import struct
import sys
import zlib

LZMA_FILTERS = [{"id": lzma.FILTER_LZMA1, "dict_size": 1 << 20, "lc": 3, "lp": 0, "pb": 2}]


def run(mode, algorithm, data):
    if algorithm == "zlib":
        return zlib.compress(data, 9) if mode == "compress" else zlib.decompress(data)
    if algorithm == "deflate":
        if mode == "compress":
            c = zlib.compressobj(9, zlib.DEFLATED, -15)
            return c.compress(data) + c.flush()
        return zlib.decompress(data, -15)
    if mode == "compress":
        raw = lzma.compress(data, format=lzma.FORMAT_RAW, filters=LZMA_FILTERS)
        return bytes([0x5D]) + struct.pack("<IQ", 1 << 20, len(data)) + raw
    props, dict_size, size = data[0], struct.unpack("<I", data[1:5])[0], struct.unpack("<Q", data[5:13])[0]
    lc, rest = props % 9, props // 9
    filters = [{"id": lzma.FILTER_LZMA1, "dict_size": dict_size, "lc": lc, "lp": rest % 5, "pb": rest // 5}]
    # The stream carries no end marker: the decoder stops at the length.
    d = lzma.LZMADecompressor(format=lzma.FORMAT_RAW, filters=filters)
    out = d.decompress(data[13:], max_length=size)
    if len(out) != size:
        raise SystemExit("short LZMA output: %d of %d bytes" % (len(out), size))
    return out


def main():
    args = sys.argv[1:]
    if not args or len(args) % 4:
        raise SystemExit(__doc__)
    for i in range(0, len(args), 4):
        mode, algorithm, source, destination = args[i : i + 4]
        with open(source, "rb") as f:
            data = f.read()
        with open(destination, "wb") as f:
            f.write(run(mode, algorithm, data))


if __name__ == "__main__":
    main()
