"""A loopback HTTP peer that records what it is sent: prints the port it
listens on (127.0.0.1 only) and serves until its standard input closes.
Each request is written whole (request line, header lines, body) to
DIR/N.raw, N counting from 1, once it has been read; /sink requests are
not written (their body is only counted).

Paths: /ok (200 "ok"), /created (201 "thanks for the file"), /missing
(404 "no such place"), /continue (an interim 100 and then a final 200 "hi"),
/slow (200 "late" after half a second), /silent (no answer for 30 s),
/flood (200 with a body of 64 MB, sent as fast as the client takes it),
/sink (the body read and dropped in 64 KB pieces with a pause after each
when ?slow is given; 200 with the byte count), /cookie (200 with the
request's Cookie field as the body), /parts (200 with what Python's email
package reads of a multipart body: one line per part, its name, its file
name or "-", and its payload, tab-separated). Without DIR nothing is
written."""
import email.parser
import email.utils
import os
import socket
import sys
import threading
import time

RECORD = None
counter = 0
lock = threading.Lock()


def read_head(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        more = conn.recv(65536)
        if not more:
            return None, b""
        data += more
    head, rest = data.split(b"\r\n\r\n", 1)
    return head, rest


def reply(conn, status, reason, body, extra=b""):
    conn.sendall(b"HTTP/1.1 %d %s\r\nContent-Length: %d\r\nConnection: close\r\n%s\r\n"
                 % (status, reason, len(body), extra) + body)


def multipart_summary(content_type, body):
    message = email.parser.BytesParser().parsebytes(
        b"MIME-Version: 1.0\r\nContent-Type: " + content_type + b"\r\n\r\n" + body)
    if not message.is_multipart() or message.defects:
        return b"not a clean multipart body"
    lines = []
    for part in message.get_payload():
        name = email.utils.collapse_rfc2231_value(part.get_param("name", header="content-disposition"))
        filename = part.get_filename()
        payload = part.get_payload(decode=True).decode("latin-1")
        lines.append("%s\t%s\t%s" % (name, "-" if filename is None else filename, payload))
    return "\n".join(lines).encode("latin-1")


def handle(conn):
    try:
        head, rest = read_head(conn)
        if head is None:
            return
        lines = head.split(b"\r\n")
        target = lines[0].split(b" ")[1].decode()
        path, _, query = target.partition("?")
        fields = {}
        for line in lines[1:]:
            name, _, value = line.partition(b":")
            fields[name.strip().lower()] = value.strip()
        length = int(fields.get(b"content-length", b"0") or 0)
        if path == "/sink":
            got = len(rest)
            while got < length:
                more = conn.recv(min(65536, length - got))
                if not more:
                    break
                got += len(more)
                if query == "slow":
                    time.sleep(0.02)
            return reply(conn, 200, b"OK", str(got).encode())
        body = rest
        while len(body) < length:
            more = conn.recv(length - len(body))
            if not more:
                break
            body += more
        global counter
        with lock:
            counter += 1
            number = counter
        if RECORD:
            name = os.path.join(RECORD, "%d.raw" % number)
            with open(name + ".tmp", "wb") as f:
                f.write(head + b"\r\n\r\n" + body)
            os.rename(name + ".tmp", name)
        if path == "/ok":
            return reply(conn, 200, b"OK", b"ok")
        if path == "/created":
            return reply(conn, 201, b"Created", b"thanks for the file", b"Location: /files/1\r\n")
        if path == "/missing":
            return reply(conn, 404, b"Not Found", b"no such place")
        if path == "/continue":
            conn.sendall(b"HTTP/1.1 100 Continue\r\n\r\n")
            time.sleep(0.05)
            return reply(conn, 200, b"OK", b"hi")
        if path == "/slow":
            time.sleep(0.5)
            return reply(conn, 200, b"OK", b"late")
        if path == "/flood":
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % (64 << 20))
            block = b"f" * 65536
            for _ in range(1024):
                conn.sendall(block)
            return
        if path == "/silent":
            conn.settimeout(30)
            try:
                conn.recv(1)
            except OSError:
                pass
            return
        if path == "/parts":
            return reply(conn, 200, b"OK", multipart_summary(fields.get(b"content-type", b""), body))
        if path == "/cookie":
            return reply(conn, 200, b"OK", fields.get(b"cookie", b""))
        return reply(conn, 404, b"Not Found", b"unknown")
    except OSError:
        pass
    finally:
        conn.close()


def main():
    global RECORD
    if len(sys.argv) >= 2:
        RECORD = sys.argv[1]
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(16)

    def accept():
        while True:
            conn, _ = server.accept()
            threading.Thread(target=handle, args=(conn,), daemon=True).start()

    threading.Thread(target=accept, daemon=True).start()
    print(server.getsockname()[1], flush=True)
    sys.stdin.read()


if __name__ == "__main__":
    main()
