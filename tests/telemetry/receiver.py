#!/usr/bin/env python3
"""A profiling tool's receiver for the player's telemetry stream.

receiver.py QLPLAY CONTENT.ql WORKDIR [VALUES.ql [ALLOCATIONS.ql [SAMPLER.ql [STREAM.ql MEDIA]]]]

Listens on 127.0.0.1 at a free port, writes a telemetry configuration that
names it, and plays CONTENT.ql with `qlplay --telemetry-config`. It reads the
player's records as they arrive (the decoder of qmf3.py), steers the session
with requests and checks the answers, then goes away and checks that the
player closed the session, said so once in its log and played on. A second
run names a port nobody listens on. The first run captures the processor
load too: the frame tick's memory figures and load arrive as they change.
With VALUES.ql, a third run plays it
with an EnableTelemetry tag: the content's metrics arrive holding the script
values it sent, and its command handlers answer the tool with what the
parameters became. ALLOCATIONS.ql is played with allocation traces, and
SAMPLER.ql with the stack sampler configured (which this platform reports
unavailable: no sample arrives), and again drawn through OpenGL ES: the regions of what each frame paints.
STREAM.ql plays MEDIA, a file
beside it, to its end: its stream memory holds what it handed its decoder
until it closes. The last runs ask for detailed metrics with and without a
password, configured and not, and from content that ends the player while
its connect is still held back. Exit status 0 when everything held.
"""
import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import qmf3  # noqa: E402

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED: " + what, file=sys.stderr)
    return condition


class Requests(qmf3.Encoder):
    """The tool's requests, doubles included (the encoder writes the rest)."""

    def value(self, v):
        if isinstance(v, float):
            self.out.append(5)
            self.out += struct.pack(">d", v)
        elif isinstance(v, dict):
            # An anonymous dynamic object; its traits join the session's
            # table like any other.
            self.out.append(10)
            key = ("", "dynamic")
            if key in self.traits:
                self.u29(self.traits[key] << 2 | 1)
            else:
                self.traits[key] = len(self.traits)
                self.u29(0x0B)
                self.string("")
            for name, item in v.items():
                self.string(name)
                self.value(item)
            self.string("")
        else:
            super().value(v)

    def take(self):
        out = bytes(self.out)
        self.out = bytearray()
        return out


class Stream:
    """The player's records from the socket, decoded one top-level value at a
    time; a value that has only partly arrived waits for more bytes."""

    def __init__(self, sock):
        self.sock = sock
        self.decoder = qmf3.Decoder(b"")
        self.ended = False
        self.seen = []  # every record, in order

    def next(self, deadline):
        while True:
            d = self.decoder
            mark = (d.pos, len(d.strings), len(d.traits))
            if d.pos < len(d.data):
                try:
                    start = d.pos
                    value = d.top_level()
                    raw = d.data[start:d.pos]
                    self.seen.append(value)
                    return value, raw
                except (IndexError, ValueError):
                    d.pos = mark[0]
                    del d.strings[mark[1]:]
                    del d.traits[mark[2]:]
                    d.objects = []
            if self.ended:
                return None, b""
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                return None, b""
            self.sock.settimeout(remaining)
            try:
                chunk = self.sock.recv(65536)
            except socket.timeout:
                return None, b""
            if not chunk:
                self.ended = True
            d.data += chunk


def name_of(record):
    return record.get("name") if isinstance(record, dict) else None


# The players' cache: WORKDIR/cache.
CACHE = [None]


class Player:
    """A qlplay run whose output goes to files (a pipe nobody reads while the
    receiver talks to the player would stop the player)."""

    def __init__(self, qlplay, content, workdir, config_text, frames, extra=()):
        config = os.path.join(workdir, "telemetry.cfg")
        with open(config, "w") as f:
            f.write(config_text)
        self.out_path = os.path.join(workdir, "out.txt")
        self.err_path = os.path.join(workdir, "err.txt")
        # Built once, unoptimised, into the run's own cache.
        command = [qlplay, "--cache", CACHE[0], "--unoptimized", "--telemetry-config", config, "--frames", str(frames),
                   "--fail-on-error", *extra, content]
        with open(self.out_path, "w") as out, open(self.err_path, "w") as err:
            # The content ends the run itself (System.exit, which the
            # variable allows).
            env = dict(os.environ, VANTEL_ENABLE_EXIT="")
            # qlplay may be a wrapper script: the player runs in a session of
            # its own, so stopping it reaches the player as well.
            self.process = subprocess.Popen(command, stdout=out, stderr=err, env=env, start_new_session=True)

    def connection(self, listener, what, timeout=300):
        """The player's connection to the listener. A player that ends
        before it connects (one that is not built, or cannot start) ends
        the whole check at once, with what it said."""
        deadline = time.monotonic() + timeout
        listener.settimeout(0.2)
        while True:
            try:
                sock, _ = listener.accept()
                return sock
            except socket.timeout:
                pass
            if self.process.poll() is not None:
                self.stop_group()
                with open(self.err_path) as err:
                    said = err.read()[-2000:]
                check(False, "%s: the player ended with status %d before it connected: %s" %
                      (what, self.process.returncode, said))
                print("%d failed" % len(failures), file=sys.stderr)
                sys.exit(1)
            if time.monotonic() > deadline:
                self.kill()
                check(False, what)
                return None

    def finish(self, timeout):
        """Status, standard output and error once it ended (killed after the timeout)."""
        try:
            self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            check(False, "the player did not end in %d s" % timeout)
        # Whatever the wrapper left behind goes with it.
        self.stop_group()
        with open(self.out_path) as out, open(self.err_path) as err:
            return self.process.returncode, out.read(), err.read()

    def stop_group(self):
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass

    def kill(self):
        self.stop_group()
        self.process.wait()


