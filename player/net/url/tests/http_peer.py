"""A loopback HTTP peer for the URL stream tests: prints the port it
listens on (127.0.0.1 only), serves until its standard input closes.

Paths: /text (200 "hello", cacheable), /echo (the request's method, target
and header lines as the body), /redirect (302 to /text), /auth (Basic
user:secret, else 401 with X-Peer: denied), /elsewhere (302 to /auth on
the other loopback name), /moved?to=PATH (302 to PATH on the other loopback name), /dotdot (302 to an encoded ".." path), /badredirect (302 to a path with a DEL
character in it), /broken (500 "broken"), /missing (404),
/hits?p=PATH (how often PATH was asked for), /record and /nimbra (keep the
request as /echo shows it) and /recorded (those kept, in order), /bytes?n=N (N bytes),
/unsized?n=N (N bytes without a length, in 32 KB writes, the connection
closed after them),
/files/NAME (a file of the --root folder), /stream/NAME?cut=N&unsized=1&at=B&pause=MS
(that file less its last N bytes, without a length when unsized, in 4 KB
writes with a pause of MS milliseconds before the one holding byte B; with
loops=N a tag-stream file's tags N times over, each round's times after the
last's; with every=MS a pause of MS milliseconds after each write; with
key=K the bytes written and the longest a single write waited are kept
under K, which /sent?key=K answers as "BYTES WAITED_MS"), and any
absolute-form target (a proxy's request): 200 "proxied TARGET".
With --tls CERT KEY it speaks HTTPS. With --endpoint NAME it prints
NAME=http://127.0.0.1:PORT after its port (an environment setting of the
player naming the peer). With --tls-set (after --root), it
makes a test authority and its certificates in a temporary folder and
serves plain HTTP, then HTTPS with a good, a wrong-host and an expired
certificate, printing the four ports and NIMBRA_TRUST_ANCHORS=CAFILE on
one line; /good/NAME, /wrong/NAME and /expired/NAME redirect to
/files/NAME of the last three."""
import base64
import http.server
import os
import socket
import ssl
import sys
import threading
import time
import urllib.parse

hits = {}
# Per /stream key: [bytes written, longest wait of one write in ms].
sent = {}
# What /record was sent, in order, for /recorded.
recorded = []
ROOT = None
PORTS = []
lock = threading.Lock()


