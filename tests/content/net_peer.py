"""Loopback peers of the NetConnection cases. Started with the servers to
run, in order: "nginx" (nginx with Debian's RTMP module, application
"app"), "capture" (no server: a capture of lo on the port of the server
before it, which the scripted server's "captured" ends and answers by
calling "heard" with the clients' commands as tshark's RTMP dissector reads
them, then the publishes nginx told a loopback recorder of through its
notify callbacks), "scripted" (an RTMP server of our own that answers with canned
messages what real servers do not send) and "gateway" (the remoting
gateway of the connection tests). Prints the ports, one per server, on its
first line; serves until its standard input closes or it is told to stop.

The scripted server completes the handshake, then answers commands by
name: connect with "_result" (objectEncoding 3 whatever was asked when the
application is "badencoding", else the client's; capabilities 31, or 95,
seeking inside the client's buffer, for the application "seekable", whose
streams are then told recorded), "echo" with "_result"
and its first argument, "fail" with "_error", "twice" with two "_result"s
for one id, "ask" by calling the client's "fromServer" ("hello", id 7) and,
once answered, its "heard" with what came back, "callMe" by calling the
client's method named by its first argument with the numbers 0 to its
second argument less one ("callMeAsking" the same with id 7, its "_error"
answer's description going to "heard"), "newer" with a "_result" of an object in the
newer encoding after its switch marker, "last" by calling "heard"
with the previous command as text (message type, name, id and arguments),
"lastHex" the same with the bytes of the previous command's arguments (or of
the data message, shared-object send or changed value that came after it)
in hex, "changeNames" the same with the names of the shared-object
changes the client asked for in the session, in order, "bye" by
closing, and "closeYourself" by calling the client's "Close". Streams:
"createStream" answers stream id 1; a "play" on it begins the stream,
answers "NetStream.Play.Start" and sends 1.6 s of audio (16 messages
100 ms apart: MP3 frames, or for the name "pcm" 22.05 kHz 8-bit mono PCM
of a 441 Hz square wave ("pcm-granted": the same after a "|RtmpSampleAccess"
that lets script read its audio); for "many" after two commands "onMany" of 61
and 62 numbers and two data messages "onMany" of 63 and 64; for "tags"
the tags of the file NIMBRA_PEER_TAGS names, each at its time), then ends
the stream. In the application "relay" streams go between clients as
through a live server: a "publish" is answered "NetStream.Publish.Start",
a "play" stream begin and "NetStream.Play.Start" (nothing else), and the
data messages a publisher sends reach every client playing its name, as
type 18 messages on stream 1. Shared objects (messages
19 and 16) keep their slots per name for the session: a use is answered
by use success and the slots held; a change by success, except that
"contested" is answered by the server's own value "theirs"; a removal by
success; a client's send is kept for "history". A change of "poke" also sends the calls "fromServer" ("hello",
2), "flush", "invoke" (2) and "setProperty" ("x", "bad"); of "payload" a
change of "copy" to the same bytes; of "status" a status event; of
"wipe" a clear; of "drop" the removal of "color"."""  
import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "player", "net", "rtmp", "tests"))

RTMP_MODULE = "/usr/lib/nginx/modules/ngx_rtmp_module.so"


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


# ---- The legacy encoding

class Undefined:
    def __repr__(self):
        return "undefined"


UNDEFINED = Undefined()


class Raw(bytes):
    """Bytes sent as they are, in place of a value."""


def enc(value):
    if isinstance(value, Raw):
        return bytes(value)
    if value is None:
        return b"\x05"
    if value is UNDEFINED:
        return b"\x06"
    if isinstance(value, bool):
        return b"\x01" + (b"\x01" if value else b"\x00")
    if isinstance(value, (int, float)):
        return b"\x00" + struct.pack(">d", float(value))
    if isinstance(value, str):
        data = value.encode("utf-8")
        return b"\x02" + struct.pack(">H", len(data)) + data
    if isinstance(value, dict):
        out = b"\x03"
        for key, v in value.items():
            k = key.encode("utf-8")
            out += struct.pack(">H", len(k)) + k + enc(v)
        return out + b"\x00\x00\x09"
    raise TypeError(value)