def session_run(qlplay, content, workdir):
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    port = listener.getsockname()[1]
    player = Player(qlplay, content, workdir,
                    "# the receiver of this run\n  telemetryaddress = 127.0.0.1:%d\nCPUCapture=true\n" % port, 200000)
    sock = player.connection(listener, "the player never connected")
    if sock is None:
        return
    listener.close()
    stream = Stream(sock)
    requests = Requests()

    # The three opening records come first.
    opening = [stream.next(time.monotonic() + 60)[0] for _ in range(3)]
    check([name_of(r) for r in opening] == [".tlm.version", ".tlm.meta", ".tlm.date"],
          "the opening records: %r" % opening)
    check(opening[0].get("value") == "3,2" and opening[1].get("value") == 0.0,
          "the version and meta values: %r" % opening[:2])
    check(isinstance(opening[2].get("value"), float) and abs(opening[2]["value"] / 1000 - time.time()) < 600,
          "the session's date: %r" % opening[2])

    def answer(timeout=60):
        """The next response, with its bytes."""
        deadline = time.monotonic() + timeout
        while True:
            record, raw = stream.next(deadline)
            if record is None:
                return None, b""
            if isinstance(record, dict) and record.get("class") == ".response":
                return record, raw

    def ask(method, params, rid):
        requests.request(["method", "params", "id"], {"method": method, "params": params, "id": rid})
        sock.sendall(requests.take())

    def ok(result, rid):
        return {"class": ".response", "result": result, "error": None, "id": rid}

    def failed(code, message, rid):
        return {"class": ".response", "result": None,
                "error": {"class": ".error", "code": code, "message": message, "data": None}, "id": rid}

    # Two requests in one read, answered in order: every span from here on,
    # and the stream pushed on every tick.
    ask(".spanThreshold.set", [0], 1)
    ask(".bufferLength.set", [100], 2)
    first, first_bytes = answer()
    check(repr(first) == repr(ok(True, 1)), "the first answer: %r" % first)
    # The first answer of the session sends the class and its members in full.
    check(first_bytes == bytes.fromhex("0a3313") + b".response" + b"\x0d" + b"result" + b"\x0b" + b"error" +
          b"\x05" + b"id" + bytes.fromhex("03010401"), "the first answer's bytes: %s" % first_bytes.hex())
    second, _ = answer()
    check(repr(second) == repr(ok(True, 2)), "the second answer: %r" % second)

    cases = [
        (".bufferLength.set", [2048.5], 3, failed(-3, "Invalid parameters", 3)),
        (".bufferLength.set", [2048], 4, ok(True, 4)),
        (".bufferLength.get", [], 5, ok(2048, 5)),
        (".bufferLength.set", [100], 6, ok(True, 6)),
        (".bufferLength.get", [], 9, ok(256, 9)),
        (".no.such.method", [], 10, failed(-2, "Invalid method", 10)),
        (".metric.isEnabled", ".player.render", 11, ok(True, 11)),
        (".metric.enable", [".rend.*"], 12, ok(True, 12)),
    ]
    for method, params, rid, expected in cases:
        ask(method, params, rid)
        got, _ = answer()
        check(repr(got) == repr(expected), "%s %r id %d: %r" % (method, params, rid, got))

    # Without an id nothing is answered: the next answer is the next request's.
    ask(".no.such.method", [], None)
    ask(".bufferLength.get", [], 13)
    got, _ = answer()
    check(repr(got) == repr(ok(256, 13)), "after a request without an id: %r" % got)

    # Frames so far: one ".tlm.doplay" span between two frames' traces.
    def frames_and_plays(records):
        doplays, gaps = 0, []
        started = False
        for r in records:
            if name_of(r) == ".tlm.doplay" and r.get("class") == ".span":
                doplays += 1
            elif name_of(r) == ".trace" and str(r.get("value", "")).startswith("frame "):
                if started:
                    gaps.append(doplays)
                started = True
                doplays = 0
        return gaps

    before_disable = len(stream.seen)
    ask(".metric.disable", [".rend.*"], 7)
    got, _ = answer()
    check(repr(got) == repr(ok(True, 7)), ".metric.disable: %r" % got)
    after_disable = len(stream.seen)
    ask(".metric.isEnabled", [".rend.screen"], 8)
    got, _ = answer()
    check(repr(got) == repr(ok(False, 8)), ".metric.isEnabled after the disable: %r" % got)

    # A while of frames with ".rend." switched off.
    deadline = time.monotonic() + 60
    frames = 0
    while frames < 60:
        record, _ = stream.next(deadline)
        if record is None:
            break
        if name_of(record) == ".trace":
            frames += 1
    check(frames >= 60, "frames after the disable: %d" % frames)
    early = stream.seen[:before_disable]
    late = stream.seen[after_disable:]
    names_early = {name_of(r) or "" for r in early}
    names_late = {name_of(r) or "" for r in late}
    check(any(n.startswith(".rend.") for n in names_early), "no .rend. record before the disable: %r" % names_early)
    check(not any(n.startswith(".rend.") for n in names_late), ".rend. records after the disable: %r" % names_late)
    check(any(n.startswith(".player.") for n in names_late), "no .player. record after: %r" % names_late)
    check(".tlm.commandtime" in names_late, "no .tlm.commandtime span")
    check(".player.timer" in names_early | names_late, "no .player.timer span around the timer's firings")
    check(any(name_of(r) == ".trace" and str(r.get("value")).endswith(" connected") for r in late),
          "the script never saw Telemetry.connected true")
    # The time spent writing to the socket, reported before the pushes.
    check(any(name_of(r) == ".tlm.txtime" and isinstance(r.get("value"), int) and r["value"] > 0 for r in late),
          "no .tlm.txtime value")
    gaps = frames_and_plays(stream.seen[after_disable:])
    check(len(gaps) >= 50 and all(g == 1 for g in gaps), ".tlm.doplay spans between frames: %r" % gaps[:80])

    # Frames on until the processor load was sampled three times.
    deadline = time.monotonic() + 60
    while sum(1 for r in stream.seen if name_of(r) == ".player.cpu") < 3:
        if stream.next(deadline)[0] is None:
            break
    periodic_metrics(stream.seen)

    # The tool goes away: the player closes the session and plays on.
    sock.shutdown(socket.SHUT_WR)
    while stream.next(time.monotonic() + 60)[0] is not None:
        pass
    check(stream.ended, "the player did not close the connection")
    check(not any(name_of(r) == ".trace" and "closed" in str(r.get("value")) for r in stream.seen),
          "a record after the close")
    sock.close()
    status, out, err = player.finish(300)
    check(status == 0, "the player's status %d: %s" % (status, err[-2000:]))
    check("telemetry closed: connected=false spanMarker=0" in out,
          "what the script saw after the close: %s" % out[-500:])
    check("metrics dropped quietly" in out.splitlines() and
          not any(name_of(r) in (".x", "game.idle", ".tlm.custom.metric.time") for r in stream.seen),
          "the content's metrics without detailed metrics: %s" % out[:500])
    lines = [line for line in err.splitlines() if line.startswith("Telemetry:")]
    check(lines == ["Telemetry: the connection to 127.0.0.1:%d was lost (the connection ended); "
                    "telemetry is off for the rest of this run" % port], "the log lines: %r" % lines)


