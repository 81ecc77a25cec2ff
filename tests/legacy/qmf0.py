#!/usr/bin/env python3
"""An independent codec of the legacy object encoding, for checking the
player's writer and reader against it.

  qmf0.py gen SEED COUNT DIR   random value graphs: DIR/case_N.bin (the
                               encoding) and DIR/case_N.txt (its description),
                               and a data body with its flags in DIR/body.bin
                               and DIR/body.txt
  qmf0.py describe FILE...     one description line per file of one value
  qmf0.py body FILE            the description of a data body (format word,
                               entries and their flag bytes)
  qmf0.py events FILE          the description of a run of change events

A description names every object and array by the order in which it is
first met (which is its place in the reference table), so shared children
and cycles show as @N; dates and XML documents take no place.
"""
import json
import math
import random
import struct
import sys


class Obj:
    def __init__(self, kind, count=0):
        self.kind = kind      # 'o' object, 'a' associative array, 'l' strict array
        self.count = count    # associative arrays: the length
        self.items = []       # (name, value) for 'o' and 'a'; values for 'l'


class Date:
    def __init__(self, ms):
        self.ms = ms


class Xml:
    def __init__(self, text):
        self.text = text


UNDEFINED = object()


def num(v):
    if math.isnan(v):
        return 'nan'
    return '%.17g' % v


def describe(value):
    ids = {}
    out = []

    def walk(v):
        if v is None:
            out.append('null')
        elif v is UNDEFINED:
            out.append('undef')
        elif isinstance(v, bool):
            out.append('t' if v else 'f')
        elif isinstance(v, float):
            out.append('n:' + num(v))
        elif isinstance(v, str):
            out.append('s:' + json.dumps(v))
        elif isinstance(v, Date):
            out.append('d:' + num(v.ms))
        elif isinstance(v, Xml):
            out.append('x:' + json.dumps(v.text))
        elif isinstance(v, Obj):
            if id(v) in ids:
                out.append('@%d' % ids[id(v)])
                return
            ids[id(v)] = len(ids)
            n = ids[id(v)]
            if v.kind == 'l':
                out.append('l#%d[' % n)
                for e in v.items:
                    walk(e)
                    out.append(',')
                out.append(']')
            else:
                out.append(('o#%d{' % n) if v.kind == 'o' else ('a#%d(%d){' % (n, v.count)))
                for name, e in v.items:
                    out.append(json.dumps(name) + ':')
                    walk(e)
                    out.append(',')
                out.append('}')
        else:
            raise TypeError(v)

    walk(value)
    return ''.join(out)


# ---- Writing

class Writer:
    def __init__(self):
        self.out = bytearray()
        self.table = {}

    def name(self, text):
        b = text.encode('utf-8')
        self.out += struct.pack('>H', len(b)) + b

    def value(self, v):
        o = self.out
        if v is None:
            o.append(5)
        elif v is UNDEFINED:
            o.append(6)
        elif isinstance(v, bool):
            o += bytes([1, 1 if v else 0])
        elif isinstance(v, float):
            o.append(0)
            o += struct.pack('>d', v)
        elif isinstance(v, str):
            b = v.encode('utf-8')
            if len(b) < 65536:
                o.append(2)
                o += struct.pack('>H', len(b))
            else:
                o.append(12)
                o += struct.pack('>I', len(b))
            o += b
        elif isinstance(v, Date):
            o.append(11)
            o += struct.pack('>dh', v.ms, 0)
        elif isinstance(v, Xml):
            b = v.text.encode('utf-8')
            o.append(15)
            o += struct.pack('>I', len(b)) + b
        elif isinstance(v, Obj):
            if id(v) in self.table:
                o.append(7)
                o += struct.pack('>H', self.table[id(v)])
                return
            self.table[id(v)] = len(self.table)
            if v.kind == 'l':
                o.append(10)
                o += struct.pack('>I', len(v.items))
                for e in v.items:
                    self.value(e)
                return
            if v.kind == 'a':
                o.append(8)
                o += struct.pack('>I', v.count)
            else:
                o.append(3)
            for name, e in v.items:
                self.name(name)
                self.value(e)
            o += b'\x00\x00\x09'


# ---- Reading

class Reader:
    def __init__(self, data):
        self.data = data
        self.pos = 0
        self.table = []
        self.overflow = False

    def take(self, n):
        if self.pos + n > len(self.data):
            self.overflow = True
            self.pos += n
            return None
        b = self.data[self.pos:self.pos + n]
        self.pos += n
        return b

    def u8(self):
        b = self.take(1)
        return 0 if b is None else b[0]

    def u16(self):
        b = self.take(2)
        return 0 if b is None else struct.unpack('>H', b)[0]

    def u32(self):
        b = self.take(4)
        return 0 if b is None else struct.unpack('>I', b)[0]

    def double(self):
        b = self.take(8)
        return 0.0 if b is None else struct.unpack('>d', b)[0]

    def text(self, n):
        b = self.take(n)
        if b is None:
            return ''
        return b.split(b'\x00', 1)[0].decode('utf-8')

    def name(self):
        return self.text(self.u16())

    # Answers (marker, value); UNDEFINED for markers that leave the slot.
    def value(self):
        m = self.u8()
        if self.overflow:
            return m, UNDEFINED
        if m == 0:
            return m, self.double()
        if m == 1:
            return m, self.u8() != 0
        if m in (2, 4):
            return m, self.text(self.u16())
        if m == 12:
            return m, self.text(self.u32())
        if m == 5:
            return m, None
        if m == 7:
            i = self.u16()
            return m, self.table[i] if i < len(self.table) else UNDEFINED
        if m == 11:
            ms = self.double()
            self.u16()
            return m, Date(ms)
        if m == 15:
            return m, Xml(self.text(self.u32()))
        if m in (3, 8, 10, 16):
            if m == 16:
                self.name()
            obj = Obj({3: 'o', 16: 'o', 8: 'a', 10: 'l'}[m])
            if m in (8, 10):
                obj.count = self.u32()
            self.table.append(obj)
            if m == 10:
                for _ in range(obj.count):
                    if self.overflow:
                        break
                    _, e = self.value()
                    obj.items.append(e)
                return m, obj
            while not self.overflow:
                name = self.name()
                mm, e = self.value()
                if mm == 9 or self.overflow:
                    break
                obj.items.append((name, e))
            return m, obj
        return m, UNDEFINED