def looped(data, loops):
    """A tag-stream file (9-byte header, then tags of an 11-byte header,
    the body and a 4-byte size) with its tags repeated loops times, each
    round's times after the last tag of the round before."""
    if loops <= 1 or len(data) < 13:
        return data
    head, tags = data[:13], []
    at, end = 13, 0
    while at + 11 <= len(data):
        size = int.from_bytes(data[at + 1:at + 4], "big")
        if at + 11 + size + 4 > len(data):
            break
        stamp = int.from_bytes(data[at + 4:at + 7], "big") | data[at + 7] << 24
        tags.append((data[at:at + 4], stamp, data[at + 8:at + 11 + size + 4]))
        end = max(end, stamp)
        at += 11 + size + 4
    out = [head]
    for round_ in range(loops):
        for kind_size, stamp, rest in tags:
            # The script-data tags (the metadata) come once.
            if round_ and kind_size[0] & 0x1F == 18:
                continue
            t = stamp + round_ * (end + 40)
            out.append(kind_size + (t & 0xFFFFFF).to_bytes(3, "big") + bytes([t >> 24 & 0xFF]) + rest)
    return b"".join(out)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send(self, status, body, headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        target = self.path
        if target.startswith("http://") or target.startswith("https://"):
            return self.send(200, b"proxied " + target.encode())
        url = urllib.parse.urlsplit(target)
        with lock:
            hits[url.path] = hits.get(url.path, 0) + 1
        query = urllib.parse.parse_qs(url.query)
        if url.path == "/text":
            return self.send(200, b"hello", [("Content-Type", "text/plain"), ("Cache-Control", "max-age=3600")])
        if url.path == "/echo":
            lines = [self.command + " " + target] + [k + ": " + v for k, v in self.headers.items()]
            out = ("\n".join(lines) + "\n").encode() + b"body:" + body
            return self.send(200, out, [("Content-Type", "text/plain")])
        if url.path == "/record" or url.path == "/nimbra":
            lines = [self.command + " " + target] + [k + ": " + v for k, v in self.headers.items()]
            with lock:
                recorded.append(("\n".join(lines) + "\n").encode() + b"body:" + body)
            return self.send(200, b"recorded")
        if url.path == "/recorded":
            with lock:
                out = b"\n--\n".join(recorded)
            return self.send(200, out, [("Content-Type", "text/plain")])
        if url.path == "/redirect":
            return self.send(302, b"moved", [("Location", "/text")])
        if url.path == "/auth":
            expected = "Basic " + base64.b64encode(b"user:secret").decode()
            if self.headers.get("Authorization") == expected:
                return self.send(200, b"welcome")
            return self.send(401, b"denied", [("WWW-Authenticate", 'Basic realm="peer"'), ("X-Peer", "denied")])
        if url.path == "/dotdot":
            return self.send(302, b"", [("Location", "/files/%2e%2e/text")])
        if url.path == "/badredirect":
            return self.send(302, b"", [("Location", "/bad\x7fpath")])
        if url.path == "/elsewhere":
            port = self.server.server_address[1]
            return self.send(302, b"", [("Location", "http://localhost:%d/auth" % port)])
        if url.path == "/moved":
            port = self.server.server_address[1]
            where = "http://localhost:%d%s" % (port, query.get("to", ["/text"])[0])
            return self.send(302, b"", [("Location", where)])
        if url.path == "/broken":
            return self.send(500, b"broken", [("Content-Type", "text/plain")])
        if url.path == "/missing":
            return self.send(404, b"no such file")
        for prefix, index in (("/good/", 1), ("/wrong/", 2), ("/expired/", 3)):
            if url.path.startswith(prefix) and len(PORTS) == 4:
                where = "https://127.0.0.1:%d/files/%s" % (PORTS[index], url.path[len(prefix):])
                return self.send(302, b"", [("Location", where)])
        if url.path == "/hits":
            with lock:
                count = hits.get(query.get("p", [""])[0], 0)
            return self.send(200, str(count).encode())
        if url.path == "/sent":
            with lock:
                written, waited = sent.get(query.get("key", [""])[0], [0, 0])
            return self.send(200, ("%d %d" % (written, waited)).encode())
        if url.path == "/bytes":
            n = int(query.get("n", ["0"])[0])
            return self.send(200, (bytes(range(251)) * (n // 251 + 1))[:n], [("Content-Type", "application/octet-stream")])
        if url.path == "/unsized":
            n = int(query.get("n", ["0"])[0])
            data = (bytes(range(251)) * (n // 251 + 1))[:n]
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Connection", "close")
            self.end_headers()
            self.close_connection = True
            for at in range(0, n, 32768):
                self.wfile.write(data[at:at + 32768])
                self.wfile.flush()
            return
        if url.path.startswith("/stream/") and ROOT:
            name = urllib.parse.unquote(url.path[len("/stream/"):])
            path = os.path.join(ROOT, name)
            if "/" in name or name.startswith(".") or not os.path.isfile(path):
                return self.send(404, b"no such file")
            with open(path, "rb") as f:
                data = f.read()
            data = looped(data, int(query.get("loops", ["1"])[0]))
            data = data[:len(data) - int(query.get("cut", ["0"])[0])]
            unsized = query.get("unsized", ["0"])[0] == "1"
            at = int(query.get("at", ["-1"])[0])
            pause = int(query.get("pause", ["0"])[0]) / 1000.0
            every = int(query.get("every", ["0"])[0]) / 1000.0
            key = query.get("key", [None])[0]
            if key is not None:
                # A small send buffer: a reader that stops holds the writes
                # back soon.
                self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 8192)
                with lock:
                    sent[key] = [0, 0]
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            if unsized:
                self.send_header("Connection", "close")
                self.close_connection = True
            else:
                self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            for start in range(0, len(data), 4096):
                if start <= at < start + 4096 and pause > 0:
                    time.sleep(pause)
                began = time.monotonic()
                self.wfile.write(data[start:start + 4096])
                self.wfile.flush()
                if key is not None:
                    with lock:
                        record = sent[key]
                        record[0] += len(data[start:start + 4096])
                        record[1] = max(record[1], int((time.monotonic() - began) * 1000))
                if every > 0:
                    time.sleep(every)
            return
        if url.path.startswith("/files/") and ROOT:
            name = urllib.parse.unquote(url.path[len("/files/"):])
            path = os.path.join(ROOT, name)
            if "/" in name or name.startswith(".") or not os.path.isfile(path):
                return self.send(404, b"no such file")
            with open(path, "rb") as f:
                return self.send(200, f.read())
        return self.send(404, b"unknown")

    do_GET = do_POST = do_PUT = do_HEAD = do_PATCH = do_DELETE = handle_any


def serve(tls):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(*tls)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def main():
    global ROOT
    if len(sys.argv) >= 3 and sys.argv[1] == "--root":
        ROOT = sys.argv[2]
        del sys.argv[1:3]
    if len(sys.argv) == 2 and sys.argv[1] == "--tls-set":
        import tempfile
        sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
        import make_certs
        import shutil
        import signal
        folder = tempfile.mkdtemp(prefix="nimbra-tls-")
        # The test ends the peer by closing its input and then at once by
        # SIGTERM: either way the certificates' folder goes.
        signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
        try:
            make_certs.make(folder)
            servers = [serve(None)]
            for name in ("good", "wronghost", "expired"):
                servers.append(serve((os.path.join(folder, name + ".pem"), os.path.join(folder, name + ".key"))))
            PORTS.extend(s.server_address[1] for s in servers)
            print(" ".join(str(p) for p in PORTS) + " NIMBRA_TRUST_ANCHORS=" + os.path.join(folder, "ca.pem"),
                  flush=True)
            sys.stdin.read()
        except SystemExit:
            pass
        finally:
            signal.signal(signal.SIGTERM, signal.SIG_IGN)
            shutil.rmtree(folder, ignore_errors=True)
        os._exit(0)
    endpoint = None
    if len(sys.argv) >= 3 and sys.argv[1] == "--endpoint":
        endpoint = sys.argv[2]
        del sys.argv[1:3]
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if len(sys.argv) == 4 and sys.argv[1] == "--tls":
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[2], sys.argv[3])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    port = server.server_address[1]
    print("%d %s=http://127.0.0.1:%d" % (port, endpoint, port) if endpoint else port, flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stdin.read()
    os._exit(0)


main()
