#!/usr/bin/env python3
"""An independent reader and request writer for the telemetry stream.

decode FILE   prints every top-level value of a player's stream, one a line
request ORDER prints, in hex, two requests with their members in ORDER
              ("method,params,id" or any other order of the three names)
"""
import struct
import sys


class Decoder:
    def __init__(self, data):
        self.data = data
        self.pos = 0
        self.strings = []
        self.traits = []
        self.objects = []

    def byte(self):
        b = self.data[self.pos]
        self.pos += 1
        return b

    def u29(self):
        value = 0
        for i in range(4):
            b = self.byte()
            if i == 3:
                return (value << 8) | b
            value = (value << 7) | (b & 0x7F)
            if not b & 0x80:
                return value
        return value

    def raw(self, n):
        out = self.data[self.pos:self.pos + n]
        if len(out) != n:
            raise ValueError("truncated")
        self.pos += n
        return out

    def string(self):
        h = self.u29()
        if not h & 1:
            return self.strings[h >> 1]
        text = self.raw(h >> 1).decode("utf-8")
        if text:
            self.strings.append(text)
        return text

    def reference_or(self, make):
        h = self.u29()
        if not h & 1:
            return self.objects[h >> 1]
        return make(h >> 1)

    def value(self):
        m = self.byte()
        if m == 0:
            return "undefined"
        if m == 1:
            return None
        if m in (2, 3):
            return m == 3
        if m == 4:
            v = self.u29()
            return v - (1 << 29) if v & (1 << 28) else v
        if m == 5:
            return struct.unpack(">d", self.raw(8))[0]
        if m == 6:
            return self.string()
        if m in (7, 11):
            return self.reference_or(lambda n: self.keep(("xml", self.raw(n).decode())))
        if m == 8:
            return self.reference_or(lambda _: self.keep(("date", struct.unpack(">d", self.raw(8))[0])))
        if m == 9:
            return self.reference_or(self.array)
        if m == 10:
            return self.object()
        if m == 12:
            return self.reference_or(lambda n: self.keep(("bytes", self.raw(n).hex())))
        if m in (13, 14, 15):
            def vector(n):
                self.byte()
                size, code = {13: (4, ">i"), 14: (4, ">I"), 15: (8, ">d")}[m]
                return self.keep(("vector", [struct.unpack(code, self.raw(size))[0] for _ in range(n)]))
            return self.reference_or(vector)
        if m == 16:
            def objects(n):
                self.byte()
                out = self.keep(("vector", self.string(), []))
                out[2].extend(self.value() for _ in range(n))
                return out
            return self.reference_or(objects)
        if m == 17:
            def dictionary(n):
                self.byte()
                out = self.keep({})
                for _ in range(n):
                    key = self.value()
                    out[repr(key)] = self.value()
                return out
            return self.reference_or(dictionary)
        raise ValueError("marker %d" % m)

    def keep(self, value):
        self.objects.append(value)
        return value

    def array(self, dense):
        out = self.keep({"dense": [], "members": {}})
        while True:
            name = self.string()
            if not name:
                break
            out["members"][name] = self.value()
        out["dense"].extend(self.value() for _ in range(dense))
        return out

    def object(self):
        h = self.u29()
        if not h & 1:
            return self.objects[h >> 1]
        if h & 3 == 1:
            name, members, dynamic = self.traits[h >> 2]
        else:
            dynamic = bool(h & 8)
            name = self.string()
            members = [self.string() for _ in range(h >> 4)]
            self.traits.append((name, members, dynamic))
        out = self.keep({"class": name})
        for member in members:
            out[member] = self.value()
        while dynamic:
            member = self.string()
            if not member:
                break
            out[member] = self.value()
        return out

    def top_level(self):
        value = self.value()
        self.objects = []
        return value


def show(value):
    if isinstance(value, dict) and "class" in value:
        return value["class"] + "{" + ",".join("%s=%s" % (k, show(v)) for k, v in value.items() if k != "class") + "}"
    if isinstance(value, dict) and "dense" in value:
        return "[" + ",".join(show(v) for v in value["dense"]) + "]"
    if isinstance(value, tuple):
        return value[0] + ":" + ",".join(show(v) for v in value[1:])
    if isinstance(value, list):
        return "(" + ",".join(show(v) for v in value) + ")"
    if isinstance(value, float):
        return repr(value)
    if value is None:
        return "null"
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, str):
        return '"' + value + '"'
    return str(value)


class Encoder:
    def __init__(self):
        self.out = bytearray()
        self.strings = {}
        self.traits = {}

    def u29(self, v):
        if v < 0x80:
            self.out.append(v)
        elif v < 0x4000:
            self.out += bytes([(v >> 7) | 0x80, v & 0x7F])
        elif v < 0x200000:
            self.out += bytes([(v >> 14) | 0x80, ((v >> 7) & 0x7F) | 0x80, v & 0x7F])
        else:
            self.out += bytes([(v >> 22) | 0x80, ((v >> 15) & 0x7F) | 0x80, ((v >> 8) & 0x7F) | 0x80, v & 0xFF])

    def string(self, text):
        if not text:
            self.out.append(1)
        elif text in self.strings:
            self.u29(self.strings[text] << 1)
        else:
            data = text.encode()
            self.u29(len(data) << 1 | 1)
            self.out += data
            self.strings[text] = len(self.strings)

    def value(self, v):
        if v is None:
            self.out.append(1)
        elif isinstance(v, bool):
            self.out.append(3 if v else 2)
        elif isinstance(v, int):
            self.out.append(4)
            self.u29(v & 0x1FFFFFFF)
        elif isinstance(v, str):
            self.out.append(6)
            self.string(v)
        elif isinstance(v, list):
            self.out.append(9)
            self.u29(len(v) << 1 | 1)
            self.out.append(1)
            for item in v:
                self.value(item)

    def request(self, order, members):
        self.out.append(10)
        key = tuple(order)
        if key in self.traits:
            self.u29(self.traits[key] << 2 | 1)
        else:
            self.traits[key] = len(self.traits)
            self.u29(3 | len(order) << 4)
            self.string(".request")
            for name in order:
                self.string(name)
        for name in order:
            self.value(members.get(name))


def main():
    if sys.argv[1] == "decode":
        decoder = Decoder(open(sys.argv[2], "rb").read())
        while decoder.pos < len(decoder.data):
            print(show(decoder.top_level()))
    elif sys.argv[1] == "request":
        order = sys.argv[2].split(",")
        encoder = Encoder()
        encoder.value("ignored")
        encoder.request(order, {"method": ".bufferLength.get", "params": [], "id": 11})
        encoder.request(order, {"method": ".metric.disable", "params": [".rend"], "id": None})
        print(encoder.out.hex())


if __name__ == "__main__":
    main()
