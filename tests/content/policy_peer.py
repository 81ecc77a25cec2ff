"""A loopback HTTP peer for the policy-file cases: one port on several
loopback addresses (127.0.0.1 to 127.0.0.8, all on this machine), each host
a site with its own master policy. It prints the port, serves until its
standard input closes.

Every host serves /files/NAME of the --root folder (the content), and
/?file=NAME the same file;
127.0.0.1 redirects /moved?to=HOST to /data of that host (302), and
/moved?to=HOST&file=NAME to /files/NAME of that host. The other
hosts answer /crossdomain.xml (and /sub/crossdomain.xml) as their site
says, /data and /sub/data with "data of HOST PATH", and /hits?p=PATH with
how often PATH was asked of that host."""
import http.server
import os
import socket
import sys
import threading
import urllib.parse

POLICY_TYPE = "text/x-cross-domain-policy"
GRANT_ALL = b'<cross-domain-policy><allow-access-from domain="*"/></cross-domain-policy>'
# host -> path -> (content type, body, extra headers); a missing path is 404.
SITES = {
    "localhost": {},
    "127.0.0.2": {
        "/crossdomain.xml": (POLICY_TYPE, b'<?xml version="1.0"?><cross-domain-policy>'
                             b'<allow-access-from domain="*"/>'
                             b'<allow-http-request-headers-from domain="*" headers="X-Granted"/>'
                             b'</cross-domain-policy>', []),
    },
    "127.0.0.3": {"/crossdomain.xml": ("text/plain", GRANT_ALL, [])},
    "127.0.0.4": {
        "/crossdomain.xml": ("text/plain", b"<cross-domain-policy/>", []),
        "/sub/crossdomain.xml": ("text/plain", GRANT_ALL, []),
    },
    "127.0.0.5": {"/crossdomain.xml": ("image/png", GRANT_ALL, [])},
    "127.0.0.6": {
        "/crossdomain.xml": (POLICY_TYPE, GRANT_ALL, [("X-Permitted-Cross-Domain-Policies", "none-this-response")]),
    },
    "127.0.0.7": {
        "/crossdomain.xml": (POLICY_TYPE, b'<cross-domain-policy><site-control permitted-cross-domain-policies="all"/>'
                             b'</cross-domain-policy>', []),
        "/sub/crossdomain.xml": (POLICY_TYPE, GRANT_ALL, []),
    },
    # The master moved to another origin: it may not speak for this one.
    "127.0.0.8": {"/crossdomain.xml": None},
}
ROOT = None
PORT = 0
hits = {}
lock = threading.Lock()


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

    def do_GET(self):
        host = (self.headers.get("Host") or "").rsplit(":", 1)[0]
        url = urllib.parse.urlsplit(self.path)
        with lock:
            hits[(host, url.path)] = hits.get((host, url.path), 0) + 1
        if host == "127.0.0.1" and url.path == "/moved":
            query = urllib.parse.parse_qs(url.query)
            to = query.get("to", [""])[0]
            name = query.get("file", [""])[0]
            path = "/files/" + urllib.parse.quote(name) if name else "/data"
            return self.send(302, b"", [("Location", "http://%s:%d%s" % (to, PORT, path))])
        asked = urllib.parse.parse_qs(url.query).get("file", [""])[0] if url.path == "/" else ""
        if host == "127.0.0.1" or url.path.startswith("/files/") or asked:
            name = urllib.parse.unquote(url.path[len("/files/"):]) if url.path.startswith("/files/") else asked
            path = os.path.join(ROOT, name)
            if not name or "/" in name or name.startswith(".") or not os.path.isfile(path):
                return self.send(404, b"no such file")
            with open(path, "rb") as f:
                return self.send(200, f.read())
        site = SITES.get(host)
        if site is None:
            return self.send(404, b"unknown host")
        if url.path == "/hits":
            path = urllib.parse.parse_qs(url.query).get("p", [""])[0]
            with lock:
                count = hits.get((host, path), 0)
            return self.send(200, str(count).encode(), [("Content-Type", "text/plain")])
        if url.path in site:
            answer = site[url.path]
            if answer is None:
                return self.send(302, b"", [("Location", "http://127.0.0.2:%d%s" % (PORT, url.path))])
            kind, body, extra = answer
            return self.send(200, body, [("Content-Type", kind)] + extra)
        if url.path.endswith("/data"):
            said = self.headers.get("X-Granted")
            text = "data of %s %s%s" % (host, url.path, " with X-Granted: " + said if said else "")
            return self.send(200, text.encode(), [("Content-Type", "text/plain")])
        return self.send(404, b"missing")


def main():
    global ROOT, PORT
    if len(sys.argv) >= 3 and sys.argv[1] == "--root":
        ROOT = sys.argv[2]
    addresses = ["127.0.0.%d" % i for i in range(1, 9)]
    for attempt in range(20):
        servers = []
        try:
            first = http.server.ThreadingHTTPServer((addresses[0], 0), Handler)
            servers.append(first)
            port = first.server_address[1]
            for address in addresses[1:]:
                servers.append(http.server.ThreadingHTTPServer((address, port), Handler))
            break
        except OSError:
            for s in servers:
                s.server_close()
            servers = []
    if not servers:
        sys.exit("no port is free on every loopback address")
    PORT = port
    for s in servers:
        s.daemon_threads = True
        threading.Thread(target=s.serve_forever, daemon=True).start()
    print(port, flush=True)
    sys.stdin.read()
    os._exit(0)


main()
