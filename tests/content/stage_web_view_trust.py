"""The peer of the certificate case: an HTTPS server on 127.0.0.1 whose
certificate is its own (trusted by nobody, made afresh each run), and a
plain HTTP server whose "/switch" makes the HTTPS server present a second
certificate of its own from then on, on the same port. Prints the HTTP
port and the HTTPS port on its first line; serves until its standard input
closes. Each request is noted on standard error."""
import http.server
import os
import shutil
import signal
import ssl
import subprocess
import sys
import tempfile
import threading


def certificate(folder, name):
    key, cert = os.path.join(folder, name + ".key"), os.path.join(folder, name + ".pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                    "-nodes", "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=127.0.0.1",
                    "-addext", "subjectAltName=IP:127.0.0.1"], check=True, capture_output=True)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.minimum_version = ssl.TLSVersion.TLSv1_2
    context.load_cert_chain(cert, key)
    return context


class State:
    contexts = []
    current = 0


class Quiet(http.server.BaseHTTPRequestHandler):
    def log_message(self, fmt, *args):
        sys.stderr.write("peer: " + (fmt % args) + "\n")

    def page(self, title):
        body = ("<html><head><title>%s</title></head><body><p>%s</p></body></html>" % (title, title)).encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Cache-Control", "no-store")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


class Secure(Quiet):
    def do_GET(self):
        self.page("Secure %s" % ("one", "two")[State.current])


class Control(Quiet):
    def do_GET(self):
        if self.path == "/switch":
            State.current = 1
        self.page("Switched" if self.path == "/switch" else "Plain")


class TlsServer(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def get_request(self):
        sock, address = self.socket.accept()
        # Each connection gets the certificate of the moment; the handshake
        # happens in the request's own thread.
        return State.contexts[State.current].wrap_socket(sock, server_side=True,
                                                         do_handshake_on_connect=False), address

    def handle_error(self, request, address):
        sys.stderr.write("peer: a secure connection ended: %s\n" % (sys.exc_info()[1],))


def main():
    folder = tempfile.mkdtemp()
    # The test ends the peer by closing its input and then at once by
    # SIGTERM: either way the certificates' folder goes.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    try:
        State.contexts = [certificate(folder, "one"), certificate(folder, "two")]
        secure = TlsServer(("127.0.0.1", 0), Secure)
        plain = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Control)
        plain.daemon_threads = True
        for server in (secure, plain):
            threading.Thread(target=server.serve_forever, daemon=True).start()
        print(plain.server_address[1], secure.server_address[1], flush=True)
        sys.stdin.read()
        plain.shutdown()
        secure.shutdown()
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
