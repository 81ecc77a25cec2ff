#!/usr/bin/env python3
"""Decrypts a keyed database file on its own, from the page layout alone:
checks every page's MAC and writes the plain pages (reserved bytes kept) to
a new file that any SQLite reader can open.

sql_codec_decrypt.py HEXKEY IN OUT; exits 1 naming the first page whose MAC
does not match."""
import sys

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes


def main():
    key = bytes.fromhex(sys.argv[1])
    n = min(len(key), 16)
    key = bytes(key[i % n] for i in range(16))
    data = open(sys.argv[2], "rb").read()
    size = int.from_bytes(data[16:18], "big")
    size = 65536 if size == 1 else size
    reserved = data[20]
    usable = size - reserved
    enc = Cipher(algorithms.AES(key), modes.ECB()).encryptor()

    def e(block):
        return enc.update(block)

    out = bytearray()
    for index in range(len(data) // size):
        page = bytearray(data[index * size:(index + 1) * size])
        nonce = bytes(page[usable + 16:usable + 32])
        counter = int.from_bytes(nonce[4:6], "little")
        stream = bytearray()
        for k in range((usable + 16) // 16):
            c = bytearray(nonce)
            v = (counter + k) & 0xFFFF
            c[4:6] = v.to_bytes(2, "little")
            stream += e(bytes(c))
        header = bytes(page[16:24])
        for i in range(usable + 16):
            page[i] ^= stream[i]
        if index == 0:
            page[16:24] = header
        x = e(nonce)
        for b in range(0, usable, 16):
            x = e(bytes(a ^ c for a, c in zip(x, page[b:b + 16])))
        if x != bytes(page[usable:usable + 16]):
            print(f"page {index + 1}: MAC does not match")
            return 1
        out += page
    open(sys.argv[3], "wb").write(out)
    print(f"{len(data) // size} pages")
    return 0


if __name__ == "__main__":
    sys.exit(main())