def utf(text):
    data = text.encode("utf-8")
    return struct.pack(">H", len(data)) + data


def u29(data, at):
    value = 0
    for i in range(4):
        b = data[at]
        at += 1
        if i == 3:
            return (value << 8) | b, at
        value = (value << 7) | (b & 0x7F)
        if not b & 0x80:
            return value, at
    return value, at


class Newer:
    """The newer encoding after a switch marker: the kinds a client sends
    (scalars, strings, byte arrays, dense arrays and objects, typed ones
    as a dict whose "@alias" is the class name)."""

    def __init__(self):
        self.strings = []
        self.objects = []
        self.traits = []

    def string(self, data, at):
        ref, at = u29(data, at)
        if not ref & 1:
            return self.strings[ref >> 1], at
        text = data[at:at + (ref >> 1)].decode("utf-8")
        if text:
            self.strings.append(text)
        return text, at + (ref >> 1)

    def value(self, data, at):
        marker = data[at]
        at += 1
        if marker in (0, 1):
            return (UNDEFINED if marker == 0 else None), at
        if marker in (2, 3):
            return marker == 3, at
        if marker == 4:
            v, at = u29(data, at)
            return (v - (1 << 29) if v & (1 << 28) else v), at
        if marker == 5:
            return struct.unpack_from(">d", data, at)[0], at + 8
        if marker == 6:
            return self.string(data, at)
        if marker in (9, 10):
            ref, at = u29(data, at)
            if not ref & 1:
                return self.objects[ref >> 1], at
            if marker == 9:
                items = []
                self.objects.append(items)
                while True:
                    key, at = self.string(data, at)
                    if key == "":
                        break
                    _, at = self.value(data, at)
                for _ in range(ref >> 1):
                    v, at = self.value(data, at)
                    items.append(v)
                return items, at
            # Traits inline (class name, sealed names) or by reference;
            # externalizable classes are not read.
            if ref & 3 == 1:
                alias, names, dynamic = self.traits[ref >> 2]
            else:
                if ref & 4:
                    raise ValueError("externalizable traits")
                alias, at = self.string(data, at)
                names = []
                for _ in range(ref >> 4):
                    name, at = self.string(data, at)
                    names.append(name)
                dynamic = bool(ref & 8)
                self.traits.append((alias, names, dynamic))
            obj = {"@alias": alias} if alias else {}
            self.objects.append(obj)
            for name in names:
                obj[name], at = self.value(data, at)
            while dynamic:
                key, at = self.string(data, at)
                if key == "":
                    break
                obj[key], at = self.value(data, at)
            return obj, at
        if marker == 12:
            ref, at = u29(data, at)
            if not ref & 1:
                return self.objects[ref >> 1], at
            value = bytes(data[at:at + (ref >> 1)])
            self.objects.append(value)
            return value, at + (ref >> 1)
        raise ValueError("newer marker %d" % marker)


def dec(data, at, table=None):
    """One value of the legacy encoding; table is the message's object
    table (marker 7 refers to its places), a typed object (16) a dict whose
    "@alias" is the class name."""
    if table is None:
        table = []
    marker = data[at]
    at += 1
    if marker == 17:
        return Newer().value(data, at)
    if marker == 7:
        (index,) = struct.unpack_from(">H", data, at)
        return table[index], at + 2
    if marker == 0:
        return struct.unpack_from(">d", data, at)[0], at + 8
    if marker == 1:
        return data[at] != 0, at + 1
    if marker == 2:
        (n,) = struct.unpack_from(">H", data, at)
        return data[at + 2:at + 2 + n].decode("utf-8"), at + 2 + n
    if marker in (3, 8, 16):
        obj = {}
        if marker == 8:
            at += 4
        if marker == 16:
            (n,) = struct.unpack_from(">H", data, at)
            obj["@alias"] = data[at + 2:at + 2 + n].decode("utf-8")
            at += 2 + n
        table.append(obj)
        while True:
            (n,) = struct.unpack_from(">H", data, at)
            key = data[at + 2:at + 2 + n].decode("utf-8")
            at += 2 + n
            if n == 0 and data[at] == 9:
                return obj, at + 1
            obj[key], at = dec(data, at, table)
    if marker == 5:
        return None, at
    if marker == 6:
        return UNDEFINED, at
    if marker == 10:
        (n,) = struct.unpack_from(">I", data, at)
        at += 4
        items = []
        table.append(items)
        for _ in range(n):
            v, at = dec(data, at, table)
            items.append(v)
        return items, at
    raise ValueError("marker %d" % marker)