def periodic_metrics(records):
    """The frame tick's metrics: each ".mem.*" figure only when it changed
    (and ".mem.script" never while no bitmap exists);
    the processor load on change, at most once every 100,001 us of the
    session's clock, which the timing records' deltas give."""
    values = [r for r in records if isinstance(r, dict) and r.get("class") == ".value"]
    check((".tlm.category.start", "cpu") in [(name_of(r), r.get("value")) for r in values],
          "no .tlm.category.start cpu")
    last = {}
    for r in values:
        name = name_of(r) or ""
        if not name.startswith(".mem."):
            continue
        # Unchanged figures are not sent again, and a figure still 0 not at all.
        check(last.get(name, 0) != r.get("value"), "%s sent unchanged: %r" % (name, r.get("value")))
        last[name] = r.get("value")
    for name in (".mem.total", ".mem.used", ".mem.managed", ".mem.managed.used", ".mem.telemetry.overhead"):
        check(isinstance(last.get(name), int) and last[name] > 0, "no %s figure: %r" % (name, last.get(name)))
    check(".mem.script" not in last, ".mem.script sent with no bitmap: %r" % last.get(".mem.script"))
    # Each load lies between the session times of the timing records
    # around it.
    now, bounds, open_loads = 0, [], []
    for r in records:
        if isinstance(r, dict) and r.get("class") in (".span", ".time", ".spanValue"):
            now += r.get("delta", 0)
            for k in open_loads:
                bounds[k][1] = now
            open_loads = []
        elif isinstance(r, dict) and r.get("class") == ".value" and name_of(r) == ".player.cpu":
            check(isinstance(r.get("value"), float) and r["value"] >= 0, ".player.cpu %r" % r.get("value"))
            bounds.append([now, None])
            open_loads.append(len(bounds) - 1)
    check(len(bounds) >= 2, "%d .player.cpu values" % len(bounds))
    for (early, _), (_, late) in zip(bounds, bounds[1:]):
        if late is not None:
            check(late - early >= 100001, ".player.cpu values %d us apart" % (late - early))


def refused_run(qlplay, content, workdir):
    # A port that was free a moment ago: nobody listens there.
    probe = socket.socket()
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    player = Player(qlplay, content, workdir, "TelemetryAddress=127.0.0.1:%d\n" % port, 200000)
    status, out, err = player.finish(300)
    check(status == 0, "the refused run's status %d: %s" % (status, err[-2000:]))
    lines = [line for line in err.splitlines() if line.startswith("Telemetry:")]
    check(lines == ["Telemetry: the connection to 127.0.0.1:%d failed (the connection could not be made); "
                    "telemetry is off for the rest of this run" % port], "the refused run's log: %r" % lines)
    check("telemetry closed: connected=false spanMarker=0" in out, "the refused run's frames: %s" % out[-500:])


