#!/usr/bin/env python3
"""Players of one group on loopback, each its own qlplay process.

group_players.py QLPLAY QRENDEZVOUS WORK [CASE] starts the rendezvous
server, then two players of CASE.ql (group_posts by default) on the real
clock, each told its role, the server's port and the case's group through
its URL's query. Each player's traced lines must be CASE.ROLE.out, where
@POST_A@ and @POST_B@ stand for the message ids of the two posts: the
SHA-256 of the posted value as the connection encodes it (0x11, then the
string in the newer encoding), worked out here. A player that has not said
"done" within the time limit fails.
"""
import hashlib
import os
import selectors
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
GROUPS = {
    # Routing, replication, posting and the server channel.
    "group_posts": "G:010001020103010c",
    # Multicast, posting and the server channel.
    "group_stream": "G:01010103010c",
}
LIMIT = 90


def stop_group(pid, sig):
    """Signals the process group a player leads (its session's)."""
    try:
        os.killpg(pid, sig)
    except ProcessLookupError:
        pass


def message_id(text):
    data = text.encode("utf-8")
    return hashlib.sha256(b"\x11\x06" + bytes([(len(data) << 1) | 1]) + data).hexdigest()


def main():
    qlplay, qrendezvous, work = sys.argv[1:4]
    case = sys.argv[4] if len(sys.argv) > 4 else "group_posts"
    failed = run(qlplay, qrendezvous, work, case)
    print("%d passed, %d failed" % (0 if failed else 1, 1 if failed else 0))
    return 1 if failed else 0


def run(qlplay, qrendezvous, work, case):
    group = GROUPS[case]
    content = os.path.join(HERE, case + ".ql")
    os.makedirs(work, exist_ok=True)
    config = os.path.join(work, "players.cfg")
    with open(config, "w") as f:
        f.write("RTMFPAllowUnpinnedServers=1\n")
    cache = os.path.join(work, "cache")
    # The server ends when its input closes.
    server = subprocess.Popen([qrendezvous, "--keepalive", "1000,600000"], stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, text=True)
    players = {}
    try:
        port = server.stdout.readline().split()[0]
        # The player is built once, before either plays.
        subprocess.run([qlplay, "--cache", cache, "--unoptimized", "--frames", "1", "--url",
                        "http://127.0.0.1:1/g.qvf?role=x&port=1&group=G:",
                        content], check=True, capture_output=True, timeout=600)
        selector = selectors.DefaultSelector()
        # Each player's errors go to a file: a pipe nobody reads would stop
        # a player that writes many.
        errors = open(os.path.join(work, "errors.txt"), "w+")
        for role in ("a", "b"):
            url = "http://127.0.0.1:%s/g.qvf?role=%s&port=%s&group=%s" % (port, role, port, group)
            p = subprocess.Popen([qlplay, "--cache", cache, "--unoptimized", "--real-clock", "--fps", "50",
                                  "--frames", str(LIMIT * 50), "--config", config, "--url", url,
                                  content],
                                 stdout=subprocess.PIPE, stderr=errors, bufsize=0, start_new_session=True)
            players[role] = {"process": p, "lines": [], "done": False, "partial": b""}
            selector.register(p.stdout, selectors.EVENT_READ, role)
        end = time.monotonic() + LIMIT
        while time.monotonic() < end and not all(p["done"] for p in players.values()):
            for key, _ in selector.select(timeout=1):
                # What the pipe holds now, whole lines kept (a buffered
                # reader would keep lines that the selector never reports).
                chunk = os.read(key.fileobj.fileno(), 65536)
                player = players[key.data]
                if not chunk:
                    selector.unregister(key.fileobj)
                    player["done"] = True
                    continue
                player["partial"] += chunk
                *lines, player["partial"] = player["partial"].split(b"\n")
                for line in lines:
                    text = line.decode("utf-8", "replace")
                    player["lines"].append(text)
                    if text.endswith(" done") and not player["done"]:
                        player["done"] = True
                        # The player runs under qlplay's script: both go
                        # (the script alone would leave the player to
                        # play out its frames).
                        stop_group(player["process"].pid, signal.SIGTERM)
    finally:
        for p in players.values():
            stop_group(p["process"].pid, signal.SIGKILL)
            p["process"].wait()
        server.stdin.close()
        server.terminate()
        server.wait()
    ids = {"@POST_A@": message_id("posted by a"), "@POST_B@": message_id("posted by b")}
    failed = False
    for role, player in players.items():
        with open(os.path.join(HERE, "%s.%s.out" % (case, role))) as f:
            expected = f.read()
        for name, value in ids.items():
            expected = expected.replace(name, value)
        got = "\n".join(player["lines"]) + "\n"
        if got != expected:
            failed = True
            print("player %s traced:\n%s\nexpected:\n%s" % (role, got, expected))
            errors.seek(0)
            print("the players' errors:\n" + errors.read())
    return failed


if __name__ == "__main__":
    sys.exit(main())
