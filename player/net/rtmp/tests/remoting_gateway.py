"""A loopback remoting gateway for the connection tests: prints the port
it listens on (127.0.0.1 only), serves until its standard input closes.

Every POST is parsed as an envelope (version, headers, bodies) and one line
describing it is printed: the path, the content type, the header names,
the body count and each body's target and response URI. The answer by
path: /gateway answers each body whose response URI is "/N" with a body
"/N/onResult" holding the string "ok:TARGET"; /fail answers 500."""
import http.server
import struct
import sys
import threading


def text(data, at):
    (n,) = struct.unpack_from(">H", data, at)
    return data[at + 2:at + 2 + n].decode("utf-8"), at + 2 + n


def parse(data):
    version, count = struct.unpack_from(">HH", data, 0)
    at = 4
    headers = []
    for _ in range(count):
        name, at = text(data, at)
        _must, length = struct.unpack_from(">BI", data, at)
        at += 5 + length
        headers.append(name)
    (bodies,) = struct.unpack_from(">H", data, at)
    at += 2
    calls = []
    for _ in range(bodies):
        target, at = text(data, at)
        response, at = text(data, at)
        (length,) = struct.unpack_from(">I", data, at)
        at += 4 + length
        calls.append((target, response))
    if at != len(data):
        raise ValueError("trailing bytes")
    return version, headers, calls


def qmf0_string(s):
    b = s.encode("utf-8")
    return b"\x02" + struct.pack(">H", len(b)) + b


def reply(calls):
    out = struct.pack(">HH", 0, 0) + struct.pack(">H", len(calls))
    for target, response in calls:
        value = qmf0_string("ok:" + target)
        name = (response + "/onResult").encode("utf-8")
        out += struct.pack(">H", len(name)) + name + struct.pack(">H", 4) + b"null"
        out += struct.pack(">I", len(value)) + value
    return out


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        data = self.rfile.read(length)
        try:
            version, headers, calls = parse(data)
        except (struct.error, ValueError, UnicodeDecodeError) as e:
            print("BAD", self.path, e, flush=True)
            self.send_response(400)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        print("POST %s type=%s version=%d headers=%s bodies=%d %s" % (
            self.path, self.headers.get("Content-Type", ""), version, ",".join(headers) or "-",
            len(calls), " ".join("%s:%s" % c for c in calls)), flush=True)
        if self.path == "/fail":
            body = b"broken"
            self.send_response(500)
        else:
            body = reply([c for c in calls if c[1] != "/"])
            self.send_response(200)
        self.send_header("Content-Type", "application/x-vcs")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