def values_run(qlplay, content, workdir):
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    port = listener.getsockname()[1]
    # The content asks for detailed metrics (an EnableTelemetry tag without
    # a password digest) in its one frame.
    # A second of script at most: a handler that never returns is stopped.
    player = Player(qlplay, content, workdir,
                    "TelemetryAddress=127.0.0.1:%d\nZeziz3ACapture=true\nScriptStuckTimeout=1\n" % port,
                    200000, ("--enable-telemetry",))
    sock = player.connection(listener, "the values run never connected")
    if sock is None:
        return
    listener.close()
    stream = Stream(sock)
    requests = Requests()

    def until(test, what, timeout=60):
        deadline = time.monotonic() + timeout
        while True:
            record, _ = stream.next(deadline)
            if record is None:
                check(False, "never arrived: " + what)
                return None
            if test(record):
                return record

    def named(name):
        return lambda r: name_of(r) == name

    started = until(named(".tlm.detailedMetrics.start"), ".tlm.detailedMetrics.start")
    check(started is not None and started.get("value") is True, "detailed metrics: %r" % started)
    # The player announces itself and the categories after the opening
    # records, then the content's tag starts its categories.
    values = [r for r in stream.seen if isinstance(r, dict) and r.get("class") == ".value"]
    names = [name_of(r) for r in values]
    # The first memory figures come right after the processor count.
    plain = [n for n in names if not n.startswith(".mem.")]
    check(plain[3:12] == [".player.version", ".player.nimbraversion", ".player.type", ".player.debugger",
                          ".player.global.date", ".player.instance", ".platform.cpucount",
                          ".tlm.category.unavailable", ".tlm.category.enable"],
          "the player's records: %r" % names[:20])
    if ".platform.cpucount" in names and ".tlm.category.unavailable" in names:
        between = names[names.index(".platform.cpucount") + 1:names.index(".tlm.category.unavailable")]
        check(".mem.managed" in between and all(n.startswith(".mem.") for n in between),
              "between the processor count and the categories: %r" % between)
    by_name = {name_of(r): r.get("value") for r in values}
    check(by_name.get(".player.type") == "Nimbra" and by_name.get(".player.version") == "11,9,900,169",
          "the player's values: %r" % values[3:11])
    # This platform has no stack sampler: the tool is told so before the
    # categories, and "sampler" is announced disabled and never started.
    categories = [(name_of(r), r.get("value")) for r in values if name_of(r).startswith(".tlm.category.")]
    check(categories == [(".tlm.category.unavailable", "sampler"), (".tlm.category.enable", "3D"),
                         (".tlm.category.disable", "sampler"), (".tlm.category.disable", "displayobjects"),
                         (".tlm.category.disable", "alloctraces"), (".tlm.category.disable", "allalloctraces"),
                         (".tlm.category.start", "customMetrics"), (".tlm.category.start", "3D")],
          "the categories: %r" % categories)
    score = until(named("game.score"), "game.score")
    if score is not None:
        check(name_of(stream.seen[-2]) == ".tlm.custom.metric.time", "before the metric: %r" % stream.seen[-2])
        check(score.get("value") == {"class": "", "a": {"dense": [1, 2], "members": {}}, "label": "h\u00e9"},
              "game.score: %r" % score)
    looped = until(named("game.loop"), "game.loop")
    if looped is not None:
        value = looped.get("value")
        check(isinstance(value, dict) and value.get("name") == "loop" and value.get("self") is value,
              "game.loop does not hold itself: %r" % ({k: type(v).__name__ for k, v in value.items()}
                                                      if isinstance(value, dict) else value,))

    # Spans from a marker the script took: with a value and without.
    spanned = until(named("game.span"), "game.span")
    check(spanned is not None and spanned.get("class") == ".spanValue" and
          spanned.get("value") == {"class": "", "k": 1} and spanned.get("span", 0) >= 1000,
          "game.span: %r" % spanned)
    plain = until(named("game.plain"), "game.plain")
    check(plain is not None and plain.get("class") == ".span" and plain.get("span", 0) >= 1000,
          "game.plain: %r" % plain)

    def ask(method, params, rid):
        requests.request(["method", "params", "id"], {"method": method, "params": params, "id": rid})
        sock.sendall(requests.take())

    def answer():
        return until(lambda r: isinstance(r, dict) and r.get("class") == ".response", "a response")

    def failed(code, message, rid):
        return {"class": ".response", "result": None,
                "error": {"class": ".error", "code": code, "message": message, "data": None}, "id": rid}

    ask("game.echo", [{"a": [1, 2]}], 20)
    got = answer()
    check(got == {"class": ".response", "result": {"class": "", "count": 1, "sum": 3, "same": False,
                                                    "back": {"class": "", "a": {"dense": [1, 2], "members": {}}}},
                  "error": None, "id": 20}, "game.echo: %r" % got)
    # A bare value is a one-element list too.
    ask("game.fail", "x", 21)
    got = answer()
    check(got == failed(1009, "no such level x", 21), "game.fail: %r" % got)
    ask("game.gone", [], 22)
    got = answer()
    check(got == failed(-2, "Invalid method", 22), "game.gone after its unregistering: %r" % got)
    ask(".snapshot.get", [], 24)
    got = answer()
    check(got == failed(-2, "Invalid method", 24), ".snapshot.get: %r" % got)
    # A collection asked for happens at the collector's next exit, and the
    # collector's own span says so.
    ask(".player.gc", [], 25)
    collected = until(lambda r: name_of(r) == ".gc.Collect", ".gc.Collect after .player.gc", 30)
    check(collected is not None and collected.get("class") == ".span", ".player.gc: %r" % collected)
    ask("game.odd", [], 26)
    got = answer()
    check(got == failed(-1, "Unknown error", 26), "a thrown string: %r" % got)
    # A handler that never returns: stopped by the script time limit, its
    # error the command's answer, and the player goes on.
    ask("game.spin", [], 27)
    got = answer()
    check(isinstance(got, dict) and got.get("id") == 27 and got.get("result") is None and
          (got.get("error") or {}).get("code") == 1502, "game.spin: %r" % got)
    ask("game.quit", [], 23)
    got = answer()
    check(got == {"class": ".response", "result": "bye", "error": None, "id": 23}, "game.quit: %r" % got)
    status, out, err = player.finish(300)
    sock.close()
    check(status == 0, "the values run's status %d: %s" % (status, err[-2000:]))
    for line in ["register game.echo true", "register game.echo again false", "unregister game.gone true",
                 "reserved command 2004", "reserved metric 2004"]:
        check(line in out.splitlines(), "the values run's trace lacks %r: %s" % (line, out[-800:]))


