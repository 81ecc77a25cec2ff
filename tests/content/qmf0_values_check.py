"""Decodes the older object encoding that content writes, with a decoder of its own.

qmf0_values_check.py QLPLAY CASES WORK plays qmf0_values.ql and decodes every
traced value's bytes here (objects as dicts, references as the same Python
object, strict arrays as lists), against the values the case wrote. Then it
plays a case of dates it writes into WORK under two fixed time zones and
checks each date's time and zone words against Python's own local time.
"""
import math
import os
import struct
import subprocess
import sys
import time

UNDEFINED = "<undefined>"


class Decoder:
    def __init__(self, data):
        self.data = data
        self.pos = 0
        self.refs = []

    def take(self, n):
        if self.pos + n > len(self.data):
            raise EOFError
        out = self.data[self.pos:self.pos + n]
        self.pos += n
        return out

    def u8(self):
        return self.take(1)[0]

    def u16(self):
        return struct.unpack(">H", self.take(2))[0]

    def u32(self):
        return struct.unpack(">I", self.take(4))[0]

    def text(self, n):
        return self.take(n).decode("utf-8")

    def members(self, target):
        while True:
            name = self.text(self.u16())
            marker = self.u8()
            if marker == 9:
                return target
            target[name] = self.value(marker)

    def value(self, marker=None):
        if marker is None:
            marker = self.u8()
        if marker == 0:
            return struct.unpack(">d", self.take(8))[0]
        if marker == 1:
            return self.u8() != 0
        if marker == 2:
            return self.text(self.u16())
        if marker == 12:
            return self.text(self.u32())
        if marker == 5:
            return None
        if marker == 6:
            return UNDEFINED
        if marker == 7:
            return self.refs[self.u16()]
        if marker == 3:
            obj = {}
            self.refs.append(obj)
            return self.members(obj)
        if marker == 16:
            alias = self.text(self.u16())
            obj = {"__alias": alias}
            self.refs.append(obj)
            return self.members(obj)
        if marker == 8:
            obj = {"__length": self.u32()}
            self.refs.append(obj)
            return self.members(obj)
        if marker == 10:
            items = []
            self.refs.append(items)
            for _ in range(self.u32()):
                items.append(self.value())
            return items
        if marker == 11:
            t = struct.unpack(">d", self.take(8))[0]
            zone = struct.unpack(">h", self.take(2))[0]
            obj = ("date", t, zone)
            self.refs.append(obj)
            return obj
        if marker == 15:
            obj = ("xml", self.text(self.u32()))
            self.refs.append(obj)
            return obj
        raise ValueError("marker %d" % marker)


def decode(hex_text):
    d = Decoder(bytes.fromhex(hex_text))
    value = d.value()
    if d.pos != len(d.data):
        raise ValueError("%d bytes left" % (len(d.data) - d.pos))
    return value


def shared_twice(v):
    return isinstance(v, list) and len(v) == 2 and v[0] is v[1] and v[0] == {"k": 1.0}


def cycle(v):
    return list(v) == ["self"] and v["self"] is v


EXPECTED = {
    "number": 1.5,
    "int": -3.0,
    "boolean": False,
    "null": None,
    "undefined": UNDEFINED,
    "string": "h\u00e9",
    "empty string": "",
    "object": {"k": "v"},
    "strict array": [1.0, "a", None],
    "array with a letter key": {"__length": 2, "0": True, "1": 2.0, "label": "x"},
    "array with a hole": [UNDEFINED, UNDEFINED, "c"],
    "one object twice": shared_twice,
    "a cycle": cycle,
    "aliased class": {"__alias": "case.Point", "x": 1.0, "y": 2.0, "z": "dyn"},
    "sealed class without alias": {"s": "sealed"},
    "movie clip": UNDEFINED,
    "function": UNDEFINED,
    "object with a function": {"n": 1.0},
    "xml document": ("xml", '<a b="1">t</a>'),
    "dictionary": {},
    "through a dynamic-property writer": {"k": 1.0},
}

DATES_CASE = """package {
    import vantel.display.Sprite;
    import vantel.utils.ByteArray;
    public class Main extends Sprite {
        public function Main() {
            for each (var t: Number in [0, 1719835200000, 1700000000000, -1000000000000, 1234567890123, NaN]) {
                var bytes: ByteArray = new ByteArray();
                bytes.objectEncoding = 0;
                bytes.writeObject(new Date(t));
                var hex: Array = [];
                for (var i: uint = 0; i < bytes.length; i++)
                    hex.push((bytes[i] < 16 ? "0" : "") + bytes[i].toString(16));
                trace("date " + t + ": " + hex.join(""));
            }
        }
    }
}
"""


