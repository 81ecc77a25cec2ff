"""An RTMPT bridge for the transport tests: HTTP POST requests of the tunnel
carried to and from an RTMP server's TCP port, with its replies shaped by
the options (the probe's line, the session line, the pipelining header, the
first byte of data replies, a hold before each reply). Every request is
logged as "METHOD path in-flight content-type host" to the log file; the first line printed
is the port it listens on."""

import argparse
import socket
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

parser = argparse.ArgumentParser()
parser.add_argument("--target", type=int, required=True)
parser.add_argument("--port", type=int, default=0)
parser.add_argument("--log", required=True)
parser.add_argument("--probe", default=None, help="the probe's reply line; none: 404")
parser.add_argument("--session", default="s1")
parser.add_argument("--pipelining", default=None)
parser.add_argument("--first", default="01", help="first byte of data replies, hex")
parser.add_argument("--hold-ms", type=int, default=0)
args = parser.parse_args()

lock = threading.Lock()
in_flight = 0
sessions = {}


def log(line):
    with lock:
        with open(args.log, "a") as f:
            f.write(line + "\n")


class Session:
    def __init__(self):
        self.sock = socket.create_connection(("127.0.0.1", args.target))
        self.buffer = bytearray()
        self.lock = threading.Lock()
        self.closed = False
        threading.Thread(target=self.pump, daemon=True).start()

    def pump(self):
        while True:
            try:
                data = self.sock.recv(65536)
            except OSError:
                data = b""
            if not data:
                self.closed = True
                return
            with self.lock:
                self.buffer += data

    def take(self):
        with self.lock:
            out = bytes(self.buffer)
            self.buffer.clear()
        return out


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *a):
        pass

    def reply(self, body, status=200, headers=()):
        self.send_response(status)
        self.send_header("Content-Type", "application/x-vcs")
        self.send_header("Content-Length", str(len(body)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        global in_flight
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length) if length else b""
        with lock:
            in_flight += 1
            now = in_flight
        log("POST %s %d %s %s" % (self.path, now, self.headers.get("Content-Type", ""),
                                  self.headers.get("Host", "")))
        try:
            self.handle_post(body)
        finally:
            with lock:
                in_flight -= 1

    def handle_post(self, body):
        parts = self.path.split("/")
        if self.path == "/vcs/ident2":
            if args.probe is None:
                self.reply(b"", 404)
            else:
                self.reply(args.probe.encode() + b"\n")
            return
        if self.path == "/open/1":
            sid = args.session
            sessions[sid] = Session()
            headers = []
            if args.pipelining is not None:
                headers.append(("X-RTMPT-Max-Pipelined-Requests", args.pipelining))
            self.reply(sid.encode() + b"\n", 200, headers)
            return
        if len(parts) != 4 or parts[2] not in sessions:
            self.reply(b"", 404)
            return
        command, sid = parts[1], parts[2]
        session = sessions[sid]
        if command == "send" and body:
            session.sock.sendall(body)
        if args.hold_ms:
            time.sleep(args.hold_ms / 1000.0)
        else:
            time.sleep(0.01)
        if command == "close":
            session.sock.close()
            del sessions[sid]
            self.reply(b"\x00")
            return
        self.reply(bytes([int(args.first, 16)]) + session.take())


class Server(ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        # A client that went away before its reply (a closed tunnel).
        pass


server = Server(("0.0.0.0", args.port), Handler)
server.daemon_threads = True
print(server.server_address[1], flush=True)
server.serve_forever()