def allocations_run(qlplay, content, workdir):
    """Allocation traces of content that makes 100 Foos in one loop: each
    arrives typed "[object Foo]" under one stack id, whose stack is sent
    once and names the loop's method; once collected, each is deleted. A
    sound channel's record carries what its start built (its decoder) until
    the channel stops; a bitmap's carries its pixels until it is disposed
    of."""
    run_dir = os.path.join(workdir, "allocations")
    os.makedirs(run_dir, exist_ok=True)
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    port = listener.getsockname()[1]
    player = Player(qlplay, content, run_dir,
                    "TelemetryAddress=127.0.0.1:%d\nScriptObjectAllocationTraces=true\n" % port, 200000,
                    ("--enable-telemetry",))
    sock = player.connection(listener, "the allocations run never connected")
    if sock is None:
        return
    listener.close()
    stream = Stream(sock)
    requests = Requests()
    foos = {}

    def ask(method, rid):
        requests.request(["method", "params", "id"], {"method": method, "params": [], "id": rid})
        sock.sendall(requests.take())

    def value_of(record):
        return record.get("value") if isinstance(record, dict) else None

    deadline = time.monotonic() + 120
    while len(foos) < 100:
        record, _ = stream.next(deadline)
        if record is None:
            break
        made = value_of(record)
        if name_of(record) == ".memory.newObject" and isinstance(made, dict) and made.get("type") == "[object Foo]":
            foos[made.get("id")] = made
    check(len(foos) == 100, "Foos made: %d" % len(foos))
    # A span the script ends while allocation traces run carries the call
    # depth it was sent from.
    names = [name_of(r) for r in stream.seen]
    after = stream.seen[names.index("game.made") + 1] if "game.made" in names[:-1] else None
    check(name_of(after) == ".sampler.calldepth" and value_of(after) == 2, "after game.made: %r" % (after,))
    stacks = {made.get("stackid") for made in foos.values()}
    check(len(stacks) == 1 and 0 not in stacks, "the Foos' stack ids: %r" % stacks)
    check(all(made.get("size", 0) > 0 and made.get("class") == ".memory.objectAllocation" for made in foos.values()),
          "a Foo's record: %r" % next(iter(foos.values()), None))
    # Collections until every Foo is deleted (the content dropped them).
    deleted = set()
    rid = 100
    ask(".player.gc", rid)
    asked = time.monotonic()
    deadline = time.monotonic() + 120
    while len(deleted) < len(foos):
        record, _ = stream.next(deadline)
        if record is None:
            break
        if name_of(record) == ".memory.deleteObject" and value_of(record).get("id") in foos:
            deleted.add(value_of(record).get("id"))
        if time.monotonic() - asked > 2:
            rid += 1
            ask(".player.gc", rid)
            asked = time.monotonic()
    check(len(deleted) == len(foos), "Foos deleted: %d of %d" % (len(deleted), len(foos)))
    # The sound channel the content plays, then stops: its record carries
    # what the mixer built for it (its decoder), and its stop reports it
    # smaller by that.
    channels = {}
    resized = None
    deadline = time.monotonic() + 120
    for record in stream.seen:
        made = value_of(record)
        if name_of(record) == ".memory.newObject" and isinstance(made, dict) and \
                made.get("type") == "[object SoundChannel]":
            channels[made.get("id")] = made
    while resized is None:
        record, _ = stream.next(deadline)
        if record is None:
            break
        made = value_of(record)
        if name_of(record) == ".memory.newObject" and isinstance(made, dict) and \
                made.get("type") == "[object SoundChannel]":
            channels[made.get("id")] = made
        elif name_of(record) == ".memory.updateObject" and isinstance(made, dict) and made.get("id") in channels:
            resized = made
    check(len(channels) == 1 and resized is not None and resized.get("class") == ".memory.reallocation",
          "the sound channel's records: %r, %r" % (channels, resized))
    if resized is not None:
        played = channels[resized.get("id")].get("size", 0)
        # More than the allocator's own 16 bytes before the decoder.
        check(resized.get("size", 0) > 0 and played - resized.get("size", 0) > 16,
              "the channel's size playing %d, stopped %d" % (played, resized.get("size", 0)))
    # The two bitmaps arrive with their pixels (600 x 600 x 4 bytes each);
    # the one the content disposes of is then reported that much smaller.
    bitmaps = {}
    shrunk = None
    for record in stream.seen:
        made = value_of(record)
        if name_of(record) == ".memory.newObject" and isinstance(made, dict) and \
                made.get("type") == "[object BitmapData]":
            bitmaps[made.get("id")] = made
    deadline = time.monotonic() + 120
    while shrunk is None:
        record, _ = stream.next(deadline)
        if record is None:
            break
        made = value_of(record)
        if name_of(record) == ".memory.updateObject" and isinstance(made, dict) and made.get("id") in bitmaps \
                and made.get("size", 0) < bitmaps[made.get("id")].get("size", 0):
            shrunk = made
    pixels = 600 * 600 * 4
    check(len(bitmaps) == 2 and all(b.get("size", 0) >= pixels for b in bitmaps.values()),
          "the bitmaps' records: %r" % bitmaps)
    check(shrunk is not None and bitmaps[shrunk.get("id")].get("size", 0) - shrunk.get("size", 0) >= pixels,
          "the disposed bitmap's record: %r of %r" % (shrunk, bitmaps))
    ask("game.quit", 1)
    deadline = time.monotonic() + 60
    while stream.next(deadline)[0] is not None:
        pass
    status, out, err = player.finish(300)
    sock.close()
    check(status == 0, "the allocations run's status %d: %s" % (status, err[-2000:]))
    check("made 100" in out.splitlines() and "playing true" in out.splitlines() and "stopped" in out.splitlines()
          and "disposed" in out.splitlines(), "the allocations run's trace: %s" % out[-400:])
    # The stack maps: records of depth then ids; the Foos' stack is one of
    # them, sent once, and its methods are named.
    maps = [value_of(r) for r in stream.seen if name_of(r) == ".memory.stackIdMap"]
    records = []
    for words in maps:
        words = words[1]
        at = 0
        while at < len(words):
            depth = words[at]
            records.append(tuple(words[at + 1:at + 1 + depth]))
            at += depth + 1
    stack_id = next(iter(stacks)) if len(stacks) == 1 else None
    check(stack_id is not None and 0 < stack_id <= len(records), "the Foos' stack %r of %d" % (stack_id, len(records)))
    # The bitmaps announce themselves with consecutive ids; each copy is a
    # span of its destination's region in the receiver's id.
    made = [value_of(r) for r in stream.seen if name_of(r) == ".player.bitmapdata"]
    check(len(made) == 2 and all(isinstance(m, dict) and m.get("class") == ".bitmapDataRegion" for m in made),
          "the bitmaps: %r" % made)
    copies = [r for r in stream.seen if name_of(r) == ".rend.bitmapdata.copypixels"]
    if len(made) == 2 and len(copies) == 2:
        a, b = made[0].get("id"), made[1].get("id")
        check(a > 0 and b == a + 1, "the bitmaps' ids: %r" % made)
        region = lambda r: tuple(value_of(r).get(k) for k in ("xmin", "xmax", "ymin", "ymax", "id"))
        check(copies[0].get("class") == ".spanValue" and region(copies[0]) == (0, 600, 0, 600, b),
              "the first copy: %r" % copies[0])
        check(region(copies[1]) == (10, 510, 20, 420, a), "the second copy: %r" % copies[1])
        drawn = [r for r in stream.seen if name_of(r) == ".rend.bitmapdata.draw"]
        check(len(drawn) == 1 and region(drawn[0]) == (5, 405, 6, 306, b), "the draw: %r" % drawn)
    else:
        check(False, "the copies: %r" % copies)
    # The two bitmaps' pixels (600 x 600 x 4 bytes each) in the frame
    # tick's figures, all of them bitmap data.
    figures = {}
    for r in stream.seen:
        if (name_of(r) or "").startswith(".mem.bitmap") or name_of(r) == ".mem.script":
            figures.setdefault(name_of(r), []).append(value_of(r))
    check(max(figures.get(".mem.bitmap.data", [0])) == 2813 and max(figures.get(".mem.bitmap", [0])) >= 2813,
          "the bitmap figures: %r" % figures)
    # The content files' buffers (each its file's length and a byte) are
    # script memory, the root's and the loaded file's, and no bitmap memory.
    lengths = {name_of(r): value_of(r) for r in stream.seen if name_of(r) in ("game.rootBytes", "game.childBytes")}
    root, child = lengths.get("game.rootBytes"), lengths.get("game.childBytes")
    if isinstance(root, int) and isinstance(child, int):
        rounded = lambda n: (n + 512) // 1024
        script = figures.get(".mem.script", [])
        check(script == [rounded(root + 1 + child + 1)] and
              max(figures.get(".mem.bitmap", [0])) < 2813 + rounded(child),
              "the script figures %r (root %d bytes, loaded %d)" % (script, root, child))
    else:
        check(False, "the file lengths: %r" % lengths)
    # The stream's 20 buffered sound tags, 81,940 bytes; nothing shared.
    network = [value_of(r) for r in stream.seen if name_of(r) == ".mem.network"]
    check(network and max(network) == 80 and not any(name_of(r) == ".mem.network.shared" for r in stream.seen),
          "the network figures: %r" % network)
    # Methods are numbered in the order their names are sent.
    names = b"".join(bytes.fromhex(value_of(r)[1]) for r in stream.seen
                     if name_of(r) == ".sampler.methodNameMap").split(b"\0")
    if stack_id is not None and 0 < stack_id <= len(records):
        ids = records[stack_id - 1]
        check(len(ids) >= 1 and all(0 < i < len(names) for i in ids), "the Foos' stack %r of %d names" % (ids, len(names)))
        innermost = names[ids[0] - 1] if ids and 0 < ids[0] <= len(names) else b""
        check(innermost.endswith(b"makeFoos"), "the Foos' innermost method: %r (stack %r)" % (innermost, ids))


