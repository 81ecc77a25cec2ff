#!/usr/bin/env python3
"""Two players that cannot reach each other, only a relay between them.

relayed_players.py QLPLAY QRENDEZVOUS WORK [CASE]
makes three network namespaces of its own, named after this process and a
random tag so that runs side by side never meet:

    player a  10.77.1.2 --veth-- 10.77.1.1  middle  10.77.2.1 --veth-- 10.77.2.2  player b
                                  10.77.0.1 (on its loopback): the servers

Each player's only route leads to 10.77.0.1, where the middle runs the
rendezvous server and the TURN relay (coturn, without authentication); the
middle forwards nothing, so no datagram of one player can reach the other's
address except as the relay sends it. The two players play CASE
(direct_relayed by default) through group_players.run, both configured with
the relay (RTMFPTURNProxy). Their traces must be the case's expected lines,
and the relay's own counters (its log of each allocation's peer traffic,
written when the allocation ends) must show the players' datagrams in both
directions. Everything the run made, processes and namespaces, goes in a
finally, also on SIGTERM, SIGINT and SIGHUP.
"""
import os
import re
import secrets
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import group_players  # noqa: E402

SERVICE = "10.77.0.1"
TURN_PORT = 3478
# What the relay must have carried between the players, in datagrams, each
# way summed over the allocations: far more than the few hellos that also
# reach it, fewer than the case's forty data messages and their
# acknowledgements.
LEAST_EACH_WAY = 15


def ip(*words, check=True):
    return subprocess.run(("ip",) + words, check=check, capture_output=True, text=True)


class Namespaces:
    """The middle ("m") and the two players' namespaces, made and removed."""

    def __init__(self):
        tag = "%d-%s" % (os.getpid(), secrets.token_hex(3))
        self.names = {who: "nimbra-relay-%s-%s" % (tag, who) for who in ("m", "a", "b")}
        self.made = []

    def exec_words(self, who):
        return ["ip", "netns", "exec", self.names[who]]

    def make(self):
        for who, name in self.names.items():
            ip("netns", "add", name)
            self.made.append(name)
            ip("-n", name, "link", "set", "lo", "up")
        m = self.names["m"]
        ip("netns", "exec", m, "sysctl", "-q", "-w", "net.ipv4.ip_forward=0")
        ip("-n", m, "addr", "add", SERVICE + "/32", "dev", "lo")
        for n, who in ((1, "a"), (2, "b")):
            # Made in the middle, its other end straight in the player's.
            ip("-n", m, "link", "add", "to-" + who, "type", "veth", "peer", "name", "eth0", "netns",
               self.names[who])
            ip("-n", m, "addr", "add", "10.77.%d.1/24" % n, "dev", "to-" + who)
            ip("-n", m, "link", "set", "to-" + who, "up")
            ip("-n", self.names[who], "addr", "add", "10.77.%d.2/24" % n, "dev", "eth0")
            ip("-n", self.names[who], "link", "set", "eth0", "up")
            ip("-n", self.names[who], "route", "add", SERVICE + "/32", "via", "10.77.%d.1" % n)

    def isolated(self):
        """Neither player has a route to the other; both reach the service."""
        for who, other in (("a", "10.77.2.2"), ("b", "10.77.1.2")):
            if ip("-n", self.names[who], "route", "get", other, check=False).returncode == 0:
                return False
            if ip("-n", self.names[who], "route", "get", SERVICE, check=False).returncode != 0:
                return False
        return True

    def remove(self):
        for name in reversed(self.made):
            # What still runs in it is ours: the run started it there.
            pids = ip("netns", "pids", name, check=False).stdout.split()
            for pid in pids:
                try:
                    os.kill(int(pid), signal.SIGKILL)
                except (ProcessLookupError, ValueError):
                    pass
            ip("netns", "del", name, check=False)
        self.made = []


def start_relay(namespaces, work):
    log = open(os.path.join(work, "turn.log"), "w+")
    relay = subprocess.Popen(
        namespaces.exec_words("m") +
        ["turnserver", "-n", "--no-auth", "--listening-ip=" + SERVICE, "--relay-ip=" + SERVICE,
         "--listening-port=%d" % TURN_PORT, "--min-port=49152", "--max-port=49407", "--no-cli", "--no-tls",
         "--no-dtls", "--no-tcp", "--no-tcp-relay", "--pidfile=" + os.path.join(work, "turn.pid"),
         "--db=" + os.path.join(work, "turn.db"), "-v",
         "--log-file=stdout", "--simple-log"],
        stdout=log, stderr=subprocess.STDOUT)
    # Until it listens (the players' clients would ask again after 5 s).
    end = time.monotonic() + 5
    while time.monotonic() < end and relay.poll() is None:
        log.seek(0)
        if re.search(r"UDP listener opened on\s*:?\s*" + re.escape(SERVICE), log.read()):
            break
        time.sleep(0.05)
    return relay, log


def relay_counts(log, allocations, limit):
    """The peer traffic of each ended allocation: (received from peers,
    sent to peers) in datagrams, read from the relay's log once it has
    written allocations of them or the limit passed."""
    end = time.monotonic() + limit
    while True:
        log.seek(0)
        found = [(int(rp), int(sp)) for rp, sp in
                 re.findall(r"peer usage: realm=<[^>]*>, username=<[^>]*>, rp=(\d+), rb=\d+, sp=(\d+)", log.read())]
        if len(found) >= allocations or time.monotonic() >= end:
            return found
        time.sleep(0.1)


def main():
    qlplay, qrendezvous, work = sys.argv[1:4]
    case = sys.argv[4] if len(sys.argv) > 4 else "direct_relayed"
    os.makedirs(work, exist_ok=True)

    def on_signal(number, frame):
        raise SystemExit(128 + number)

    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(number, on_signal)
    namespaces = Namespaces()
    relay = None
    failed = True
    try:
        try:
            namespaces.make()
        except subprocess.CalledProcessError as e:
            print("cannot make the network namespaces (this needs root and iproute2): %s %s" %
                  (" ".join(e.cmd), e.stderr.strip()))
            return 1
        if not namespaces.isolated():
            print("the namespaces let the players reach each other, or not the servers")
            return 1
        relay, log = start_relay(namespaces, work)
        if relay.poll() is not None:
            log.seek(0)
            print("the relay (coturn's turnserver) did not start:\n" + log.read()[-2000:])
            return 1
        failed = group_players.run(qlplay, qrendezvous, work, case, "G:", host=SERVICE,
                                   place=lambda who: namespaces.exec_words("m" if who == "server" else who),
                                   settings="RTMFPTURNProxy=%s:%d\n" % (SERVICE, TURN_PORT))
        # Each player ends its allocation as it closes.
        counts = relay_counts(log, 2, 3.0)
        relay.terminate()
        relay.wait(timeout=10)
        relay = None
        received = sum(c[0] for c in counts)
        sent = sum(c[1] for c in counts)
        print("the relay: %d allocations ended; from the peers %d datagrams, to the peers %d" %
              (len(counts), received, sent))
        if received < LEAST_EACH_WAY or sent < LEAST_EACH_WAY:
            print("the relay carried too little: at least %d each way wanted" % LEAST_EACH_WAY)
            log.seek(0)
            print("the relay's log:\n" + log.read()[-4000:])
            failed = True
    finally:
        if relay:
            relay.kill()
            relay.wait()
        namespaces.remove()
    print("%d passed, %d failed" % (0 if failed else 1, 1 if failed else 0))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