def play(qlplay, work, source, zone):
    env = dict(os.environ, TZ=zone)
    done = subprocess.run([qlplay, "--cache", os.path.join(work, "cache"), "--unoptimized", "--frames", "1", source],
                          capture_output=True, text=True, env=env, cwd=os.path.dirname(source))
    return done


def zone_minutes(ms, zone):
    """UTC minus local time at ms, in minutes, as Python's local time has it."""
    os.environ["TZ"] = zone
    time.tzset()
    return -time.localtime(ms / 1000.0).tm_gmtoff // 60


def legacy_file(qlplay, cases, work):
    """The older shared-object file of shared_object_legacy_values.ql: its
    document as the legacy printer writes it (attributes in reverse order,
    where the current printer keeps them in order) and its date's time."""
    sandbox = os.path.join(work, "sandbox")
    env = dict(os.environ, TZ="UTC", NIMBRA_USER_ROOT=sandbox)
    subprocess.run([qlplay, "--cache", os.path.join(work, "cache"), "--unoptimized", "--frames", "1", "--api-level",
                    "29",
                    os.path.join(cases, "shared_object_legacy_values.ql")],
                   capture_output=True, text=True, env=env, cwd=cases)
    data = None
    for root, _, files in os.walk(sandbox):
        for name in files:
            if name == "legacyvalues.sol":
                with open(os.path.join(root, name), "rb") as f:
                    data = f.read()
    if data is None:
        return ["legacyvalues.sol: not written"]
    text = '<r y="2" x="1"><t>a &amp; b</t><e /></r>'.encode()
    doc = b"\x00\x03doc\x0f" + struct.pack(">I", len(text)) + text
    when = b"\x00\x04when\x0b" + struct.pack(">d", 1719837015250.0) + b"\x00\x00"
    failures = []
    if doc not in data:
        failures.append("legacyvalues.sol: no legacy-printed document in %r" % data)
    if when not in data:
        failures.append("legacyvalues.sol: no date of 1719837015250 in %r" % data)
    return failures


def main():
    qlplay, cases, work = sys.argv[1:4]
    os.makedirs(work, exist_ok=True)
    failures = []
    done = play(qlplay, work, os.path.join(cases, "qmf0_values.ql"), "UTC")
    if done.returncode != 0:
        failures.append("qmf0_values: status %d\n%s" % (done.returncode, done.stderr))
    seen = set()
    for line in done.stdout.splitlines():
        label, _, rest = line.partition(": ")
        if label not in EXPECTED:
            continue
        seen.add(label)
        try:
            value = decode(rest.replace(" ", ""))
        except Exception as e:  # a decoding failure is a wrong encoding
            failures.append("%s: %s does not decode: %r" % (label, rest, e))
            continue
        want = EXPECTED[label]
        ok = want(value) if callable(want) else value == want
        if not ok:
            failures.append("%s: decoded %r, expected %r" % (label, value, want))
    for label in sorted(set(EXPECTED) - seen):
        failures.append("%s: not traced" % label)

    source = os.path.join(work, "qmf0_dates.ql")
    with open(source, "w") as f:
        f.write(DATES_CASE)
    for zone in ("Europe/Berlin", "America/New_York"):
        done = play(qlplay, work, source, zone)
        lines = [line for line in done.stdout.splitlines() if line.startswith("date ")]
        if done.returncode != 0 or len(lines) != 6:
            failures.append("dates in %s: status %d\n%s%s" % (zone, done.returncode, done.stdout, done.stderr))
            continue
        for line in lines:
            label, _, hex_text = line.partition(": ")
            kind, t, zone_word = decode(hex_text)
            wanted = float(label.split(" ", 1)[1])
            if math.isnan(wanted):
                good = math.isnan(t) and zone_word == 0
                expected_zone = 0
            else:
                expected_zone = zone_minutes(wanted, zone)
                good = t == wanted and zone_word == expected_zone
            if kind != "date" or not good:
                failures.append("%s in %s: time %r zone %d, expected zone %d" %
                                (label, zone, t, zone_word, expected_zone))
    failures += legacy_file(qlplay, cases, work)
    for failure in failures:
        print("FAILED: " + failure)
    print("%d passed, %d failed" % (len(EXPECTED) + 12 + 2 - len(failures), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