def sampler_run(qlplay, content, workdir):
    """Content that spins in one method every frame, with SamplerEnabled and
    the tag: this platform has no stack sampling, so the tool is told the
    category is unavailable, it is announced disabled and never started, and
    no stack sample arrives; its cached sprite's repaints arrive as
    regions."""
    run_dir = os.path.join(workdir, "sampler")
    os.makedirs(run_dir, exist_ok=True)
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    port = listener.getsockname()[1]
    # Every frame drawn, so that the cached sprite is painted.
    player = Player(qlplay, content, run_dir, "TelemetryAddress=127.0.0.1:%d\nSamplerEnabled=true\n" % port,
                    200000, ("--enable-telemetry", "--timeline", timeline_of(content)))
    sock = player.connection(listener, "the sampler run never connected")
    if sock is None:
        return
    listener.close()
    stream = Stream(sock)
    requests = Requests()

    def value_of(record):
        return record.get("value") if isinstance(record, dict) else None

    # Twenty frames: some 100 ms of spinning, a hundred samples' worth.
    frames = 0
    deadline = time.monotonic() + 120
    while frames < 20:
        record, _ = stream.next(deadline)
        if record is None:
            break
        if name_of(record) == ".tlm.doplay" and record.get("class") == ".span":
            frames += 1
    check(frames >= 20, "frames played: %d" % frames)
    requests.request(["method", "params", "id"], {"method": "game.quit", "params": [], "id": 1})
    sock.sendall(requests.take())
    deadline = time.monotonic() + 60
    while stream.next(deadline)[0] is not None:
        pass
    status, _, err = player.finish(300)
    sock.close()
    check(status == 0, "the sampler run's status %d: %s" % (status, err[-2000:]))
    values = [r for r in stream.seen if isinstance(r, dict) and r.get("class") == ".value"]
    categories = [(name_of(r), r.get("value")) for r in values if name_of(r).startswith(".tlm.category.")]
    check(categories[:1] == [(".tlm.category.unavailable", "sampler")] and
          (".tlm.category.disable", "sampler") in categories and
          (".tlm.category.start", "customMetrics") in categories and
          not any(c in categories for c in ((".tlm.category.enable", "sampler"),
                                            (".tlm.category.start", "sampler"))), "the categories: %r" % categories)
    sampled = sorted({name_of(r) for r in stream.seen if (name_of(r) or "").startswith(".sampler.")})
    check(sampled == [], "sampler records: %r" % sampled)
    # The cached sprite, repainted on the first frames: each paint of its
    # surface a span over its stage rectangle, with its name and class,
    # modified while the sprite itself changed; shown again under the
    # moving square, unmodified.
    cached = [r for r in stream.seen if name_of(r) == ".rend.update.cached.surface" and
              isinstance(value_of(r), dict) and value_of(r).get("name") == "tile"]
    regions = [value_of(r) if isinstance(value_of(r), dict) else {} for r in cached]
    modified = [region.get("modified") for region in regions]
    check(all(r.get("class") == ".spanValue" for r in cached) and
          {tuple(sorted((k, v) for k, v in region.items() if k != "modified")) for region in regions} ==
          {tuple(sorted({"class": ".region", "xmin": 20, "xmax": 60, "ymin": 30, "ymax": 80,
                         "name": "tile", "symbolname": "Tile"}.items()))} and
          modified.count(True) >= 3 and False in modified and modified == sorted(modified, reverse=True),
          "the cached sprite's regions: %r" % cached[:8])
    # The moving square's paints: each a region over where it stands,
    # modified on the frames that moved it; each pass one region of its
    # own, without a node.
    marks = [value_of(r) for r in stream.seen if name_of(r) == ".rend.update.object" and
             isinstance(value_of(r), dict) and value_of(r).get("name") == "mark"]
    moved = {(m.get("xmin"), m.get("xmax"), m.get("ymin"), m.get("ymax")) for m in marks if m.get("modified")}
    check({(24, 34, 35, 45), (25, 35, 35, 45)} <= moved and all(m.get("symbolname") == "Sprite" for m in marks),
          "the square's regions: %r" % marks[:6])
    passes = [value_of(r) for r in stream.seen if name_of(r) == ".rend.update"]
    check(passes and all(isinstance(p, dict) and p.get("class") == ".region" and p.get("name") is None and
                         p.get("xmax") > p.get("xmin") for p in passes), "the passes: %r" % passes[:3])
    check_mask_and_text(stream.seen)


def timeline_of(content):
    """The root timeline played with the sampler content: a sprite holding
    a square clipped by a mask."""
    return os.path.join(os.path.dirname(os.path.abspath(content)), "SamplerTimeline.json")


def region_of(record):
    value = record.get("value") if isinstance(record, dict) else None
    if not isinstance(value, dict) or value.get("class") != ".region":
        return None
    return (value.get("xmin"), value.get("xmax"), value.get("ymin"), value.get("ymax"), value.get("name"),
            value.get("symbolname"))