# ---- Random graphs

WORDS = ['a', 'b', 'name', 'x_y', 'Größe', '数', 'k9', 'emoji😀', 'long']


def rand_string(r):
    roll = r.random()
    if roll < 0.05:
        return 'L' * r.choice([65535, 65536, 70001])
    if roll < 0.15:
        return ''
    alphabet = 'abcXYZ019 ,;<&>"\'\t\n' + 'éüß€中文😀'
    return ''.join(r.choice(alphabet) for _ in range(r.randint(1, 12)))


def rand_number(r):
    roll = r.random()
    if roll < 0.3:
        return float(r.randint(-300, 300))
    if roll < 0.4:
        return float(r.choice([2 ** 28 - 1, -2 ** 28, 2 ** 28, 2 ** 40, -2 ** 53]))
    if roll < 0.45:
        return r.choice([math.inf, -math.inf, math.nan])
    return r.uniform(-1e6, 1e6)


XMLS = ['<a />', '<r k="v">text</r>', '<list><i n="1" /><i n="2">two</i></list>']


def rand_graph(r):
    pool = []

    def gen(depth):
        roll = r.random()
        if pool and roll < 0.12:
            return r.choice(pool)
        if depth < 6 and roll < 0.45:
            kind = r.choice('ooal')
            obj = Obj(kind)
            pool.append(obj)
            n = r.randint(0, 5)
            if kind == 'l':
                obj.items = [gen(depth + 1) for _ in range(n)]
            elif kind == 'a':
                obj.count = n
                names = [str(i) for i in range(n)] + ['k%d' % i for i in range(r.randint(1, 2))]
                obj.items = [(nm, gen(depth + 1)) for nm in names]
            else:
                names = r.sample(WORDS, r.randint(0, 5))
                obj.items = [(nm, gen(depth + 1)) for nm in names]
            return obj
        roll = r.random()
        if roll < 0.25:
            return rand_number(r)
        if roll < 0.5:
            return rand_string(r)
        if roll < 0.6:
            return r.random() < 0.5
        if roll < 0.65:
            return None
        if roll < 0.7:
            return UNDEFINED
        if roll < 0.8:
            return Date(float(r.randint(-10 ** 12, 10 ** 13)))
        if roll < 0.85:
            return Xml(r.choice(XMLS))
        return rand_number(r)

    root = Obj('o')
    pool.append(root)
    root.items = [(nm, gen(1)) for nm in r.sample(WORDS, r.randint(1, 6))]
    return root


def body_description(data):
    rd = Reader(data)
    fmt = rd.u32()
    rd.table.append(Obj('o'))
    parts = ['format=%d' % fmt]
    while rd.pos < len(data) and not rd.overflow:
        name = rd.name()
        m, v = rd.value()
        if m == 9 or rd.overflow:
            break
        flags = rd.u8()
        parts.append('%s=%s/%d' % (json.dumps(name), describe(v), flags))
    return ' '.join(parts)


def events_description(data):
    rd = Reader(data)
    parts = []
    while rd.pos < len(data) and not rd.overflow:
        kind = rd.u8()
        length = rd.u32()
        start = rd.pos
        name = rd.name()
        if kind == 3:
            _, v = rd.value()
            parts.append('set %s=%s' % (json.dumps(name), describe(v)))
        else:
            parts.append('delete %s' % json.dumps(name))
        if rd.pos - start != length:
            parts.append('BADLENGTH')
        rd.table = []
    return ' '.join(parts)


def main():
    mode = sys.argv[1]
    if mode == 'gen':
        r = random.Random(int(sys.argv[2]))
        count = int(sys.argv[3])
        folder = sys.argv[4]
        for i in range(count):
            g = rand_graph(r)
            w = Writer()
            w.value(g)
            with open('%s/case_%d.bin' % (folder, i), 'wb') as f:
                f.write(w.out)
            with open('%s/case_%d.txt' % (folder, i), 'w') as f:
                f.write(describe(g) + '\n')
        # A data body: the format word, entries with their flag bytes.
        w = Writer()
        w.out += struct.pack('>I', 3)
        w.table[id(w)] = 0
        entries = [('score', 12.5, 1), ('gone', UNDEFINED, 2), ('kept', 'text', 0),
                   ('child', Obj('o'), 3)]
        for name, v, flags in entries:
            w.name(name)
            w.value(v)
            w.out.append(flags)
        with open('%s/body.bin' % folder, 'wb') as f:
            f.write(w.out)
        with open('%s/body.txt' % folder, 'w') as f:
            f.write(body_description(bytes(w.out)) + '\n')
    elif mode == 'describe':
        for path in sys.argv[2:]:
            with open(path, 'rb') as f:
                rd = Reader(f.read())
            _, v = rd.value()
            print(describe(v) + (' OVERFLOW' if rd.overflow else ''))
    elif mode == 'body':
        with open(sys.argv[2], 'rb') as f:
            print(body_description(f.read()))
    elif mode == 'events':
        with open(sys.argv[2], 'rb') as f:
            print(events_description(f.read()))
    else:
        sys.exit('unknown mode ' + mode)


if __name__ == '__main__':
    main()
