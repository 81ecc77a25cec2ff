"""The loopback pages of the stage web view case: serves the pages below
on 127.0.0.1 and starts openssl s_server on a certificate of its own
(trusted by nobody); prints the pages' port, a loopback port nothing
listens on and the TLS server's port on its first line; serves until its
standard input closes. Each request is noted on standard error."""
import http.server
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

PAGES = {
    "/page.html": b"""<!DOCTYPE html><html><head><title>First &amp; page</title>
<style>body { color: red }</style><script>document.title = "changed";</script></head>
<body><h1>Hello</h1><p>Some <b>bold</b> text&nbsp;&lt;here&gt;</p>
<p id="part2">Part two: <a href="#part2">again</a> <a href="other.html">other</a></p>
<iframe src="frame1.html"></iframe><iframe src="/frame2.html"></iframe>
</body></html>""",
    "/frame1.html": b"<html><body>frame one</body></html>",
    "/frame2.html": b"<html><body>frame two</body></html>",
    "/other.html": b"""<html><head><title>Other</title></head><body><p id="one">The other page</p>
<p id="two"><a href="#one">one</a> <a href="#two">two</a> <a href="page.html">back to the first</a></p>
<a href="tel:5551234">call</a></body></html>""",
    "/with%20space.html": b"<html><head><title>Spaced</title></head><body>spaced</body></html>",
}


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        body = PAGES.get(self.path)
        if body is None:
            self.send_response(404)
            body = b"<html><head><title>Missing</title></head></html>"
        else:
            self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Cache-Control", "no-store")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, fmt, *args):
        sys.stderr.write("peer: " + (fmt % args) + "\n")


def closed_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def tls_server(folder):
    key, cert = os.path.join(folder, "key.pem"), os.path.join(folder, "cert.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                    "-nodes", "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=127.0.0.1",
                    "-addext", "subjectAltName=IP:127.0.0.1"], check=True, capture_output=True)
    port = closed_port()
    child = subprocess.Popen(["openssl", "s_server", "-accept", "127.0.0.1:%d" % port, "-cert", cert,
                              "-key", key, "-www", "-quiet"], stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(100):
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            break
        except OSError:
            time.sleep(0.05)
    return child, port


def main():
    folder = tempfile.mkdtemp()
    tls, tls_port = tls_server(folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print(server.server_address[1], closed_port(), tls_port, flush=True)
    try:
        sys.stdin.read()
    finally:
        server.shutdown()
        tls.terminate()
        tls.wait()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
