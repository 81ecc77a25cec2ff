#!/usr/bin/env python3
"""Players of one group on loopback, each its own qlplay process.

group_players.py QLPLAY QRENDEZVOUS WORK starts the rendezvous server,
then two players of group_posts.ql on the real clock, each told its role,
the server's port and the group through its URL's query. Each player's
traced lines must be group_posts.ROLE.out, where @POST_A@ and @POST_B@ stand
for the message ids of the two posts: the SHA-256 of the posted value as the
connection encodes it (0x11, then the string in the newer encoding), worked
out here. A player that has not said "done" within the time limit fails.
"""
import hashlib
import os
import selectors
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
# Routing, replication, posting and the server channel.
GROUP = "G:010001020103010c"
LIMIT = 90


def message_id(text):
    data = text.encode("utf-8")
    return hashlib.sha256(b"\x11\x06" + bytes([(len(data) << 1) | 1]) + data).hexdigest()


def main():
    qlplay, qrendezvous, work = sys.argv[1:4]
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
                        os.path.join(HERE, "group_posts.ql")], check=True, capture_output=True, timeout=600)
        selector = selectors.DefaultSelector()
        for role in ("a", "b"):
            url = "http://127.0.0.1:%s/g.qvf?role=%s&port=%s&group=%s" % (port, role, port, GROUP)
            p = subprocess.Popen([qlplay, "--cache", cache, "--unoptimized", "--real-clock", "--fps", "50",
                                  "--frames", str(LIMIT * 50), "--config", config, "--url", url,
                                  os.path.join(HERE, "group_posts.ql")],
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, bufsize=1)
            players[role] = {"process": p, "lines": [], "done": False}
            selector.register(p.stdout, selectors.EVENT_READ, role)
        end = time.monotonic() + LIMIT
        while time.monotonic() < end and not all(p["done"] for p in players.values()):
            for key, _ in selector.select(timeout=1):
                line = key.fileobj.readline()
                player = players[key.data]
                if not line:
                    selector.unregister(key.fileobj)
                    player["done"] = True
                    continue
                player["lines"].append(line.rstrip("\n"))
                if line.rstrip("\n").endswith(" done"):
                    player["done"] = True
                    player["process"].terminate()
    finally:
        for p in players.values():
            if p["process"].poll() is None:
                p["process"].kill()
            p["process"].wait()
        server.stdin.close()
        server.terminate()
        server.wait()
    ids = {"@POST_A@": message_id("posted by a"), "@POST_B@": message_id("posted by b")}
    failed = False
    for role, player in players.items():
        with open(os.path.join(HERE, "group_posts.%s.out" % role)) as f:
            expected = f.read()
        for name, value in ids.items():
            expected = expected.replace(name, value)
        got = "\n".join(player["lines"]) + "\n"
        if got != expected:
            failed = True
            print("player %s traced:\n%s\nexpected:\n%s" % (role, got, expected))
            print("its errors:\n" + player["process"].stderr.read())
    print("%d passed, %d failed" % (0 if failed else 1, 1 if failed else 0))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
