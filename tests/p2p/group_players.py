#!/usr/bin/env python3
"""Players of one group on loopback, each its own qlplay process.

group_players.py QLPLAY QRENDEZVOUS WORK [CASE [--lossy|--lan|--ipv6|--ssm]]
starts the rendezvous server, then two players of CASE.ql (group_posts by
default) on the real clock, each told its role, the server's port and the
case's group (or its own) through its URL's query. Each player's traced lines must be CASE.ROLE.out,
where @POST_A@ and @POST_B@ stand for the message ids of the two posts: the
SHA-256 of the posted value as the connection encodes it (0x11, then the
string in the newer encoding), worked out here. A player that has not said
"done" within the time limit fails.

In the direct_ cases, "b" plays streams straight from "a": "b" starts once
"a" has traced "a peer ID" and is told ID in its query (@PEER_A@ in the
expected lines); when a player traces "stop the server", the server stops.

With --lossy every datagram goes through a relay of our own that drops 5 %
of them and swaps the order of 5 % with the next one on the same path; with
--delay as well, each datagram it forwards waits 50 ms first; with
--blackout as well, the relay drops every datagram for two seconds from half
a second after a player traces "first sound", then carries them again, and
the players' lines are CASE.ROLE.blackout.out where that file exists. The
run happens in a network namespace of its own (unshare -rn) where the only
addresses are the loopback ones, which players do not announce: the server
then knows each player only by the address it sees, the relay's mapping for
that player, and the players reach each other through those mappings, as
through a NAT.

With --lan (IPv4) or --ipv6 the players find each other over IP multicast
in a network namespace of their own that carries it, without a server:
the case's connections are serverless. With --ssm the second player's
address has a source (the first player's): it receives the other's
announcements there and sends none, and the two still meet.
"""
import hashlib
import os
import random
import selectors
import shutil
import signal
import socket
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
GROUPS = {
    # Routing, replication, posting and the server channel.
    "group_posts": "G:010001020103010c",
    # Multicast, posting and the server channel.
    "group_stream": "G:01010103010c",
    # Routing, posting, member updates and an IP multicast address:
    # 239.1.2.3:2000, or ff15::1234 port 2000 with --ipv6.
    "group_lan": "G:01000103011b070aef01020307d0",
    "group_lan --ipv6": "G:01000103011b130aff15000000000000000000000000123407d0",
    # The same group, its address given after the marker: 232.1.1.1:2000
    # for "a", and for "b" the same address with the source 127.0.0.1, on
    # which "b" only receives.
    "group_lan --ssm": {"a": "G:01000103011b00070ae801010107d0",
                        "b": "G:01000103011b000b0ae801010107d07f000001"},
}
# The network namespaces: loopback alone, or with routes for IPv4 multicast
# on it; IPv6 multicast takes a link of its own (a veth pair), loopback
# does not carry it.
NAMESPACES = {
    "--lossy": "ip link set lo up",
    "--lan": "ip link set lo up && ip link set lo multicast on && ip route add 224.0.0.0/4 dev lo src 127.0.0.1",
    "--ssm": "ip link set lo up && ip link set lo multicast on && ip route add 224.0.0.0/4 dev lo src 127.0.0.1",
    "--ipv6": "echo 0 > /proc/sys/net/ipv6/conf/default/accept_dad && ip link set lo up && "
              "ip link add v0 type veth peer name v1 && ip link set v0 up && ip link set v1 up",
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


class LossyRelay:
    """A NAT-like relay on 127.0.0.1. Players send to its front port as to
    the server; each player (by its source address) gets a mapping socket
    that speaks for it: to the server, and to any other player that sends to
    that mapping. Datagrams from unknown sources are dropped. Loss and
    swaps are drawn from a seeded generator."""

    LOSS = 0.05
    SWAP = 0.05
    # The outage arm_blackout starts: its start from the call, its length.
    BLACKOUT = (0.5, 2.0)

    def __init__(self, server_port, delay=0.0):
        self.delay = delay
        self.dark = None  # (from, until) on the monotonic clock
        self.due = []  # (when, order, socket, data, destination), oldest first
        self.order = 0
        self.server = ("127.0.0.1", server_port)
        self.front = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.front.bind(("127.0.0.1", 0))
        self.port = self.front.getsockname()[1]
        self.mappings = {}  # player address -> its socket
        self.owners = {}  # mapping socket -> player address
        self.held = {}  # (socket, destination) -> a datagram waiting for the next
        self.random = random.Random(7016)
        self.selector = selectors.DefaultSelector()
        self.selector.register(self.front, selectors.EVENT_READ)
        self.counts = {"forwarded": 0, "dropped": 0, "swapped": 0, "between players": 0, "blacked out": 0}
        self.stopping = False
        self.thread = threading.Thread(target=self.loop, daemon=True)
        self.thread.start()

    def mapping(self, player):
        if player not in self.mappings:
            m = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            m.bind(("127.0.0.1", 0))
            self.mappings[player] = m
            self.owners[m] = player
            self.selector.register(m, selectors.EVENT_READ)
        return self.mappings[player]

    def sendto(self, sock, data, destination):
        if not self.delay:
            sock.sendto(data, destination)
            return
        self.order += 1
        self.due.append((time.monotonic() + self.delay, self.order, sock, data, destination))

    def send_due(self):
        now = time.monotonic()
        while self.due and self.due[0][0] <= now:
            _, _, sock, data, destination = self.due.pop(0)
            try:
                sock.sendto(data, destination)
            except OSError:
                pass

    def arm_blackout(self):
        start = time.monotonic() + self.BLACKOUT[0]
        self.dark = (start, start + self.BLACKOUT[1])

    def send(self, sock, data, destination):
        if self.dark and self.dark[0] <= time.monotonic() < self.dark[1]:
            self.counts["blacked out"] += 1
            return
        if self.random.random() < self.LOSS:
            self.counts["dropped"] += 1
            return
        key = (sock, destination)
        if key in self.held:
            # The held one goes after this one.
            self.sendto(sock, data, destination)
            self.sendto(sock, self.held.pop(key), destination)
            self.counts["forwarded"] += 2
        elif self.random.random() < self.SWAP:
            self.held[key] = data
            self.counts["swapped"] += 1
        else:
            self.sendto(sock, data, destination)
            self.counts["forwarded"] += 1

    def loop(self):
        while not self.stopping:
            wait = 0.02
            if self.due:
                wait = max(0.0, min(wait, self.due[0][0] - time.monotonic()))
            events = self.selector.select(timeout=wait)
            self.send_due()
            if not events:
                # Nothing followed a held datagram: it goes now.
                for (sock, destination), data in list(self.held.items()):
                    self.sendto(sock, data, destination)
                self.held.clear()
            for key, _ in events:
                sock = key.fileobj
                try:
                    data, source = sock.recvfrom(65536)
                except OSError:
                    continue
                if sock is self.front:
                    self.send(self.mapping(source), data, self.server)
                elif source == self.server:
                    self.send(self.front, data, self.owners[sock])
                elif source in self.mappings and source != self.owners[sock]:
                    # One player to another, through the sender's mapping.
                    self.counts["between players"] += 1
                    self.send(self.mappings[source], data, self.owners[sock])
                else:
                    self.counts["dropped"] += 1

    def stop(self):
        self.stopping = True
        self.thread.join()
        for sock in [self.front] + list(self.mappings.values()):
            sock.close()


def main():
    qlplay, qrendezvous, work = sys.argv[1:4]
    case = sys.argv[4] if len(sys.argv) > 4 else "group_posts"
    flags = sys.argv[5:]
    lossy = "--lossy" in flags
    namespace = [NAMESPACES[f] for f in flags if f in NAMESPACES]
    if namespace and os.environ.get("GROUP_PLAYERS_NAMESPACE") != "1":
        # Again, alone in a network namespace of its own.
        env = dict(os.environ, GROUP_PLAYERS_NAMESPACE="1")
        return subprocess.call(["unshare", "-rn", "sh", "-c", namespace[-1] + ' && exec "$@"', "sh",
                                sys.executable] + sys.argv, env=env)
    group = GROUPS.get(" ".join([case] + [f for f in flags if f in ("--ipv6", "--ssm")]), "G:")
    failed = run(qlplay, qrendezvous, work, case, group, lossy, 0.05 if "--delay" in flags else 0.0,
                 blackout="--blackout" in flags)
    print("%d passed, %d failed" % (0 if failed else 1, 1 if failed else 0))
    return 1 if failed else 0


def run(qlplay, qrendezvous, work, case, group, lossy=False, delay=0.0, host="127.0.0.1", place=None,
        settings="", blackout=False):
    """Plays CASE; answers whether it failed. The server listens on host;
    place(who), for "server", "a" or "b", gives the words a command is run
    under (a network namespace's, say); settings are more lines of the
    players' configuration."""
    place = place or (lambda who: [])
    content = os.path.join(HERE, case + ".ql")
    os.makedirs(work, exist_ok=True)
    config = os.path.join(work, "players.cfg")
    with open(config, "w") as f:
        # The content's domain may capture (a case that sends sound).
        f.write("RTMFPAllowUnpinnedServers=1\nCaptureAllowedDomain=127.0.0.1\n" + settings)
    cache = os.path.join(work, "cache")
    # The players' temporary folder, which they must leave empty.
    scratch = os.path.join(work, "tmp")
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    players_env = dict(os.environ, TMPDIR=scratch)
    # The server ends when its input closes.
    listen = ["--listen", host] if host != "127.0.0.1" else []
    server = subprocess.Popen(place("server") + [qrendezvous, "--keepalive", "1000,600000"] + listen,
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    players = {}
    relay = None
    try:
        line = server.stdout.readline().split()
        if not line:
            raise RuntimeError("the rendezvous server did not start on %s" % host)
        port = line[0]
        if lossy:
            relay = LossyRelay(int(port), delay)
            port = str(relay.port)
        # The player is built once, before either plays.
        subprocess.run([qlplay, "--cache", cache, "--unoptimized", "--frames", "1", "--url",
                        "http://127.0.0.1:1/g.qvf?role=x&host=127.0.0.1&port=1&group=G:",
                        content], check=True, capture_output=True, timeout=600, env=players_env)
        selector = selectors.DefaultSelector()
        # Each player's errors go to a file: a pipe nobody reads would stop
        # a player that writes many.
        errors = open(os.path.join(work, "errors.txt"), "w+")
        end = time.monotonic() + LIMIT
        peer = ""
        server_running = True

        def read_some():
            """Reads what the players' pipes hold now, whole lines kept (a
            buffered reader would keep lines the selector never reports)."""
            nonlocal peer, server_running
            for key, _ in selector.select(timeout=1):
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
                    if text.startswith("a peer ") and not peer:
                        peer = text[len("a peer "):]
                        text = "a peer @PEER_A@"
                    player["lines"].append(text)
                    if text.endswith(" stop the server") and server_running:
                        server_running = False
                        server.stdin.close()
                        server.terminate()
                        server.wait()
                    if text.endswith(" first sound") and blackout and relay and not relay.dark:
                        relay.arm_blackout()
                    if text.endswith(" done") and not player["done"]:
                        player["done"] = True
                        # The player runs under qlplay's script: both go
                        # (the script alone would leave the player to
                        # play out its frames).
                        stop_group(player["process"].pid, signal.SIGTERM)

        for role in ("a", "b"):
            text = group[role] if isinstance(group, dict) else group
            if case.startswith("direct_") and role == "b":
                # "b" plays from "a" by the id "a" traced.
                while not peer and time.monotonic() < end and not players["a"]["done"]:
                    read_some()
            url = "http://%s:%s/g.qvf?role=%s&host=%s&port=%s&group=%s&peer=%s" % (host, port, role, host, port,
                                                                                    text, peer)
            # CASE.ROLE.args: more of that player's options (paths from here).
            more = []
            args = os.path.join(HERE, "%s.%s.args" % (case, role))
            if os.path.exists(args):
                with open(args) as f:
                    more = [os.path.join(HERE, w) if w.startswith(".") else w for w in f.read().split()]
            p = subprocess.Popen(place(role) + [qlplay, "--cache", cache, "--unoptimized", "--real-clock", "--fps", "50",
                                  "--frames", str(LIMIT * 50), "--config", config, "--url", url] + more +
                                 [content],
                                 stdout=subprocess.PIPE, stderr=errors, bufsize=0, start_new_session=True,
                                 env=players_env)
            players[role] = {"process": p, "lines": [], "done": False, "partial": b""}
            selector.register(p.stdout, selectors.EVENT_READ, role)
        while time.monotonic() < end and not all(p["done"] for p in players.values()):
            read_some()
    finally:
        # Terminated first (once: a second signal could come while qlplay's
        # script removes its work folder), so that the script cleans up once
        # its player has gone; killed if it has not ended by then.
        for p in players.values():
            if not p["done"]:
                stop_group(p["process"].pid, signal.SIGTERM)
        for p in players.values():
            try:
                p["process"].wait(timeout=10)
            except subprocess.TimeoutExpired:
                pass
            stop_group(p["process"].pid, signal.SIGKILL)
            p["process"].wait()
        if not server.stdin.closed:
            server.stdin.close()
        server.terminate()
        server.wait()
        if relay:
            relay.stop()
            print("the relay: %(forwarded)d forwarded (%(between players)d between the players), %(dropped)d "
                  "dropped, %(swapped)d swapped, %(blacked out)d in the outage" % relay.counts)
    ids = {"@POST_A@": message_id("posted by a"), "@POST_B@": message_id("posted by b")}
    failed = False
    for role, player in players.items():
        name = os.path.join(HERE, "%s.%s.out" % (case, role))
        if blackout and os.path.exists(name[:-len(".out")] + ".blackout.out"):
            name = name[:-len(".out")] + ".blackout.out"
        with open(name) as f:
            expected = f.read()
        for name, value in ids.items():
            expected = expected.replace(name, value)
        got = "\n".join(player["lines"]) + "\n"
        if got != expected:
            failed = True
            print("player %s traced:\n%s\nexpected:\n%s" % (role, got, expected))
            errors.seek(0)
            print("the players' errors:\n" + errors.read())
    left = sorted(os.listdir(scratch))
    if left:
        failed = True
        print("the players left in their temporary folder: " + " ".join(left))
    return failed


if __name__ == "__main__":
    sys.exit(main())
