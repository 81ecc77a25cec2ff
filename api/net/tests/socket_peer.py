"""Loopback peers of the socket tests, each printing its port first.

  echo       echoes every connection's bytes until it closes
  close      reads what comes for half a second, then closes the connection
  nozero N   sends N MiB of "x" (no zero byte) on one connection, then
             waits for the client to close
  flood N    sends N MiB of the byte pattern i % 251 on one connection, then
             waits for the client to close
  content    an echo port, a closed port and a closing port, on one line
  xml        an echo port and a port that sends "a\0bc", then "d\0", then
             "x\0y\0", a tenth of a second apart, on each connection, and
             closes it 1.5 s after
  timeouts   an echo port and a silent port: a listener that accepts nothing,
             its queue filled, so that a connection to it never comes up
  udp        UDP echo ports on 127.0.0.1 and ::1; "zero" is answered with a
             datagram of no bytes, then "after"
  client     a free port P; then connects to 127.0.0.1:P until it can, sends
             "hello", answers "world" with "got world" and closes
  certs DIR  writes a test authority and server certificates it signed into
             DIR (good, expired, notyet, wronghost) plus a self-signed one,
             each NAME.pem with NAME.key, the authority as ca.pem
The peers stop when their standard input closes."""
import datetime
import ipaddress
import os
import socket
import sys
import threading


def listen(handle):
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)

    def accept():
        while True:
            connection, _ = listener.accept()
            threading.Thread(target=handle, args=(connection,), daemon=True).start()

    threading.Thread(target=accept, daemon=True).start()
    return listener.getsockname()[1]


def closed_port():
    probe = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    return port


def serve(*handles):
    print(" ".join(str(p) for p in handles), flush=True)
    sys.stdin.read()
    os._exit(0)


def echo(connection):
    try:
        while True:
            data = connection.recv(65536)
            if not data:
                break
            connection.sendall(data)
    except OSError:
        pass
    connection.close()


def scripted(connection):
    import time
    for piece in (b"a\0bc", b"d\0", b"x\0y\0"):
        connection.sendall(piece)
        time.sleep(0.1)
    close_soon(connection, 1.5)


FILLERS = []


def silent_port():
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(0)
    port = listener.getsockname()[1]
    for _ in range(2):
        filler = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        filler.setblocking(False)
        filler.connect_ex(("127.0.0.1", port))
        FILLERS.append(filler)
    FILLERS.append(listener)
    return port


def close_soon(connection, after=0.5):
    connection.settimeout(after)
    try:
        while connection.recv(65536):
            pass
    except OSError:
        pass
    connection.close()


def flood(mebibytes):
    block = bytes(i % 251 for i in range(251 * 4177))

    def handle(connection):
        left = mebibytes << 20
        offset = 0
        while left:
            piece = block[offset:offset + min(left, 1 << 20)]
            connection.sendall(piece)
            left -= len(piece)
            offset = (offset + len(piece)) % 251
        connection.recv(1)
        connection.close()

    return handle


def udp_port(family, host):
    peer = socket.socket(family, socket.SOCK_DGRAM)
    peer.bind((host, 0))

    def run():
        while True:
            data, source = peer.recvfrom(65536)
            if data == b"zero":
                peer.sendto(b"", source)
                peer.sendto(b"after", source)
            else:
                peer.sendto(data, source)

    threading.Thread(target=run, daemon=True).start()
    return peer.getsockname()[1]


def client():
    import time
    port = closed_port()
    print(port, flush=True)

    def run():
        for _ in range(400):
            try:
                connection = socket.create_connection(("127.0.0.1", port), timeout=5)
                break
            except OSError:
                time.sleep(0.05)
        else:
            return
        connection.sendall(b"hello")
        if connection.recv(5) == b"world":
            connection.sendall(b"got world")
        time.sleep(0.5)
        connection.close()

    threading.Thread(target=run, daemon=True).start()
    sys.stdin.read()
    os._exit(0)


def nozero(mebibytes):
    def handle(connection):
        block = b"x" * (1 << 20)
        try:
            for _ in range(mebibytes):
                connection.sendall(block)
            connection.recv(1)
        except OSError:
            pass
        connection.close()

    return handle


def certs(folder):
    from cryptography import x509
    from cryptography.hazmat.primitives import hashes, serialization
    from cryptography.hazmat.primitives.asymmetric import ec
    from cryptography.x509.oid import NameOID

    def write(name, cert, key):
        with open(os.path.join(folder, name + ".pem"), "wb") as f:
            f.write(cert.public_bytes(serialization.Encoding.PEM))
        if key is not None:
            with open(os.path.join(folder, name + ".key"), "wb") as f:
                f.write(key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                          serialization.NoEncryption()))

    now = datetime.datetime.now(datetime.timezone.utc)
    day = datetime.timedelta(days=1)
    ca_key = ec.generate_private_key(ec.SECP256R1())
    ca_name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "Nimbra socket test authority")])
    ca = (x509.CertificateBuilder().subject_name(ca_name).issuer_name(ca_name)
          .public_key(ca_key.public_key()).serial_number(x509.random_serial_number())
          .not_valid_before(now - 10 * day).not_valid_after(now + 10 * day)
          .add_extension(x509.BasicConstraints(ca=True, path_length=None), critical=True)
          .sign(ca_key, hashes.SHA256()))
    write("ca", ca, None)
    loopback = [x509.IPAddress(ipaddress.ip_address("127.0.0.1")),
                x509.IPAddress(ipaddress.ip_address("::1")), x509.DNSName("localhost")]
    servers = {
        "good": (loopback, now - day, now + 5 * day, True),
        "expired": (loopback, now - 5 * day, now - day, True),
        "notyet": (loopback, now + day, now + 5 * day, True),
        "wronghost": ([x509.DNSName("other.test")], now - day, now + 5 * day, True),
        "selfsigned": (loopback, now - day, now + 5 * day, False),
    }
    for name, (names, begin, end, signed) in servers.items():
        key = ec.generate_private_key(ec.SECP256R1())
        subject = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, name)])
        cert = (x509.CertificateBuilder().subject_name(subject)
                .issuer_name(ca_name if signed else subject).public_key(key.public_key())
                .serial_number(x509.random_serial_number())
                .not_valid_before(begin).not_valid_after(end)
                .add_extension(x509.SubjectAlternativeName(names), critical=False)
                .sign(ca_key if signed else key, hashes.SHA256()))
        write(name, cert, key)
    print("written", flush=True)


if __name__ == "__main__":
    mode = sys.argv[1]
    if mode == "echo":
        serve(listen(echo))
    elif mode == "close":
        serve(listen(close_soon))
    elif mode == "flood":
        serve(listen(flood(int(sys.argv[2]))))
    elif mode == "xml":
        serve(listen(echo), listen(scripted))
    elif mode == "timeouts":
        serve(listen(echo), silent_port())
    elif mode == "nozero":
        serve(listen(nozero(int(sys.argv[2]))))
    elif mode == "content":
        serve(listen(echo), closed_port(), listen(close_soon))
    elif mode == "udp":
        serve(udp_port(socket.AF_INET, "127.0.0.1"), udp_port(socket.AF_INET6, "::1"))
    elif mode == "client":
        client()
    elif mode == "certs":
        certs(sys.argv[2])