def decode_all(data, starts=None):
    """The values of a message, one object table for all of them; starts,
    when given, gets the offset of each value."""
    values, at, table = [], 0, []
    while at < len(data):
        if starts is not None:
            starts.append(at)
        v, at = dec(data, at, table)
        values.append(v)
    return values


# ---- The scripted server

# The relay application's players by stream name, under RELAY_LOCK.
RELAY_PLAYERS = {}
RELAY_LOCK = threading.Lock()


class Session(threading.Thread):
    def __init__(self, conn):
        super().__init__(daemon=True)
        self.conn = conn
        # Another session's relay writes here too.
        self.send_lock = threading.Lock()
        self.relay = False
        self.published = None
        self.chunk_size = 128
        self.states = {}
        self.encoding = 0
        self.last = ""
        self.last_hex = ""
        self.history = []
        self.refuse_streams = False
        self.seekable = False
        self.slots = {}
        self.change_names = []

    def read(self, n):
        data = b""
        while len(data) < n:
            got = self.conn.recv(n - len(data))
            if not got:
                raise EOFError()
            data += got
        return data

    def send(self, values, type_id=20, stream=0):
        payload = b"".join(enc(v) for v in values)
        if type_id == 17:
            payload = b"\x00" + payload
        self.send_raw(payload, type_id, stream)

    def send_raw(self, payload, type_id, stream, ts=0, csid=3):
        header = bytes([csid]) + struct.pack(">I", ts)[1:] + struct.pack(">I", len(payload))[1:] + \
            bytes([type_id]) + struct.pack("<I", stream)
        out = header + payload[:128]
        for at in range(128, len(payload), 128):
            out += bytes([0xC0 | csid]) + payload[at:at + 128]
        with self.send_lock:
            self.conn.sendall(out)

    def send_tags(self, path):
        """The audio, video and data tags of a tag-stream file on stream 1,
        each at its time stamp from now (as a live source sends them)."""
        with open(path, "rb") as f:
            data = f.read()
        offset = int.from_bytes(data[5:9], "big") + 4
        start = time.monotonic()
        while offset + 11 <= len(data):
            kind = data[offset]
            length = int.from_bytes(data[offset + 1:offset + 4], "big")
            ts = int.from_bytes(data[offset + 4:offset + 7], "big") | data[offset + 7] << 24
            payload = data[offset + 11:offset + 11 + length]
            offset += 11 + length + 4
            if kind not in (8, 9, 18):
                continue
            wait = start + ts / 1000 - time.monotonic()
            if wait > 0:
                time.sleep(wait)
            self.send_raw(payload, kind, 1, ts=ts, csid={8: 4, 9: 6, 18: 5}[kind])

    def user_control(self, event, stream):
        self.send_raw(struct.pack(">HI", event, stream), 4, 0, csid=2)

    def message(self):
        while True:
            first = self.read(1)[0]
            fmt, csid = first >> 6, first & 0x3F
            if csid == 0:
                csid = 64 + self.read(1)[0]
            elif csid == 1:
                b = self.read(2)
                csid = 64 + b[0] + b[1] * 256
            state = self.states.setdefault(csid, {"length": 0, "type": 0, "stream": 0, "ts": 0, "data": b""})
            if fmt <= 2:
                ts = int.from_bytes(self.read(3), "big")
                if fmt <= 1:
                    state["length"] = int.from_bytes(self.read(3), "big")
                    state["type"] = self.read(1)[0]
                    if fmt == 0:
                        state["stream"] = struct.unpack("<I", self.read(4))[0]
                if ts == 0xFFFFFF:
                    self.read(4)
            elif state.get("extended"):
                self.read(4)
            take = min(self.chunk_size, state["length"] - len(state["data"]))
            state["data"] += self.read(take)
            if len(state["data"]) >= state["length"]:
                data, state["data"] = state["data"], b""
                if state["type"] == 1:
                    self.chunk_size = struct.unpack(">I", data[:4])[0] & 0x7FFFFFFF
                    continue
                return state["type"], data

    def run(self):
        try:
            self.serve()
        except (EOFError, OSError, ValueError, struct.error):
            pass
        finally:
            with RELAY_LOCK:
                for players in RELAY_PLAYERS.values():
                    if self in players:
                        players.remove(self)
            self.conn.close()

    def so_reply(self, type_id, name, version, events):
        head = b"\x00" if type_id == 16 else b""
        key = name.encode("utf-8")
        body = head + struct.pack(">H", len(key)) + key + struct.pack(">III", version, 0, 0)
        for event, data in events:
            body += bytes([event]) + struct.pack(">I", len(data)) + data
        self.send_raw(body, type_id, 0)

    def shared_object(self, type_id, data):
        at = 1 if type_id == 16 else 0
        (n,) = struct.unpack_from(">H", data, at)
        name = data[at + 2:at + 2 + n].decode("utf-8").split("?")[0]
        at += 2 + n + 12
        slots = self.slots.setdefault(name, {})
        events = []
        while at + 5 <= len(data):
            event = data[at]
            (length,) = struct.unpack_from(">I", data, at + 1)
            body = data[at + 5:at + 5 + length]
            at += 5 + length
            if event == 1:
                events.append((11, b""))
                events += [(4, utf(k) + v) for k, v in sorted(slots.items())]
                continue
            if event == 6:
                # The client's send: kept for "history"; "bounce" comes back
                # to the client as the server's send of the same bytes.
                values = decode_all(body)
                if values and values[0] == "bounce":
                    events.append((6, body))
                    continue
                self.history.append("shared object send: " + " ".join(repr(v) for v in values))
                self.last_hex = body.hex(" ")
                continue
            if event not in (3, 10):
                continue
            (n,) = struct.unpack_from(">H", body, 0)
            key = body[2:2 + n].decode("utf-8")
            if event == 10:
                slots.pop(key, None)
                events.append((5, utf(key)))
                continue
            self.change_names.append(key)
            if key == "contested":
                # Another client's value came first: the change is answered
                # by the server's own.
                slots[key] = enc("theirs")
                events.append((4, utf(key) + slots[key]))
                continue
            slots[key] = body[2 + n:]
            self.last_hex = body[2 + n:].hex(" ")
            events.append((5, utf(key)))
            if key == "payload":
                # The value's bytes as they came, marker and all.
                events.append((4, utf("copy") + slots[key]))
            if key == "askTyped":
                # An object of the alias "net.Point" (x 2), in the older
                # encoding whatever the message's type.
                events.append((4, utf("typed") + b"\x10" + utf("net.Point") + utf("x") + b"\x00" +
                               struct.pack(">d", 2) + b"\x00\x00\x09"))
            if key == "poke":
                for call in (["fromServer", "hello", 2], ["flush"], ["invoke", 2], ["setProperty", "x", "bad"]):
                    events.append((6, b"".join(enc(v) for v in call)))
            elif key == "status":
                events.append((7, utf("SharedObject.Scripted.Status") + utf("status")))
            elif key == "wipe":
                slots.clear()
                events.append((8, b""))
            elif key == "drop":
                slots.pop("color", None)
                events.append((9, utf("color")))
        self.version = getattr(self, "version", 0) + 1
        if events:
            self.so_reply(type_id, name, self.version, events)

    def serve(self):
        c0c1 = self.read(1537)
        self.conn.sendall(b"\x03" + bytes(1536) + c0c1[1:])
        self.read(1536)
        while True:
            type_id, data = self.message()
            if type_id in (16, 19):
                self.shared_object(type_id, data)
                continue
            if type_id in (15, 18) and self.relay and self.published:
                with RELAY_LOCK:
                    players = list(RELAY_PLAYERS.get(self.published, []))
                for player in players:
                    try:
                        player.send_raw(data[1:] if type_id == 15 else data, 18, 1, csid=5)
                    except OSError:
                        pass
                continue
            if type_id in (15, 18):
                # A data message (a stream's send): kept for "history".
                values = decode_all(data[1:] if type_id == 15 else data)
                self.last_hex = (data[1:] if type_id == 15 else data).hex(" ")
                self.history.append("type %d: " % type_id + " ".join(
                    repr(v) if not isinstance(v, float) else "%g" % v for v in values))
                continue
            if type_id not in (17, 20):
                continue
            payload = data[1:] if type_id == 17 else data
            starts = []
            values = decode_all(payload, starts)
            name, tid = values[0], values[1]
            args = values[3:]
            reply = 17 if type_id == 17 else 20
            if name == "last":
                self.send(["heard", 0, None, self.last], reply)
                continue
            if name == "lastHex":
                self.send(["heard", 0, None, self.last_hex], reply)
                continue
            if name == "changeNames":
                self.send(["heard", 0, None, " ".join(self.change_names)], reply)
                continue
            # The arguments' bytes, for "lastHex".
            self.last_hex = payload[starts[3]:].hex(" ") if len(starts) > 3 else ""
            if name == "history":
                self.send(["heard", 0, None, " | ".join(self.history)], reply)
                self.history = []
                continue
            self.last = "type %d: " % type_id + " ".join(
                repr(v) if not isinstance(v, float) else "%g" % v for v in [name, tid] + args)
            self.history.append(self.last)
            if name == "connect":
                command = values[2] or {}
                self.encoding = command.get("objectEncoding", 0) or 0
                answer = 3 if command.get("app") == "badencoding" else self.encoding
                self.seekable = command.get("app") == "seekable"
                self.relay = command.get("app") == "relay"
                caps = 95 if self.seekable else 31
                self.send(["_result", tid, {"fmsVer": "scripted/1", "capabilities": caps},
                           {"level": "status", "code": "NetConnection.Connect.Success",
                            "description": "Connection succeeded.", "objectEncoding": answer}], reply)
            elif name == "createStream" and self.refuse_streams:
                self.send(["_error", tid, None, {"level": "error", "code": "NetConnection.Call.Failed",
                                                  "description": "No streams here."}], reply)
            elif name == "createStream":
                self.send(["_result", tid, None, 1], reply)
            elif name == "refuseStreams":
                self.refuse_streams = True
            elif name == "publish" and self.relay and args:
                self.published = args[0]
                self.send(["onStatus", 0, None, {"level": "status", "code": "NetStream.Publish.Start",
                                                 "description": "%s is now published." % args[0]}],
                          reply, stream=1)
            elif name == "play" and self.relay and args:
                self.user_control(0, 1)
                self.send(["onStatus", 0, None, {"level": "status", "code": "NetStream.Play.Start",
                                                 "description": "Started playing %s." % args[0]}],
                          reply, stream=1)
                with RELAY_LOCK:
                    RELAY_PLAYERS.setdefault(args[0], []).append(self)
            elif name == "play":
                self.user_control(0, 1)
                if self.seekable:
                    self.user_control(4, 1)
                self.send(["onStatus", 0, None, {"level": "status", "code": "NetStream.Play.Start",
                                                 "details": args[0] if args else ""}], reply, stream=1)
                if args and args[0] == "many":
                    # Commands, then data messages, of 64 and 65 values
                    # before the audio.
                    for count in (61, 62):
                        self.send(["onMany", 0, None] + [float(i) for i in range(count)], 20, stream=1)
                    for count in (63, 64):
                        self.send(["onMany"] + [float(i) for i in range(count)], 18, stream=1)
                if args and args[0] == "tags" and os.environ.get("NIMBRA_PEER_TAGS"):
                    self.send_tags(os.environ["NIMBRA_PEER_TAGS"])
                    self.user_control(1, 1)
                    continue
                pcm = bool(args) and args[0] in ("pcm", "pcm-granted")
                if args and args[0] == "pcm-granted":
                    # Script may read the audio, not the video.
                    self.send(["|RtmpSampleAccess", True, False], 18, stream=1)
                square = (bytes([192]) * 25 + bytes([64]) * 25) * 44 + bytes([192]) * 5
                for i in range(16):
                    body = bytes([0x38]) + square if pcm else bytes([0x22]) + bytes(40)
                    self.send_raw(body, 8, 1, ts=100 * i, csid=4)
                self.user_control(1, 1)
            elif name == "echo":
                self.send(["_result", tid, None, args[0] if args else None], reply)
            elif name == "fail":
                self.send(["_error", tid, None, {"level": "error", "code": "NetConnection.Call.Failed",
                                                  "description": "Method not found (fail)."}], reply)
            elif name == "twice":
                self.send(["_result", tid, None, "first"], reply)
                self.send(["_result", tid, None, "second"], reply)
            elif name == "ask":
                self.send(["fromServer", 7, None, "hello"], reply)
            elif name == "newer":
                # {k: "v"} after the switch to the newer encoding.
                self.send(["_result", tid, None, Raw(b"\x11\x0a\x0b\x01\x03k\x06\x03v\x01")], reply)
            elif name == "replay":
                # The arguments' own bytes back, to the client's heardBack.
                self.send(["heardBack", 0, None, Raw(payload[starts[3]:])], reply)
            elif name == "typedBack":
                # To heardTyped: an object, an object of the alias "net.Box"
                # whose "inner" refers to it, a reference to the Box, and an
                # object of an alias no class has.
                plain = b"\x03" + utf("name") + b"\x02" + utf("o") + b"\x00\x00\x09"
                box = b"\x10" + utf("net.Box") + utf("inner") + b"\x07\x00\x00" + b"\x00\x00\x09"
                unknown = b"\x10" + utf("no.Such") + utf("x") + b"\x00" + struct.pack(">d", 1) + b"\x00\x00\x09"
                self.send(["heardTyped", 0, None, Raw(plain + box + b"\x07\x00\x01" + unknown)], reply)
            elif name == "callMe":
                # The client's method args[0] with the numbers 0 to args[1] - 1.
                self.send([args[0], 0, None] + [float(i) for i in range(int(args[1]))], reply)
            elif name == "captured":
                self.send(["heard", 0, None, CAPTURE.commands() if CAPTURE else "no capture"], reply)
            elif name == "callMeAsking":
                # As callMe, asking for an answer.
                self.send([args[0], 7, None] + [float(i) for i in range(int(args[1]))], reply)
            elif name == "_result" and tid == 7:
                self.send(["heard", 0, None, args[0] if args else None], reply)
            elif name == "_error" and tid == 7:
                info = args[0] if args and isinstance(args[0], dict) else {}
                self.send(["heard", 0, None, "error answer" +
                           (": " + info["description"] if "description" in info else "")], reply)
            elif name == "bye":
                return
            elif name == "closeYourself":
                self.send(["Close", 0, None], reply)