def check_mask_and_text(records):
    """The sampler content's timeline mask and text field, each painted at
    least once (the first frame paints the whole stage): the mask as a
    clip bracket over its own rectangle, never as a plain object; the text
    field as text, with its name and class."""
    named = lambda name: [region_of(r) for r in records if name_of(r) == name]
    masks = named(".rend.update.object.clipbracket")
    check(masks and set(masks) == {(300, 340, 100, 140, "window", "Shape")}, "the mask's regions: %r" % masks[:4])
    check(not any(r and r[4] == "window" for r in named(".rend.update.object")), "the mask painted as an object")
    texts = named(".rend.update.object.text")
    check(texts and set(texts) == {(100, 220, 200, 230, "label", "TextField")}, "the text regions: %r" % texts[:4])
    check(not any(r and r[4] == "label" for r in named(".rend.update.object")), "the text painted as an object")


def media_payload(path):
    """The audio and video tags of a QVD file: their count and payload bytes."""
    with open(path, "rb") as f:
        data = f.read()
    pos = int.from_bytes(data[5:9], "big") + 4
    count = payload = 0
    while pos + 11 <= len(data):
        kind, size = data[pos] & 0x1F, int.from_bytes(data[pos + 1:pos + 4], "big")
        if kind in (8, 9):
            count += 1
            payload += size
        pos += 11 + size + 4
    return count, payload


def stream_run(qlplay, content, media, workdir):
    """A local file played to its end: its units stay in the player's stream
    memory (the decoder's back buffer) after it stopped, until it closes."""
    run_dir = os.path.join(workdir, "stream")
    os.makedirs(run_dir, exist_ok=True)
    shutil.copy(media, run_dir)
    count, payload = media_payload(media)
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    port = listener.getsockname()[1]
    player = Player(qlplay, content, run_dir, "TelemetryAddress=127.0.0.1:%d\n" % port, 200000,
                    ("--enable-telemetry", "--real-clock", "--sandbox", "localTrusted", "--url",
                     "file://" + os.path.join(os.path.abspath(run_dir), "Stream.qvf")))
    sock = player.connection(listener, "the stream run never connected")
    if sock is None:
        return
    listener.close()
    stream = Stream(sock)
    network = 0
    marks = {}
    deadline = time.monotonic() + 240
    while "stream.closed" not in marks:
        record, _ = stream.next(deadline)
        if record is None:
            break
        if name_of(record) == ".mem.network":
            network = record.get("value")
        elif name_of(record) in ("stream.held", "stream.closed"):
            marks[name_of(record)] = (network, record.get("value"))
    sock.close()
    status, out, err = player.finish(120)
    check(status == 0 and "NetStream.Play.Stop" in out and "done" in out,
          "the stream run: status %d, %s %s" % (status, out[-500:], err[-1000:]))
    # The units are the tags' payloads less at most their few header bytes
    # (a codec byte, a packet type and composition time): in KB, truncated.
    low, high = (payload - 5 * count) // 1024, payload // 1024
    held = marks.get("stream.held")
    check(held is not None and low <= held[0] <= high,
          ".mem.network after the end, %r KB, not within [%d, %d] (%d tags, %d bytes)" % (held, low, high, count,
                                                                                         payload))
    closed = marks.get("stream.closed")
    check(closed is not None and closed[0] == 0, ".mem.network once closed: %r" % (closed,))
    print("stream run: .mem.network %r KB held after the end (within [%d, %d]), %r once closed" %
          (held and held[0], low, high, closed and closed[0]))


def gpu_regions_run(qlplay, content, workdir):
    """The sampler content drawn through OpenGL ES (Mesa, headless; a run
    that falls back to software fails): every pass, the cached and the
    blurred sprite (drawn through their textures, so as surfaces), the
    moving square, the mask and the text field arrive as regions."""
    run_dir = os.path.join(workdir, "gpu-regions")
    os.makedirs(run_dir, exist_ok=True)
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    port = listener.getsockname()[1]
    player = Player(qlplay, content, run_dir, "TelemetryAddress=127.0.0.1:%d\n" % port, 8,
                    ("--render-mode", "gpu", "--timeline", timeline_of(content)))
    sock = player.connection(listener, "the GPU run never connected")
    if sock is None:
        return
    listener.close()
    stream = Stream(sock)
    deadline = time.monotonic() + 120
    while stream.next(deadline)[0] is not None:
        pass
    sock.close()
    status, _, err = player.finish(300)
    check(status == 0 and "OpenGL" not in err, "the GPU run's status %d: %s" % (status, err[-2000:]))
    records = stream.seen
    passes = [region_of(r) for r in records if name_of(r) == ".rend.update"]
    check(passes and all(p and p[4] is None and p[1] > p[0] for p in passes), "the GPU passes: %r" % passes[:3])
    objects = [region_of(r) for r in records if name_of(r) == ".rend.update.object"]
    cached = [region_of(r) for r in records if name_of(r) == ".rend.update.cached.surface"]
    painted = [region_of(r) for r in records if name_of(r) == ".rend.update.surface"]
    # The cached and the blurred sprite are drawn through their textures:
    # each repaint of one a surface region, each showing a cached-surface
    # region, the tile's over the rectangle software gives; the blurred
    # sprite's covers the sprite and its blur's reach.
    glows = [c for c in cached if c[4:] == ("glow", "Sprite")]
    check((20, 60, 30, 80, "tile", "Tile") in cached and (20, 60, 30, 80, "tile", "Tile") in painted and
          glows and all(g[0] < 400 and g[1] > 420 and g[2] < 300 and g[3] > 320 for g in glows) and
          not any(o[4] in ("tile", "glow") for o in objects if o),
          "the GPU's cached and filtered sprites: %r, %r" % (sorted(set(cached), key=str), objects[:8]))
    check({(24, 34, 35, 45, "mark", "Sprite"), (25, 35, 35, 45, "mark", "Sprite")} <= set(objects),
          "the GPU's moving square: %r" % objects[:8])
    check_mask_and_text(records)


