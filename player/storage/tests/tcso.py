#!/usr/bin/env python3
"""An independent writer of shared-object files, for checking the player's
bytes against it.

  tcso.py SPEC OUT   writes the file SPEC (JSON) describes into OUT

SPEC: {"name": text, "reserved": n, "formatWord": n, "longPath": text or
null, "props": [[name, value, state], ...]}. A value is a JSON number,
string, boolean or null, {"undefined": true}, or {"object": [[name,
value], ...]}; each goes in the legacy object encoding.
"""
import json
import struct
import sys


def utf8(text):
    data = text.encode('utf-8')
    return struct.pack('>H', len(data)) + data


def value(v):
    if isinstance(v, bool):
        return b'\x01' + (b'\x01' if v else b'\x00')
    if isinstance(v, (int, float)):
        return b'\x00' + struct.pack('>d', float(v))
    if isinstance(v, str):
        data = v.encode('utf-8')
        if len(data) > 0xFFFF:
            return b'\x0c' + struct.pack('>I', len(data)) + data
        return b'\x02' + utf8(v)
    if v is None:
        return b'\x05'
    if 'undefined' in v:
        return b'\x06'
    out = b'\x03'
    for name, item in v['object']:
        out += utf8(name) + value(item)
    return out + b'\x00\x00\x09'


def tag(code, body):
    return struct.pack('>HI', (code << 6) | 0x3F, len(body)) + body


def main():
    spec = json.load(open(sys.argv[1]))
    body = b'TCSO' + struct.pack('>HI', 4, spec.get('reserved', 0)) + utf8(spec['name'])
    body += struct.pack('>I', spec.get('formatWord', 0))
    for name, item, state in spec['props']:
        body += utf8(name) + value(item) + bytes([state])
    out = tag(2, body)
    if spec.get('longPath'):
        out += tag(3, utf8(spec['longPath']))
    open(sys.argv[2], 'wb').write(out)


if __name__ == '__main__':
    main()