def scripted_server():
    server = socket.socket()
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(8)

    def accept():
        while True:
            conn, _ = server.accept()
            Session(conn).start()
    threading.Thread(target=accept, daemon=True).start()
    return server.getsockname()[1]


NOTIFIED = []


def notify_recorder():
    """A loopback HTTP server recording nginx's notify callbacks (the call,
    the stream name and the publish type), answering each with 200."""
    import http.server
    import urllib.parse

    class Recorder(http.server.BaseHTTPRequestHandler):
        def do_POST(self):
            body = self.rfile.read(int(self.headers.get("Content-Length") or 0)).decode()
            fields = urllib.parse.parse_qs(body, keep_blank_values=True)
            NOTIFIED.append((fields.get("name", [""])[0],
                             " ".join(repr(fields[k][0]) if k in fields else "no " + k
                                      for k in ("call", "name", "type"))))
            self.send_response(200)
            self.send_header("Content-Length", "0")
            self.end_headers()

        def log_message(self, *_):
            pass
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Recorder)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server.server_address[1]


def nginx_server(folder, notify, applications=""):
    """nginx with the RTMP module on a free loopback port: the live
    application "app", and the further applications given (the text of
    their blocks). Answers the port and the process once it listens."""
    conf = os.path.join(folder, "nginx.conf")
    pid = os.path.join(folder, "nginx.pid")
    # With a capture, nginx also tells a recorder of each publish.
    callbacks = "on_publish http://127.0.0.1:%d/publish; " % notify_recorder() if notify else ""
    limit = 120 * (float(os.environ.get("NIMBRA_TIME_SCALE", "1")) or 1)
    # The port is free when chosen, but another program may take it before
    # nginx binds it: nginx then ends, and another port is tried. A
    # connection alone would not tell, as it reaches whoever took it.
    for _ in range(20):
        port = free_port()
        with open(conf, "w") as f:
            f.write("load_module %s;\ndaemon off;\nmaster_process off;\npid %s;\n"
                    "error_log %s/error.log info;\nevents { worker_connections 64; }\n"
                    "rtmp { access_log off; server { listen 127.0.0.1:%d; chunk_size 4096; "
                    "application app { live on; %s} %s} }\n" % (RTMP_MODULE, pid, folder, port, callbacks,
                                                                applications))
        if os.path.exists(pid):
            os.remove(pid)
        process = subprocess.Popen(["nginx", "-p", folder, "-c", conf], stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # nginx writes its pid file once its sockets listen.
        deadline = time.monotonic() + limit
        while process.poll() is None and time.monotonic() < deadline:
            try:
                with open(pid) as f:
                    if f.read().strip() == str(process.pid):
                        return port, process
            except OSError:
                pass
            time.sleep(0.01)
        if process.poll() is None:
            process.kill()
            process.wait()
    log = os.path.join(folder, "error.log")
    raise SystemExit("nginx did not start: " + (open(log).read()[-500:] if os.path.exists(log) else "no log"))


def probe(port):
    """A connection attempt to the port; answers its source port."""
    s = socket.socket()
    try:
        s.connect(("127.0.0.1", port))
    except OSError:
        pass
    source = s.getsockname()[1]
    s.close()
    return source


class Capture:
    """dumpcap on lo for one server's port, read back through tshark's RTMP
    dissector: the commands the clients sent it, in order."""

    def __init__(self, folder, port):
        self.port = port
        self.file = os.path.join(folder, "rtmp.pcapng")
        self.process = subprocess.Popen(
            ["dumpcap", "-q", "-i", "lo", "-f", "tcp port %d" % port, "-w", self.file],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Running once a probe of the port shows in the file.
        start = None
        for _ in range(6000):
            size = os.path.getsize(self.file) if os.path.exists(self.file) else 0
            if size > 0:
                if start is None:
                    start = size
                elif size > start:
                    return
                probe(port)
            time.sleep(0.01)
        raise SystemExit("the capture of lo never started")

    def packets(self, display_filter):
        return subprocess.run(["tshark", "-r", self.file, "-d", "tcp.port==%d,rtmpt" % self.port,
                               "-Y", display_filter, "-V"], capture_output=True, text=True).stdout

    def commands(self):
        """The client's command messages as text, one "|" apart: the name,
        the transaction id and the values after it."""
        # The kernel hands packets over in blocks: the capture is complete
        # once a probe made after the session is in it.
        marker = probe(self.port)
        for _ in range(600):
            if self.packets("tcp.srcport == %d" % marker):
                break
            time.sleep(0.01)
        self.process.terminate()
        self.process.wait()
        # Every RTMP packet the clients sent: a message whose chunk header
        # is compressed (formats 2 and 3) carries no type of its own, so a
        # filter on the type drops the packets that begin with one (as when
        # several commands of one chunk stream go out close together). The
        # parser keeps the commands by the type the dissector names.
        detail = self.packets("tcp.dstport == %d && rtmpt" % self.port)
        commands = parse_tshark_commands(detail)
        # nginx calls back for several publishes at once, each on a
        # connection of its own, so they arrive in any order: they are
        # told in the order of the publishes.
        published = [c.split()[3] for c in commands if c.startswith("publish ") and len(c.split()) > 3]
        notified = sorted(NOTIFIED, key=lambda n: published.index(n[0]) if n[0] in published else len(published))
        return " | ".join(commands) + " || nginx's notify: " + " | ".join(text for _, text in notified)


def parse_tshark_commands(detail):
    """The commands of tshark's verbose RTMP text: each command message's
    top-level values, objects shown as {}."""
    commands = []
    current = None
    command = False
    chunk_stream = 0
    for line in detail.splitlines():
        text = line.strip()
        if text.startswith("Real Time Messaging Protocol ("):
            # "(... Command NAME(...))": a command message of either encoding.
            command = " Command " in text
            current = None
            continue
        if "Chunk Stream ID: " in text:
            chunk_stream = int(text.rsplit(" ", 1)[1])
            continue
        if text.startswith("RTMP Body"):
            if not command:
                current = None
                continue
            current = []
            commands.append((chunk_stream, current))
            body_indent = len(line) - len(line.lstrip())
            continue
        if current is None or not text:
            continue
        indent = len(line) - len(line.lstrip())
        if indent <= body_indent:
            current = None
            continue
        if indent > body_indent + 4:
            continue
        for prefix, shown in (("String '", None), ("Number ", None), ("Boolean ", None)):
            if text.startswith(prefix):
                current.append(text[len(prefix):].rstrip("'") if shown is None else shown)
                break
        else:
            if text.startswith("Null"):
                current.append("null")
            elif text.startswith("Undefined"):
                current.append("undefined")
            elif text.startswith("Object"):
                current.append("{}")
            elif text.startswith("A" "MF3"):  # the dissector's name for the newer encoding
                pass
    # The connection's commands and each stream's go out on chunk streams of
    # their own, which the sender may interleave in any order: they are told
    # one chunk stream after the other, each in the order sent, the chunk
    # streams in the order the player numbered them (the connection's, then
    # each stream's as it was made).
    commands.sort(key=lambda c: c[0])
    return [" ".join(c) for _, c in commands]


CAPTURE = None


def gateway_server():
    import http.server
    import remoting_gateway
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), remoting_gateway.Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server.server_address[1]


def main():
    folder = tempfile.mkdtemp(prefix="nimbra-net-peer-")
    processes = []
    ports = []
    for kind in sys.argv[1:]:
        if kind == "nginx":
            port, process = nginx_server(folder, "capture" in sys.argv)
            processes.append(process)
            ports.append(port)
        elif kind == "capture":
            global CAPTURE
            CAPTURE = Capture(folder, ports[-1])
            processes.append(CAPTURE.process)
        elif kind == "scripted":
            ports.append(scripted_server())
        elif kind == "gateway":
            ports.append(gateway_server())

    def stop(*_):
        for process in processes:
            process.terminate()
            process.wait()
        shutil.rmtree(folder, ignore_errors=True)
        os._exit(0)
    signal.signal(signal.SIGTERM, stop)
    print(" ".join(str(p) for p in ports), flush=True)
    sys.stdin.read()
    stop()


if __name__ == "__main__":
    main()