def password_runs(qlplay, workdir):
    """Content files with an EnableTelemetry tag: written with
    --telemetry-password-file FILE the tag carries the digest of the
    password the file holds (a final line break left out), which must be
    that of the configured TelemetryPassword (of the empty text when none is
    configured) to start detailed metrics; a wrong one gets
    ".tlm.detailedMetrics.error" "Wrong password" and starts nothing. A tag
    without a digest starts them whatever the password. The configured
    password itself never reaches the stream, and a password on the command
    line (--enable-telemetry=PASSWORD) is refused before anything plays."""
    content = os.path.join(workdir, "Quiet.ql")
    with open(content, "w") as f:
        f.write("package {\n    import vantel.display.Sprite;\n"
                "    public class Main extends Sprite {\n"
                "        public function Main() { trace(\"quiet\"); }\n    }\n}\n")
    refused = subprocess.run([qlplay, "--cache", CACHE[0], "--unoptimized", "--frames", "1",
                              "--enable-telemetry=opensesame", content], capture_output=True, text=True)
    check(refused.returncode == 2 and "--telemetry-password-file" in refused.stderr,
          "a password on the command line: status %d, %s" % (refused.returncode, refused.stderr[-500:]))
    # (run, configured password or None, the password file's text or None
    # for a tag without a digest, started)
    cases = (("right", "opensesame", "opensesame\n", True),
             ("wrong", "opensesame", "open sesame", False),
             ("undigested", "opensesame", None, True),
             ("empty", None, "", True),
             ("unconfigured", None, "opensesame", False))
    for run, configured, password, right in cases:
        run_dir = os.path.join(workdir, "password-" + run)
        os.makedirs(run_dir, exist_ok=True)
        options = ("--enable-telemetry",)
        if password is not None:
            password_file = os.path.join(run_dir, "password")
            with open(password_file, "w") as f:
                f.write(password)
            options = ("--telemetry-password-file", password_file)
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        port = listener.getsockname()[1]
        config = "TelemetryAddress=127.0.0.1:%d\n" % port
        if configured is not None:
            config += "TelemetryPassword=%s\n" % configured
        player = Player(qlplay, content, run_dir, config, 30, options)
        sock = player.connection(listener, "the %s password run never connected" % run)
        if sock is None:
            continue
        listener.close()
        stream = Stream(sock)
        deadline = time.monotonic() + 120
        while stream.next(deadline)[0] is not None:
            pass
        sock.close()
        status, _, err = player.finish(300)
        check(status == 0, "the %s password run's status %d: %s" % (run, status, err[-2000:]))
        values = [r for r in stream.seen if isinstance(r, dict) and r.get("class") == ".value"]
        started = [r.get("value") for r in values if name_of(r) == ".tlm.detailedMetrics.start"]
        errors = [r.get("value") for r in values if name_of(r) == ".tlm.detailedMetrics.error"]
        if right:
            check(started == [True] and not errors, "the %s password: started %r, errors %r" % (run, started, errors))
        else:
            check(not started and errors == ["Wrong password"],
                  "the %s password: started %r, errors %r" % (run, started, errors))
        check(b"opensesame" not in bytes(stream.decoder.data), "the configured password was sent")


def listen_overflows():
    """How many connects the system's listening sockets dropped for a full
    queue so far."""
    with open("/proc/net/netstat") as f:
        lines = f.read().splitlines()
    for head, values in zip(lines[::2], lines[1::2]):
        if head.startswith("TcpExt:"):
            return int(values.split()[1:][head.split()[1:].index("ListenOverflows")])
    return 0


def late_connect_run(qlplay, workdir):
    """Content that ends the player in its constructor, while the telemetry
    connect still waits: the receiver's full queue drops the first attempt,
    which the system retries a second later. What the session wrote (the
    tag's detailed metrics) must still arrive: the closing session waits a
    bounded time for its connect before it lets the socket go."""
    run_dir = os.path.join(workdir, "late-connect")
    os.makedirs(run_dir, exist_ok=True)
    content = os.path.join(run_dir, "Exiting.ql")
    with open(content, "w") as f:
        f.write("package {\n    import vantel.display.Sprite;\n    import vantel.system.System;\n"
                "    public class Main extends Sprite {\n"
                "        public function Main() { System.exit(0); }\n    }\n}\n")
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(0)
    port = listener.getsockname()[1]
    # One connection nobody takes yet fills the queue.
    filler = socket.create_connection(("127.0.0.1", port))
    time.sleep(0.05)
    before = listen_overflows()
    player = Player(qlplay, content, run_dir, "TelemetryAddress=127.0.0.1:%d\n" % port, 30, ("--enable-telemetry",))
    deadline = time.monotonic() + 300
    while listen_overflows() == before and player.process.poll() is None and time.monotonic() < deadline:
        time.sleep(0.005)
    check(listen_overflows() != before, "the full queue never held the player's connect back")
    listener.accept()[0].close()
    filler.close()
    listener.settimeout(30)
    try:
        sock, _ = listener.accept()
    except socket.timeout:
        sock = None
    listener.close()
    started = []
    if sock:
        stream = Stream(sock)
        deadline = time.monotonic() + 60
        while stream.next(deadline)[0] is not None:
            pass
        sock.close()
        started = [r.get("value") for r in stream.seen
                   if isinstance(r, dict) and r.get("class") == ".value" and name_of(r) == ".tlm.detailedMetrics.start"]
    status, _, err = player.finish(300)
    check(status == 0, "the late connect run's status %d: %s" % (status, err[-2000:]))
    check(started == [True], "the late connect run: connected %r, started %r" % (sock is not None, started))


def main():
    qlplay, content, workdir = sys.argv[1:4]
    if not os.access(qlplay, os.X_OK):
        print("FAILED: %s is not there to run: build qlplay first" % qlplay, file=sys.stderr)
        return 1
    os.makedirs(workdir, exist_ok=True)
    CACHE[0] = os.path.join(workdir, "cache")
    session_run(qlplay, content, workdir)
    refused_run(qlplay, content, workdir)
    if len(sys.argv) > 4:
        values_run(qlplay, sys.argv[4], workdir)
    if len(sys.argv) > 5:
        allocations_run(qlplay, sys.argv[5], workdir)
    if len(sys.argv) > 6:
        sampler_run(qlplay, sys.argv[6], workdir)
        gpu_regions_run(qlplay, sys.argv[6], workdir)
    if len(sys.argv) > 8:
        stream_run(qlplay, sys.argv[7], sys.argv[8], workdir)
    password_runs(qlplay, workdir)
    late_connect_run(qlplay, workdir)
    if failures:
        print("%d failed" % len(failures), file=sys.stderr)
        return 1
    print("telemetry session: all held")
    return 0


if __name__ == "__main__":
    sys.exit(main())
